// Edges drawn and moved by hand in the real window: a node's side handle
// dragged onto a second node connects them (the saved file gains the edge
// line), and the selected edge's end dragged onto a third node moves it there
// (the line changes). The edge's context menu and the palette colour it.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchWithDocument, saveShot, saveUntil, waitForCanvasFit } from './canvasView.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const canvasDocument = [
  '---',
  'layout: canvas',
  '---',
  '',
  '```canvas',
  'node a at 0,0 "Alpha"',
  'node b at 500,0 "Beta"',
  'node c at 250,260 "Gamma"',
  '```',
  '',
].join('\n');

let app;
let file;
let close;
before(async () => {
  ({ app, file, close } = await launchWithDocument('kova-canvas-edges-', 'links.md', canvasDocument));
});
after(() => close?.());

const shot = (name) => saveShot(app, name);

/** The client centre of the first element a selector finds in the canvas editor. */
const centreOf = (selector) =>
  app.run(async (css) => {
    const element = document.querySelector(`.kova-canvas-tab ${css}`);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2) };
  }, selector);

/** One real pointer gesture: moves to each point in turn, pressing at the first and releasing at the last. */
async function pointerDrag(points) {
  const [first, ...rest] = points;
  const actions = [{ type: 'pointerMove', origin: 'viewport', x: first.x, y: first.y }, { type: 'pointerDown', button: 0 }];
  for (const p of rest) actions.push({ type: 'pointerMove', origin: 'viewport', x: p.x, y: p.y, duration: 120 });
  actions.push({ type: 'pointerUp', button: 0 });
  await app.session.pointerActions(actions);
}
const click = (point) => pointerDrag([point]);
async function hover(point) {
  await app.session.pointerActions([{ type: 'pointerMove', origin: 'viewport', x: point.x, y: point.y, duration: 100 }]);
}

// The driver reports the release of a right press as a left release, so the right-click is played
// in the page, at the point's real hit target.
const rightClickAt = (point) =>
  app.run(
    async (px, py) => {
      const target = document.elementFromPoint(px, py);
      const at = { bubbles: true, cancelable: true, composed: true, clientX: px, clientY: py, button: 2, buttons: 2 };
      target.dispatchEvent(new PointerEvent('pointerdown', { ...at, pointerId: 1, pointerType: 'mouse', isPrimary: true }));
      target.dispatchEvent(new MouseEvent('contextmenu', at));
      target.dispatchEvent(new PointerEvent('pointerup', { ...at, buttons: 0, pointerId: 1, pointerType: 'mouse', isPrimary: true }));
    },
    point.x,
    point.y,
  );
const onEdgeAwayFromLabel = () =>
  app.run(async () => {
    const path = document.querySelector('.kova-canvas-tab .qn-canvas-edge-hit');
    // A third of the way along: the label sits on the middle.
    const p = path.getPointAtLength(path.getTotalLength() / 3).matrixTransform(path.getScreenCTM());
    return { x: Math.round(p.x), y: Math.round(p.y) };
  });
const menuLabels = () =>
  app.run(async () => {
    const menu = document.querySelector('.kova-canvas-tab .qn-canvas-ctxmenu');
    return menu && !menu.hidden ? [...menu.querySelectorAll('.qn-canvas-ctx-label')].map((l) => l.textContent) : null;
  });

const edgeLines = (text) => text.split('\n').filter((line) => line.startsWith('edge '));

/** Saves until the file holds the expected edge line. */
function saveAndRead(expected, what) {
  return saveUntil(
    app,
    () => {
      const lines = edgeLines(readFileSync(file, 'utf8'));
      return lines.length === 1 && lines[0] === expected ? lines : null;
    },
    what,
  );
}

