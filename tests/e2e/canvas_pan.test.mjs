// Panning a large canvas in the real window: while the pointer drags the
// background the drawn scene slides as one layer, and on release the scene is
// drawn where the pan left it, in both themes.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchWithDocument, saveShot } from './canvasView.mjs';
import { pollUntil } from './webdriver.mjs';

const NODES = 500;

function canvasDocument() {
  const lines = [];
  for (let i = 0; i < NODES; i++) lines.push(`node n${i} at ${(i % 25) * 320},${Math.floor(i / 25) * 140} "Node ${i}"`);
  for (let i = 0; i + 1 < NODES; i += 2) lines.push(`edge n${i} -> n${i + 1}`);
  return `---\nlayout: canvas\n---\n\n\`\`\`canvas\n${lines.join('\n')}\n\`\`\`\n`;
}

let app;
let close;
before(async () => {
  ({ app, close } = await launchWithDocument('kova-canvas-pan-', 'big.md', canvasDocument()));
});
after(() => close?.());

const shot = (name) => saveShot(app, name);

const translation = (transform) => {
  const m = /translate\(([-\d.e]+),([-\d.e]+)\)/.exec(transform ?? '');
  return m ? { x: Number(m[1]), y: Number(m[2]) } : null;
};

async function panOnce() {
  // An empty spot of the background, and a recorder of what each move shows.
  const start = await app.run(async () => {
    const svg = document.querySelector('.kova-canvas-tab .qn-canvas-svg');
    const scene = svg.querySelector('.qn-canvas-scene');
    const box = svg.getBoundingClientRect();
    const empty = (x, y) => {
      const hit = document.elementFromPoint(x, y);
      return hit === svg || hit?.classList.contains('qn-canvas-grid');
    };
    let at = null;
    for (let fy = 0.04; fy < 0.5 && !at; fy += 0.04) {
      const x = box.left + box.width / 2;
      const y = box.top + box.height * fy;
      if (empty(x, y)) at = { x: Math.round(x), y: Math.round(y) };
    }
    if (!at) throw new Error('no empty background to pan from');
    window.__panSeen = [];
    svg.addEventListener('pointermove', () =>
      window.__panSeen.push({ slide: svg.style.transform, scene: scene.getAttribute('transform') }),
    );
    return { at, scene: scene.getAttribute('transform') };
  });
  await app.session.pointerActions([
    { type: 'pointerMove', origin: 'viewport', x: start.at.x, y: start.at.y },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: 40, y: 20, duration: 50 },
    { type: 'pointerMove', origin: 'pointer', x: 40, y: 20, duration: 50 },
    { type: 'pointerUp', button: 0 },
  ]);
  const result = await app.run(async () => {
    const svg = document.querySelector('.kova-canvas-tab .qn-canvas-svg');
    return {
      seen: window.__panSeen,
      slide: svg.style.transform,
      scene: svg.querySelector('.qn-canvas-scene').getAttribute('transform'),
    };
  });
  return { before: start.scene, ...result };
}

test('a large canvas slides while it is panned and is drawn where the pan ended', async () => {
  await pollUntil(() => app.run(async () => !!document.querySelector('[title="Edit canvas"]')), {
    what: 'the canvas document to open',
  });
  await app.run(async () => document.querySelector('[title="Edit canvas"]').click());
  await pollUntil(
    () => app.run(async (n) => document.querySelectorAll('.kova-canvas-tab .qn-canvas-scene > .qn-canvas-node').length === n, NODES),
    { what: 'the canvas editor with every node' },
  );
  await new Promise((resolve) => setTimeout(resolve, 300));
  await shot('canvas-pan-before');

  const pan = await panOnce();
  assert.ok(pan.seen.length > 0, 'no pointer move reached the canvas');
  const sliding = pan.seen.filter((s) => s.slide && s.scene === pan.before);
  assert.ok(sliding.length > 0, `the scene was drawn on every move: ${JSON.stringify(pan.seen)}`);
  assert.equal(pan.slide, '', 'the slide stayed on after the release');
  const from = translation(pan.before);
  const to = translation(pan.scene);
  assert.deepEqual({ x: Math.round(to.x - from.x), y: Math.round(to.y - from.y) }, { x: 80, y: 40 });
  await shot('canvas-pan-after-light');

  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await new Promise((resolve) => setTimeout(resolve, 300));
  const again = await panOnce();
  const moved = translation(again.scene);
  assert.equal(Math.round(moved.x - translation(again.before).x), 80);
  await shot('canvas-pan-after-dark');
});
