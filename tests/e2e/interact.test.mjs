// An interact scene in the real window: dragging its slider with the pointer
// moves the circle the template draws, in place.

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
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-interact-e2e-'));
  const file = join(dir, 'scene.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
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
  await driver.request('POST', `/session/${id}/actions`, {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          pointer('pointerMove', { origin: found, x: 0, y: 0 }),
          pointer('pointerDown', { button: 0 }),
          pointer('pointerMove', { origin: 'pointer', x: 40, y: 0, duration: 100 }),
          pointer('pointerUp', { button: 0 }),
        ],
      },
    ],
  });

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