test('a side handle dragged onto a node connects them, and the edge end dragged to a third node moves there', async () => {
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-node[data-node-id="a"]')), {
    what: 'the read-only canvas of the document',
  });
  await app.run(async () => {
    const toggle = [...document.querySelectorAll('button')].find((b) => b.title === 'Edit canvas');
    if (!toggle) throw new Error('no "Edit canvas" button');
    toggle.click();
  });
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-editable .qn-canvas-node[data-node-id="c"]')), {
    what: 'the canvas editor',
  });
  await waitForCanvasFit(app);

  // Select Alpha; its side handles take the pointer only while it is selected. The view may still be
  // settling its first fit, so the click is repeated at the node's current place until it lands.
  await pollUntil(
    async () => {
      await click(await centreOf('.qn-canvas-node[data-node-id="a"] .qn-canvas-node-rect'));
      await new Promise((resolve) => setTimeout(resolve, 450));
      return app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-node[data-node-id="a"].qn-canvas-selected'));
    },
    { what: 'Alpha to be selected', intervalMs: 200 },
  );
  const handle = await centreOf('.qn-canvas-node[data-node-id="a"] .qn-canvas-handle[data-side="right"] .qn-handle-dot');
  const beta = await centreOf('.qn-canvas-node[data-node-id="b"] .qn-canvas-node-rect');
  await hover(handle);
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-ghost')), {
    what: 'the preview of where a click on the handle would connect',
  });
  await shot('canvas-handle-preview-light');
  await pointerDrag([handle, { x: handle.x + 60, y: handle.y + 10 }, { x: beta.x - 20, y: beta.y }, beta]);
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-edge[data-from="a"][data-to="b"]')), {
    what: 'the new edge to be drawn',
  });
  await shot('canvas-edge-connected-light');
  assert.deepEqual(await saveAndRead('edge a:right -> b', 'the file to gain the edge'), ['edge a:right -> b']);

  // Select the edge, then drag its "to" end from Beta onto Gamma.
  const onEdge = await app.run(async () => {
    const path = document.querySelector('.kova-canvas-tab .qn-canvas-edge-hit');
    const length = path.getTotalLength();
    const p = path.getPointAtLength(length / 2).matrixTransform(path.getScreenCTM());
    return { x: Math.round(p.x), y: Math.round(p.y) };
  });
  await click(onEdge);
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-endpoint[data-end="to"]')), {
    what: 'the edge to be selected with its end handles',
  });
  await shot('canvas-edge-selected-light');
  const end = await centreOf('.qn-canvas-endpoint[data-end="to"]');
  const gamma = await centreOf('.qn-canvas-node[data-node-id="c"] .qn-canvas-node-rect');
  await pointerDrag([end, { x: end.x - 30, y: end.y + 40 }, { x: gamma.x + 10, y: gamma.y - 10 }, gamma]);
  await pollUntil(() => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-edge[data-from="a"][data-to="c"]')), {
    what: 'the edge to end at Gamma',
  });
  assert.deepEqual(await saveAndRead('edge a:right -> c', 'the file to hold the moved edge'), ['edge a:right -> c']);
  const text = readFileSync(file, 'utf8');
  assert.ok(text.includes('node c at 250,260 "Gamma"'));

  // The label typed into the edge's in-place editor.
  await click(await centreOf('.qn-canvas-edge-toolbar [title="Edit label"]'));
  await pollUntil(() => app.run(async () => document.activeElement?.classList.contains('qn-canvas-edge-label') ?? false), {
    what: 'the edge label editor to take the focus',
  });
  await app.session.typeText('feeds');
  await app.session.pressKeys([[Keys.Enter]]);
  assert.deepEqual(await saveAndRead('edge a:right -> c "feeds"', 'the file to hold the edge label'), [
    'edge a:right -> c "feeds"',
  ]);

  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), { what: 'the dark theme' });
  await shot('canvas-edge-moved-dark');
  await click(await centreOf('.qn-canvas-edge-toolbar [title="Relation type"]'));
  await pollUntil(() => app.run(async () => document.querySelector('.kova-canvas-tab .qn-canvas-rel-picker')?.hidden === false), {
    what: 'the relation picker',
  });
  await shot('canvas-edge-relations-dark');
});

test('the edge menu offers the edge commands, and the palette opened from the edge toolbar colours the edge', async () => {
  await click(await centreOf('.qn-canvas-edge-toolbar [title="Relation type"]'));
  await rightClickAt(await onEdgeAwayFromLabel());
  const labels = await pollUntil(menuLabels, { what: 'the edge menu' });
  assert.deepEqual(labels, [
    'Relation…',
    'Edit label',
    'Toggle direction',
    'Cycle route (curved / straight / elbow)',
    'Delete edge',
  ]);
  await shot('canvas-edge-menu-dark');

  // A press elsewhere (on the toolbar's first button, which the menu does not cover) closes the
  // menu; the edge stays selected and its toolbar's Colour opens the palette.
  await click(await centreOf('.qn-canvas-edge-toolbar [title="Relation type"]'));
  await pollUntil(async () => (await menuLabels()) === null, { what: 'the menu to close' });
  await click(await centreOf('.qn-canvas-edge-toolbar [title="Colour"]'));
  await pollUntil(
    () => app.run(async () => document.querySelector('.kova-canvas-tab .qn-canvas-palette')?.hidden === false),
    { what: 'the palette' },
  );
  await click(await centreOf('.qn-canvas-palette [title="Colour 4"]'));
  assert.deepEqual(await saveAndRead('edge a:right -> c color 4 "feeds"', 'the file to hold the edge colour'), [
    'edge a:right -> c color 4 "feeds"',
  ]);
  await shot('canvas-edge-coloured-dark');

  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') !== 'dark'), { what: 'the light theme' });
  await shot('canvas-edge-coloured-light');
  await rightClickAt(await onEdgeAwayFromLabel());
  await pollUntil(menuLabels, { what: 'the edge menu in the light theme' });
  await shot('canvas-edge-menu-light');
});
