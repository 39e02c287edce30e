// The pipeline's libraries (parser, converters, math typesetting, highlighting grammars, and the
// CSS parser that confines a document's own styles). They load with the first rendering, so the
// start page and the frame boot without them.
export { unified } from 'unified';
export { default as remarkParse } from 'remark-parse';
export { default as remarkGfm } from 'remark-gfm';
export { default as remarkMath } from 'remark-math';
export { default as remarkRehype } from 'remark-rehype';
export { default as rehypeStringify } from 'rehype-stringify';
export { default as rehypeHighlight } from 'rehype-highlight';
export { default as rehypeKatex } from 'rehype-katex';
export { default as katex } from 'katex';
export { common as commonGrammars } from 'lowlight';
export { default as hljsCore } from 'highlight.js/lib/core';
export { default as DOMPurify } from 'dompurify';
export { holdsScope, scopeCssText, selectorsOf } from '../view/scopeCss';
