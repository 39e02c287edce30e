// The math typesetter, loaded for texts that may hold a formula.
export { default as rehypeKatex } from 'rehype-katex';
export { default as katex } from 'katex';
