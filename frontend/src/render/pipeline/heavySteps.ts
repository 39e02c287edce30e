// The pipeline's core libraries (parser, converters, and the CSS parser that confines a document's
// own styles). They load with the first rendering, so the start page and the frame boot without
// them; the math typesetter and the highlighting grammars come apart, for texts that need them.
export { unified } from 'unified';
export { default as remarkParse } from 'remark-parse';
export { default as remarkGfm } from 'remark-gfm';
export { default as remarkMath } from 'remark-math';
export { default as remarkRehype } from 'remark-rehype';
export { default as rehypeStringify } from 'rehype-stringify';
export { default as DOMPurify } from 'dompurify';
export { holdsScope, scopeCssText, selectorsOf } from '../view/scopeCss';
