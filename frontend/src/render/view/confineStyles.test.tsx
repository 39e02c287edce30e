import { describe, expect, test } from 'vitest';
import { confineDocument } from './confineStyles';

describe('a document root', () => {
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
