import { parse, type AtRule, type Rule } from 'postcss';
import { describe, expect, test } from 'vitest';
import {
  holdsScope,
  resolveNested,
  scopeCssText,
  scopeSubject,
  scopeUnder,
  selectorsOf,
  type Scoping,
} from './scopeCss';

const S = ':where([data-doc-scope="d1"])';
const doc: Scoping = { kind: 'descendants', scope: S, keyframes: 'kova-d1-' };
const P = '[data-svg-scope="s1"]';
const W = `:where(${P},${P} *)`;
const picture: Scoping = { kind: 'subject', scope: P, keyframes: 'kova-s1-' };

/** Every style rule of a confined text, with the grouping rules around it; fails on anything else. */
function flatRules(text: string): { groups: string[]; selector: string }[] {
  const out: { groups: string[]; selector: string }[] = [];
  const walk = (nodes: (Rule | AtRule)[], groups: string[]) => {
    for (const node of nodes) {
      if (node.type === 'rule') {
        expect(node.nodes.every((inner) => inner.type === 'decl')).toBe(true);
        out.push({ groups, selector: node.selector });
      } else if (['media', 'supports', 'layer', 'container', 'starting-style'].includes(node.name)) {
        walk((node.nodes ?? []) as (Rule | AtRule)[], [...groups, node.name]);
      } else expect(node.name).toBe('keyframes');
    }
  };
  walk(parse(text).nodes as (Rule | AtRule)[], []);
  return out;
}

// Rules that reach out of a document through nesting, in every grouping rule and at every depth.
const escapes = [
  '.x { html:has(&) { position: fixed; inset: 0 } }',
  '.x { .kova-tabstrip:not(&) { display: none !important } }',
  '.x { :root:has(&) .kova-confirm-card button::after { content: "Cancel" } }',
  '.x { body:has(&) > * { visibility: hidden } }',
  '.x { & ~ *, & + * { color: red } }',
  '.x { :is(html, body) :where(&) { color: red } }',
  '.x { .y { .z { html:has(&) { color: red } } } }',
  '.a { .b { .c { .d { .e { .f { *:not(&) { color: red } } } } } } }',
  '.x { @media screen { html:has(&) { color: red } } }',
  '@media screen { .x { html:has(&) { color: red } } }',
  '@layer app { .x { html:has(&) { color: red } } }',
  '@supports (display: grid) { .x { html:has(&) { color: red } } }',
  '@container (min-width: 1px) { .x { html:has(&) { color: red } } }',
  '@starting-style { .x { html:has(&) { color: red } } }',
  '@media screen { @supports (color: red) { @layer a { .x { @media print { *:has(&) { color: red } } } } } }',
  '& { color: red } &:has(.x) { color: red } .x:not(&) { color: red }',
  ':root .x, html > body .y, :scope .z { color: red }',
  'body ~ div, html + div { color: red }',
  '.x { :host(&) .kova-tabstrip, :host-context(&) *, ::slotted(&), &::part(p) { display: none } }',
  '.x { *:has(> &) { color: red } }',
];

describe('every rule of a confined sheet matches only inside the document', () => {
  test.each(escapes)('%s', (css) => {
    const rules = flatRules(scopeCssText(css, doc));
    for (const rule of rules) {
      for (const selector of selectorsOf(rule.selector) ?? []) expect(holdsScope(selector, doc), selector).toBe(true);
    }
  });

  test.each(escapes)('a picture: %s', (css) => {
    const rules = flatRules(scopeCssText(css, picture));
    for (const rule of rules) {
      for (const selector of selectorsOf(rule.selector) ?? [])
        expect(holdsScope(selector, picture), selector).toBe(true);
    }
  });
});

