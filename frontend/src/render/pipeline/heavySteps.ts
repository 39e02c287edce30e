// The pipeline's heavy libraries (math typesetting, highlighting grammars). They load on the
// first rendering, so the start page and the frame boot without them.
export { default as rehypeHighlight } from 'rehype-highlight';
export { default as rehypeKatex } from 'rehype-katex';
export { default as katex } from 'katex';
export { common as commonGrammars } from 'lowlight';
