// The code highlighter and its grammars, loaded for texts that may hold a fenced code block.
export { default as rehypeHighlight } from 'rehype-highlight';
export { common as commonGrammars } from 'lowlight';
export { default as hljsCore } from 'highlight.js/lib/core';
