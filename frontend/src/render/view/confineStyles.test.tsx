import { beforeAll, describe, expect, test } from 'vitest';
import { loadPipelineSteps } from '../pipeline/loadedSteps';
import { confineAddedNodes, confineDocument, confineStyleTextTo } from './confineStyles';

// First, while the CSS parser has not loaded: the file's other tests load it.
test('a sheet that comes before the CSS parser is held without rules, then scoped', async () => {
  const root = document.createElement('div');
  root.innerHTML = '<style>.x { html:has(&) { color: red } }</style>';
  document.body.append(root);
  confineDocument(root);
  const style = root.querySelector('style')!;
  expect(style.textContent).toBe('');
  await loadPipelineSteps();
  await new Promise((resolve) => setTimeout(resolve, 0));
  const scope = `:where([data-doc-scope="${root.getAttribute('data-doc-scope')}"])`;
  expect(style.textContent).toBe(`${scope} html:has(:is(.x)) { color: red; }`);
  expect(style.hasAttribute('data-kova-held-style')).toBe(false);
  root.remove();
});

describe('a document root', () => {
  beforeAll(() => loadPipelineSteps());

  test('contains its layout and painting whatever the document says', () => {
    const root = document.createElement('div');
    root.innerHTML = '<style>body { contain: none !important; position: fixed !important }</style><p>x</p>';
    document.body.append(root);
    confineDocument(root);
    expect(root.style.getPropertyValue('contain')).toBe('layout paint');
    expect(root.style.getPropertyPriority('contain')).toBe('important');
    expect(root.style.getPropertyPriority('position')).toBe('important');
    expect(root.getAttribute('data-doc-scope')).toMatch(/^d\d+$/);
  });

  test('keeps its scope name when it is written again', () => {
    const root = document.createElement('div');
    document.body.append(root);
    confineDocument(root);
    const name = root.getAttribute('data-doc-scope');
    confineDocument(root);
    expect(root.getAttribute('data-doc-scope')).toBe(name);
  });

  test('rewrites the rules of its style elements', () => {
    const root = document.createElement('div');
    root.innerHTML =
      '<style>.overlay { position: fixed; inset: 0 } @media screen { h1 { color: red } } @import url(x.css);</style>';
    document.body.append(root);
    confineDocument(root);
    const scope = `:where([data-doc-scope="${root.getAttribute('data-doc-scope')}"])`;
    const text = root.querySelector('style')?.textContent ?? '';
    expect(text).toContain(`${scope} .overlay`);
    expect(text).toContain(`${scope} h1`);
    expect(text).not.toContain('@import');
  });

  test("renames its keyframes as its own, so they cannot replace the program's", () => {
    const root = document.createElement('div');
    root.innerHTML =
      '<style>@keyframes kova-sheet-up { to { opacity: 0 } } p { animation-name: kova-sheet-up, none }</style>';
    document.body.append(root);
    confineDocument(root);
    const own = `kova-${root.getAttribute('data-doc-scope')}-kova-sheet-up`;
    const text = root.querySelector('style')?.textContent ?? '';
    expect(text).toMatch(new RegExp(`@keyframes ${own}\\b`));
    expect(text).not.toMatch(/@keyframes kova-sheet-up\b/);
    expect(text).toContain(`animation-name: ${own}, none`);
  });
});

describe('nested rules from every place a document brings styles', () => {
  beforeAll(() => loadPipelineSteps());

  const nested = '.x { html:has(&) { color: red } @media screen { .kova-tabstrip:not(&) { display: none } } }';
  const scopeName = (root: HTMLElement) => `:where([data-doc-scope="${root.getAttribute('data-doc-scope')}"])`;

  const svgStyle = () => {
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const style = document.createElementNS('http://www.w3.org/2000/svg', 'style');
    style.textContent = nested;
    svg.append(style);
    return svg;
  };
  const htmlStyle = () => {
    const style = document.createElement('style');
    style.textContent = nested;
    return style;
  };

  test.each([
    ['a style element', htmlStyle],
    ['an SVG picture in its raw HTML', svgStyle],
  ])('%s', (_, make) => {
    const root = document.createElement('div');
    root.append(make());
    document.body.append(root);
    confineDocument(root);
    const scope = scopeName(root);
    expect(root.querySelector('style')?.textContent).toBe(
      `${scope} html:has(:is(.x)) { color: red; }\n@media screen { ${scope} .kova-tabstrip:not(:is(.x)) { display: none; } }`,
    );
    root.remove();
  });

  test('a style added to a confined document later', () => {
    const root = document.createElement('div');
    document.body.append(root);
    confineDocument(root);
    const added = document.createElement('section');
    added.innerHTML = `<style>${nested}</style>`;
    root.append(added);
    confineAddedNodes(root, [added]);
    expect(root.querySelector('style')?.textContent).toContain(`${scopeName(root)} html:has(:is(.x))`);
    root.remove();
  });

  test("a picture's own sheet", () => {
    const W = ':where([data-s="p"],[data-s="p"] *)';
    expect(confineStyleTextTo(nested, '[data-s="p"]')).toBe(
      `html:has(:is(.x))${W} { color: red; }\n@media screen { .kova-tabstrip:not(:is(.x))${W} { display: none; } }`,
    );
  });

  test('a sheet the parser cannot read goes', () => {
    const root = document.createElement('div');
    root.innerHTML = '<style>.x { html:has(&) { color: red }</style><p>x</p>';
    document.body.append(root);
    confineDocument(root);
    expect(root.querySelector('style')).toBeNull();
    root.remove();
  });
});
