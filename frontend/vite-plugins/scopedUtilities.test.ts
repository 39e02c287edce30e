import { describe, expect, it } from 'vitest';
import { scopeUtilityRules } from './scopedUtilities.ts';

const N = ':N';
const scope = (css: string) => scopeUtilityRules(css, N);

describe('narrowing the utilities layer', () => {
  it.each([
    ['a class', '.hidden{display:none}', '.hidden:N{display:none}'],
    ['a selector list', '.flex-shrink,.shrink{flex-shrink:1}', '.flex-shrink:N,.shrink:N{flex-shrink:1}'],
    ['escaped colons and brackets', '.\\[touch-action\\:none\\]{x:y}', '.\\[touch-action\\:none\\]:N{x:y}'],
    ['a variant with a state', '.hover\\:underline:hover{x:y}', '.hover\\:underline:hover:N{x:y}'],
    ['a pseudo-element', '.placeholder\\:x::placeholder{x:y}', '.placeholder\\:x:N::placeholder{x:y}'],
    [
      'the last compound only',
      '.group:hover .group-hover\\:x::after{x:y}',
      '.group:hover .group-hover\\:x:N::after{x:y}',
    ],
    ['a child combinator', '.space-y-2>:not(:last-child){x:y}', '.space-y-2>:not(:last-child):N{x:y}'],
    [
      'commas inside a pseudo-class',
      ':where(.w-full,.h-full,[class*=max-w-]){x:y}',
      ':where(.w-full,.h-full,[class*=max-w-]):N{x:y}',
    ],
    ['media rules', '@media (width>=48rem){.md\\:px-14{x:y}}', '@media (width>=48rem){.md\\:px-14:N{x:y}}'],
    ['nested rules keep their "&"', '.x{a:b;&:hover{c:d}}', '.x:N{a:b;&:hover{c:d}}'],
    [
      'keyframes as they are',
      '@keyframes spin{to{rotate:1turn}}.animate-spin{x:y}',
      '@keyframes spin{to{rotate:1turn}}.animate-spin:N{x:y}',
    ],
    ['braces in a string value', '.x{content:"{"}.y{a:b}', '.x:N{content:"{"}.y:N{a:b}'],
  ])('%s', (_, rules, narrowed) => {
    expect(scope(`@layer utilities{${rules}}`)).toBe(`@layer utilities{${narrowed}}`);
  });

  it('leaves everything outside the utilities layer alone', () => {
    const css =
      '@layer theme,base,components,utilities;@layer theme{:root{--x:1}}.markdown-body .hidden{a:b}' +
      '@layer utilities{.block{display:block}}body{c:d}';
    expect(scope(css)).toBe(
      '@layer theme,base,components,utilities;@layer theme{:root{--x:1}}.markdown-body .hidden{a:b}' +
        '@layer utilities{.block:N{display:block}}body{c:d}',
    );
  });
});
