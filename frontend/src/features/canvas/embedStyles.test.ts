// @vitest-environment jsdom
// An embed node's chart and controls keep no layer of their own, which the web view would paint at
// the canvas's corner instead of over the node.
import { readFileSync } from 'node:fs';
import { beforeAll, expect, test } from 'vitest';

beforeAll(() => {
  // In the page's order; the test DOM weighs rules by order only, the page also by how specific they are.
  for (const sheet of ['../../styles/document.css', '../tessel/interact/interact.css', './canvas.css']) {
    const style = document.createElement('style');
    style.textContent = readFileSync(`${import.meta.dirname}/${sheet}`, 'utf8');
    document.head.append(style);
  }
});

const inEmbed = (html: string) => {
  document.body.innerHTML = `<div class="markdown-body"><div class="qn-canvas-label qn-canvas-label-embed">${html}</div></div>`;
  return document.body.querySelector('.qn-canvas-label-embed')!.firstElementChild!;
};

test('a chart in an embed node is neither prepared for transforms, contained, positioned nor scrolling', () => {
  const style = getComputedStyle(inEmbed('<div class="vega-chart vega-embed"></div>'));
  expect([style.getPropertyValue('will-change'), style.getPropertyValue('contain')]).toEqual(['auto', 'none']);
  expect([style.position, style.overflow]).toEqual(['static', 'visible']);
});

test('a control label in an embed node is drawn opaque', () => {
  const label = inEmbed('<div class="qn-control"><label>t</label></div>').querySelector('label')!;
  expect(getComputedStyle(label).opacity).toBe('1');
});

test('outside a canvas a chart keeps its own layer', () => {
  document.body.innerHTML = '<div class="markdown-body"><div class="vega-chart"></div></div>';
  expect(getComputedStyle(document.body.querySelector('.vega-chart')!).getPropertyValue('will-change')).toBe(
    'transform',
  );
});
