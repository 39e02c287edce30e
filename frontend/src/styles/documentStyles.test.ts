// @vitest-environment jsdom
// Rules of the document's base look that a reader meets: error boxes of diagrams and charts, and
// what may break inside a table cell.
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, test } from 'vitest';

beforeAll(() => {
  const style = document.createElement('style');
  style.textContent = readFileSync(`${import.meta.dirname}/document.css`, 'utf8');
  document.head.append(style);
});

function inBody(html: string, selector: string): CSSStyleDeclaration {
  document.body.innerHTML = `<div class="markdown-body">${html}</div>`;
  return getComputedStyle(document.body.querySelector(selector)!);
}

describe('document base styles', () => {
  test.each([['mermaid-error'], ['vega-error']])('a %s box is dark red on a faint red tint', (kind) => {
    const style = inBody(`<pre class="${kind}">Parse error</pre>`, 'pre');
    expect(style.color).toBe('rgb(204, 0, 0)');
    expect(style.backgroundColor).toBe('rgba(192, 0, 0, 0.06)');
  });

  test.each([
    ['inline code', '<code>aVeryLongIdentifierName</code>', 'code'],
    ['a link', '<a href="#x">x</a>', 'a'],
  ])('%s in a table cell wraps anywhere', (_name, cell, selector) => {
    const style = inBody(`<table><tbody><tr><td>${cell}</td></tr></tbody></table>`, `td ${selector}`);
    expect(style.overflowWrap).toBe('anywhere');
  });
});