describe('what a confined sheet says', () => {
  test.each([
    ['p { color: red }', `${S} p { color: red; }`],
    [
      'body { margin: 0 } :root { --x: 1 } html body > p { top: 0 }',
      `${S} { margin: 0; }\n${S} { --x: 1; }\n${S} p { top: 0; }`,
    ],
    ['body.dark p { color: red }', `${S} body.dark p { color: red; }`],
    ['p ~ div, body ~ div { color: red }', `${S} p ~ div { color: red; }`],
    ['.x { html:has(&) { color: red } }', `${S} html:has(:is(.x)) { color: red; }`],
    ['.x { .kova-tabstrip:not(&) { display: none } }', `${S} .kova-tabstrip:not(:is(.x)) { display: none; }`],
    ['.x { & .y, > .z { color: red } }', `${S} .x .y, ${S} .x > .z { color: red; }`],
    ['body { .x { .y { top: 0 } } }', `${S} .x .y { top: 0; }`],
    ['.a, .b { .c { top: 0 } }', `${S} .a .c, ${S} .b .c { top: 0; }`],
    [
      '.a { color: red; .b { color: blue } top: 0 }',
      `${S} .a { color: red; }\n${S} .a .b { color: blue; }\n${S} .a { top: 0; }`,
    ],
    [
      '.a { @media print { color: red; .b { top: 0 } } }',
      `@media print { ${S} .a { color: red; }\n${S} .a .b { top: 0; } }`,
    ],
    ['.a { @starting-style { opacity: 0 } }', `@starting-style { ${S} .a { opacity: 0; } }`],
    ['@container side (min-width: 9px) { .a { top: 0 } }', `@container side (min-width: 9px) { ${S} .a { top: 0; } }`],
    ['@layer a, b; @layer a { p { top: 0 } }', `@layer a, b;\n@layer a { ${S} p { top: 0; } }`],
    [
      '@supports (display: grid) { p { top: 0 !important } }',
      `@supports (display: grid) { ${S} p { top: 0 !important; } }`,
    ],
    ['& .x { top: 0 }', `${S} .x { top: 0; }`],
    ['p { top: 0 } @media print { }', `${S} p { top: 0; }`],
    // A line break inside a string would end it for the page, not for the parser here.
    [
      'p { content: "a\n} .kova-tabstrip { display: none } p { x: "; }',
      `${S} p { content: "a } .kova-tabstrip { display: none } p { x: "; }`,
    ],
    [
      '@media screen and (min-width:\n1px) { p { top: 0 } }',
      `@media screen and (min-width: 1px) { ${S} p { top: 0; } }`,
    ],
  ])('%s', (css, confined) => {
    expect(scopeCssText(css, doc)).toBe(confined);
  });

  test.each([
    '@import url(x.css);',
    '@font-face { font-family: Inter; src: url(data:font/woff2;base64,AA) }',
    '@property --bg-color { syntax: "*"; inherits: false }',
    '@scope (html) { .kova-tabstrip { display: none } }',
    '@scope { :scope { display: none } }',
    '@counter-style decimal { system: cyclic; symbols: "x" }',
    '@page { margin: 0 }',
    '@namespace svg url(http://www.w3.org/2000/svg);',
    '@font-palette-values --p { font-family: Inter }',
    '@view-transition { navigation: auto }',
    '@position-try --t { top: 0 }',
    '.x { @layer a; }',
    'color: red;',
    '@media screen { color: red }',
  ])('%s brings nothing', (css) => {
    expect(scopeCssText(css, doc)).toBe('');
  });

  test('keyframes are its own, and so are the names its animations give', () => {
    const css =
      '@keyframes spin { from { opacity: 0 } 50%, to { opacity: 1 } } @-webkit-keyframes "kova-sheet-up" { to { top: 0 } }' +
      ' p { animation: 2s ease-in spin infinite, kova-sheet-up 1s; animation-name: a, none; -webkit-animation-name: b }' +
      ' .x { @keyframes inner { to { top: 0 } } }';
    expect(scopeCssText(css, doc)).toBe(
      [
        '@keyframes kova-d1-spin { from { opacity: 0; } 50%, to { opacity: 1; } }',
        '@keyframes kova-d1-kova-sheet-up { to { top: 0; } }',
        `${S} p { animation: 2s ease-in kova-d1-spin infinite, kova-d1-kova-sheet-up 1s; animation-name: kova-d1-a, none; -webkit-animation-name: kova-d1-b; }`,
      ].join('\n'),
    );
  });

  test('a sheet the parser cannot read throws', () => {
    expect(() => scopeCssText('p { color: red', doc)).toThrow();
  });

  test('nesting that repeats "&" at every level stops growing', () => {
    let css = 'p { top: 0 }';
    for (let i = 0; i < 40; i++) css = `.a${i} { & & & & { ${css} } }`;
    const text = scopeCssText(css, doc);
    expect(text.length).toBeLessThan(100_000);
    for (const rule of flatRules(text))
      for (const selector of selectorsOf(rule.selector) ?? []) expect(holdsScope(selector, doc)).toBe(true);
  });
});

describe("a picture's rules, on their subject", () => {
  test.each([
    ['circle', `circle${W}`],
    ['svg > g', `svg>g${W}`],
    ['html::before', `html${W}::before`],
    ['a:hover::before', `a:hover${W}::before`],
    ['p:after', `p${W}:after`],
    ['.x ~ *', `.x~*${W}`],
    ['[title="a b"] :is(c, d)', `[title="a b"] :is(c,d)${W}`],
    ['a >', null],
  ])('%j becomes %j', (selector, scoped) => {
    expect(scopeSubject(selector, P)).toBe(scoped);
  });

  test('nested rules get the condition on their whole selector', () => {
    expect(scopeCssText('.x { html:has(&) { color: red } .y { top: 0 } }', picture)).toBe(
      `html:has(:is(.x))${W} { color: red; }\n:is(.x) .y${W} { top: 0; }`,
    );
  });
});

describe('nesting resolved', () => {
  test.each([
    ['.y', ['.x'], [':is(.x) .y']],
    ['> .y', ['.x'], [':is(.x) >.y']],
    ['&:hover, html:has(&)', ['.x', '.z'], [':is(.x,.z):hover', 'html:has(:is(.x,.z))']],
    ['& .y', null, [':root .y']],
  ])('%j under %j', (selector, parent, resolved) => {
    expect(resolveNested(selector, parent)).toEqual(resolved);
  });

  test.each([
    [':is(.x) .y', `${S} .x .y`],
    [':is(body) .y', `${S} .y`],
    [':is(:is(body) .x) .y', `${S} .x .y`],
    [':is(body, .x) > .y', `${S} .y, ${S} .x > .y`],
    [':is(body) ~ .y', null],
    ['html', S],
  ])('%j is put under the document as %j', (selector, scoped) => {
    expect(scopeUnder(selector, S)).toBe(scoped);
  });
});

describe('the check of what the page read back', () => {
  test.each([
    [`${S} p`, true],
    [`${S} > p`, true],
    [S, true],
    [`:where([data-doc-scope='d1']) p`, true],
    [`p ${S}`, false],
    [`${S} + p`, false],
    [`${S}.x p`, false],
    [`html:has(${S} p)`, false],
    [':where([data-doc-scope="d2"]) p', false],
  ])('%j holds: %j', (selector, holds) => {
    expect(holdsScope(selector, doc)).toBe(holds);
  });

  test.each([
    [`circle${W}`, true],
    [`${W} circle`, false],
    [`circle:not(${W})`, false],
  ])('a picture: %j holds: %j', (selector, holds) => {
    expect(holdsScope(selector, picture)).toBe(holds);
  });
});
