// Styling a canvas in the real window: a right-click on a node raises the
// node menu and selects it, a colour picked from the node toolbar's palette
// repaints it, and after saving, the file's line for that node carries the
// colour. Screenshots of the menu, the palette and the properties panel in
// both themes.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchWithDocument, saveShot, saveUntil } from './canvasView.mjs';
import { pollUntil } from './webdriver.mjs';

const canvasDocument = [
  '---',
  'layout: canvas',
  '---',
  '',
  '```canvas',
  'node a at 0,0 "Alpha"',
  'node b at 400,200 color 5 "Beta"',
  'prop b "owner: me"',
  'edge a -> b rel causes "leads to"',
  '```',
  '',
].join('\n');

let app;
let file;
let close;
before(async () => {
  ({ app, file, close } = await launchWithDocument('kova-canvas-style-', 'styled.md', canvasDocument));
});
after(() => close?.());

const shot = (name) => saveShot(app, name);

// A screenshot right after a change can show the frame before it.
const settle = () => new Promise((resolve) => setTimeout(resolve, 300));
const nodeLine = (text, id) => text.split('\n').find((line) => line.startsWith(`node ${id} `));

// The driver's element origin misplaces SVG shapes, so pointers go to the centre of the client box.
async function centre(selector) {
  const at = await app.run(async (s) => {
    const box = document.querySelector(s)?.getBoundingClientRect();
    return box ? { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) } : null;
  }, selector);
  if (!at) throw new Error(`nothing matches ${selector}`);
  return { type: 'pointerMove', origin: 'viewport', ...at };
}
async function pointer(actions) {
  await app.session.pointerActions(actions);
}
async function clickElement(selector) {
  await pointer([
    await centre(selector),
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}
// The driver reports the release of a right press as a left release, so the page keeps the right
// button down and sees no further presses; the right-click is played in the page instead, at the
// point's real hit target.
async function rightClick(selector) {
  const { x, y } = await centre(selector);
  await app.run(
    async (px, py) => {
      const target = document.elementFromPoint(px, py);
      const at = { bubbles: true, cancelable: true, composed: true, clientX: px, clientY: py, button: 2, buttons: 2 };
      target.dispatchEvent(new PointerEvent('pointerdown', { ...at, pointerId: 1, pointerType: 'mouse', isPrimary: true }));
      target.dispatchEvent(new MouseEvent('mousedown', at));
      target.dispatchEvent(new MouseEvent('contextmenu', at));
      target.dispatchEvent(new PointerEvent('pointerup', { ...at, buttons: 0, pointerId: 1, pointerType: 'mouse', isPrimary: true }));
      target.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
    },
    x,
    y,
  );
}
const visible = (selector) =>
  app.run(async (s) => {
    const el = document.querySelector(s);
    return !!el && !el.hidden && el.getClientRects().length > 0;
  }, selector);

test('a right-clicked node takes a colour from the palette, and its line in the file carries it', async () => {
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-node[data-node-id="a"]')), {
    what: 'the read-only canvas of the document',
  });
  await app.run(async () => {
    const toggle = [...document.querySelectorAll('button')].find((b) => b.title === 'Edit canvas');
    if (!toggle) throw new Error('no "Edit canvas" button');
    toggle.click();
  });
  await pollUntil(
    () => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-editable .qn-canvas-node[data-node-id="a"]')),
    { what: 'the canvas editor' },
  );
  const nodeA = '.kova-canvas-tab .qn-canvas-node[data-node-id="a"] .qn-canvas-node-rect';
  // The first fit moves the scene once the tab has its size: wait until it has and the node stays put.
  let last = '';
  await pollUntil(
    async () => {
      const now = await app.run(async (s) => {
        const scene = document.querySelector('.kova-canvas-tab .qn-canvas-scene')?.getAttribute('transform');
        const box = document.querySelector(s)?.getBoundingClientRect();
        return scene && scene !== 'translate(0,0) scale(1)' && box ? `${scene} ${box.left} ${box.top}` : '';
      }, nodeA);
      const settled = !!now && now === last;
      last = now;
      return settled;
    },
    { what: 'the canvas to settle', intervalMs: 400 },
  );
  await rightClick(nodeA);
  await pollUntil(() => visible('.kova-canvas-tab .qn-canvas-ctxmenu'), { what: 'the node menu' });
  const menu = await app.run(async () => ({
    labels: [...document.querySelectorAll('.kova-canvas-tab .qn-canvas-ctx-label')].map((l) => l.textContent),
    selected: [...document.querySelectorAll('.kova-canvas-tab .qn-canvas-selected')].map((g) => g.getAttribute('data-node-id')),
  }));
  assert.deepEqual(menu.selected, ['a']);
  assert.deepEqual(menu.labels.slice(0, 4), ['Rename', 'Copy', 'Duplicate', 'Lock']);
  await settle();
  await shot('canvas-style-menu-light');

  // A press elsewhere (here: the toolbar's Colour button) closes the menu; the palette opens.
  await clickElement('.kova-canvas-tab .qn-canvas-node-toolbar .qn-canvas-tb-btn[title="Colour"]');
  await pollUntil(() => visible('.kova-canvas-tab .qn-canvas-palette:not(.qn-canvas-shape-picker)'), { what: 'the palette' });
  assert.equal(await visible('.kova-canvas-tab .qn-canvas-ctxmenu'), false, 'the menu stayed open');
  await clickElement('.kova-canvas-tab .qn-canvas-palette .qn-canvas-swatch-custom');
  await pollUntil(() => visible('.kova-canvas-tab .qn-canvas-custom-popup'), { what: 'the custom-colour popup' });
  await settle();
  await shot('canvas-style-palette-light');
  await clickElement('.kova-canvas-tab .qn-canvas-palette .qn-canvas-swatch[title="Colour 4"]');
  const painted = await app.run(async () => ({
    stroke: document.querySelector('.kova-canvas-tab .qn-canvas-node[data-node-id="a"] .qn-canvas-node-rect')?.style.stroke,
    paletteOpen: !document.querySelector('.kova-canvas-tab .qn-canvas-palette').hidden,
  }));
  assert.equal(painted.paletteOpen, false);
  assert.match(painted.stroke, /^(#3fae5a|rgb\(63, 174, 90\))$/);

  const saved = await saveUntil(
    app,
    () => {
      const line = nodeLine(readFileSync(file, 'utf8'), 'a');
      return line && line !== 'node a at 0,0 "Alpha"' ? line : null;
    },
    'the saved file to hold the coloured node',
  );
  assert.equal(saved, 'node a at 0,0 color 4 "Alpha"');
  const text = readFileSync(file, 'utf8');
  assert.equal(nodeLine(text, 'b'), 'node b at 400,200 color 5 "Beta"');
  assert.ok(text.includes('prop b "owner: me"'));

  // The pinned properties panel of the other node, then both pickers in the dark theme.
  await clickElement('.kova-canvas-tab .qn-canvas-props-badge[data-node-id="b"]');
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-props-panel.qn-props-open')), {
    what: 'the properties panel',
  });
  await settle();
  await shot('canvas-style-props-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), { what: 'the dark theme' });
  await shot('canvas-style-props-dark');
  await rightClick(nodeA);
  await pollUntil(() => visible('.kova-canvas-tab .qn-canvas-ctxmenu'), { what: 'the node menu in the dark theme' });
  await settle();
  await shot('canvas-style-menu-dark');
  await clickElement('.kova-canvas-tab .qn-canvas-node-toolbar .qn-canvas-tb-btn[title="Colour"]');
  await clickElement('.kova-canvas-tab .qn-canvas-palette .qn-canvas-swatch-custom');
  await settle();
  await shot('canvas-style-palette-dark');
});
