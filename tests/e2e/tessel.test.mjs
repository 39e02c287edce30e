// Tessel blocks in the real window: dragging an interact slider with the
// pointer moves the circle the template draws, in place; a chart fence draws
// as an SVG chart and is drawn again in the dark chart theme.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const text = [
  '# Scene',
  '',
  '```interact',
  'slider x range=20..280 step=1 default=40 label="x"',
  'template svg: <svg width="300" height="80" xmlns="http://www.w3.org/2000/svg">',
  '  <circle id="ball" cx="{x}" cy="40" r="12" fill="#3b82f6"/>',
  '</svg>',
  '```',
  '',
  '```chart bar',
  'data = [(a, 3), (b, 5)]',
  'title = Counts',
  '```',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-interact-e2e-'));
  const file = join(dir, 'scene.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
  // The pointer drag must reach the scene, not the first-run dialog over it.
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const circle = () =>
  app.run(async () => {
    const ball = document.querySelector('.markdown-body .qn-interact svg circle#ball');
    if (!ball) return null;
    window.__kovaBall ??= ball;
    return { cx: Number(ball.getAttribute('cx')), same: window.__kovaBall === ball };
  });

test('dragging the slider moves the circle', async () => {
  const start = await pollUntil(circle, { timeoutMs: 15_000, what: 'the interact scene to draw' });
  assert.equal(start.cx, 40);

  const { driver, id } = app.session;
  const found = await driver.request('POST', `/session/${id}/element`, {
    using: 'css selector',
    value: '.markdown-body .qn-interact input[type="range"]',
  });
  const pointer = (type, extra = {}) => ({ type, ...extra });
  await app.session.pointerActions([
    pointer('pointerMove', { origin: found, x: 0, y: 0 }),
    pointer('pointerDown', { button: 0 }),
    pointer('pointerMove', { origin: 'pointer', x: 40, y: 0, duration: 100 }),
    pointer('pointerUp', { button: 0 }),
  ]);

  const moved = await pollUntil(
    async () => {
      const now = await circle();
      return now && now.cx !== start.cx ? now : null;
    },
    { timeoutMs: 5000, what: 'the circle to move' },
  );
  const shown = await app.run(async () => document.querySelector('.markdown-body .qn-slider-value').textContent);
  assert.ok(moved.cx > start.cx, `the circle moved right (cx ${moved.cx})`);
  assert.equal(String(moved.cx), shown, 'the circle follows the slider value');
  assert.equal(moved.same, true, 'the circle is updated in place');
});

test('a chart fence draws as a chart and follows the theme', async () => {
  const chart = () =>
    app.run(async () => {
      const svg = document.querySelector('.markdown-body .vega-chart[data-vega-mode="vega-lite"] svg');
      if (!svg || !svg.querySelector('.mark-rect path')) return null;
      window.__kovaCharts ??= [];
      if (!window.__kovaCharts.includes(svg)) window.__kovaCharts.push(svg);
      return { index: window.__kovaCharts.indexOf(svg), markup: svg.outerHTML, theme: document.documentElement.className };
    });
  const light = await pollUntil(chart, { timeoutMs: 20_000, what: 'the chart to draw' });
  assert.match(light.markup, /Counts/);
  assert.doesNotMatch(light.markup, /background-color: rgb\(51, 51, 51\)/);
  await app.run(async () => {
    window.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'T', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }),
    );
  });
  const dark = await pollUntil(
    async () => {
      const now = await chart();
      return now && now.index > light.index ? now : null;
    },
    { timeoutMs: 20_000, what: 'the chart to be drawn again' },
  );
  assert.match(dark.markup, /background-color: rgb\(51, 51, 51\)/, 'the dark chart theme paints the background');
});
