// Canvases in the real window: a canvas document opens in the canvas editor,
// a node dragged with the pointer lands at a new place, and after saving, the
// file's line for that node holds the new position. A canvas fence in an
// ordinary document shows as a read-only canvas.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { launchWithDocument, saveShot, saveUntil, waitForCanvasFit } from './canvasView.mjs';
import { decodePng } from './png.mjs';
import { pollUntil } from './webdriver.mjs';

const canvasDocument = [
  '---',
  'layout: canvas',
  '---',
  '',
  '```canvas',
  'node a at 0,0 "Alpha"',
  'node b at 400,200 color 5 "Beta"',
  'edge a -> b rel causes "leads to"',
  '```',
  '',
].join('\n');

let app;
let dir;
let file;
before(async () => {
  ({ app, dir, file } = await launchWithDocument('kova-canvas-', 'plan.md', canvasDocument));
});
// The second test starts the program again on another document: close whichever runs.
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const shot = (name) => saveShot(app, name);

const nodeLine = (text, id) => text.split('\n').find((line) => line.startsWith(`node ${id} `));

test('a canvas document reads as a rendered canvas, and its node dragged in the editor moves in the file', async () => {
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-node[data-node-id="a"]')), {
    what: 'the read-only canvas of the document',
  });
  await shot('canvas-reading');
  await app.run(async () => {
    const toggle = [...document.querySelectorAll('button')].find((b) => b.title === 'Edit canvas');
    if (!toggle) throw new Error('no "Edit canvas" button');
    toggle.click();
  });
  await pollUntil(
    () => app.run(async () => !!document.querySelector('.kova-canvas-tab .qn-canvas-editable .qn-canvas-node[data-node-id="a"]')),
    { what: 'the canvas editor' },
  );
  // The pointer must go down on the node where the first fit put it.
  await waitForCanvasFit(app);
  await shot('canvas-editor');

  const { driver, id } = app.session;
  const found = await driver.request('POST', `/session/${id}/element`, {
    using: 'css selector',
    value: '.kova-canvas-tab .qn-canvas-node[data-node-id="a"] .qn-canvas-node-rect',
  });
  await app.session.pointerActions([
    { type: 'pointerMove', origin: found, x: 0, y: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: 30, y: 20, duration: 100 },
    { type: 'pointerMove', origin: 'pointer', x: 60, y: 40, duration: 100 },
    { type: 'pointerUp', button: 0 },
  ]);
  const moved = await app.run(async () => {
    const group = document.querySelector('.kova-canvas-tab .qn-canvas-node[data-node-id="a"]');
    return group?.getAttribute('transform');
  });
  assert.notEqual(moved, 'translate(0,0)', 'the node did not move under the pointer');

  const saved = await saveUntil(
    app,
    () => {
      const line = nodeLine(readFileSync(file, 'utf8'), 'a');
      return line && line !== 'node a at 0,0 "Alpha"' ? line : null;
    },
    'the saved file to hold the moved node',
  );
  assert.match(saved, /^node a at -?\d+,-?\d+ "Alpha"$/);
  const text = readFileSync(file, 'utf8');
  assert.equal(nodeLine(text, 'b'), 'node b at 400,200 color 5 "Beta"');
  assert.ok(text.includes('edge a -> b rel causes "leads to"'));
  assert.ok(text.startsWith('---\nlayout: canvas\n---\n'));
  await shot('canvas-after-drag');
});

test('a canvas fence in an ordinary document is a read-only canvas with an edit button, in both themes', async () => {
  // A real document someone else wrote, with a canvas appended.
  const source = ['/usr/share/doc/base-files/README', '/usr/share/doc/bash/README'].find((p) => existsSync(p));
  const prose = source ? readFileSync(source, 'utf8').slice(0, 3000) : '# Notes\n\nSome text.';
  const notes = join(dir, 'notes.md');
  writeFileSync(notes, `# Notes\n\n${prose}\n\n\`\`\`canvas\nnode x at 0,0 "Notes" link "notes.md#notes"\nnode y at 320,0 type sticky "Idea"\nprop y "owner" "me"\nedge x -> y rel supports\n\`\`\`\n`);
  await app.close();
  app = await launchApp({ args: [notes] });
  await app.skipFirstRun();
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-node[data-node-id="y"]')), {
    what: 'the inline canvas',
  });
  const inline = await app.run(async () => ({
    button: document.querySelector('.qn-canvas-inline-edit')?.textContent ?? null,
    badge: !!document.querySelector('.qn-canvas-inline .qn-canvas-deepdive-badge[data-node-id="x"]'),
    props: document.querySelector('.qn-canvas-inline .qn-canvas-props-badge .qn-props-badge-count')?.textContent ?? null,
  }));
  assert.deepEqual(inline, { button: 'Edit in canvas', badge: true, props: '1' });
  await app.run(async () => document.querySelector('.qn-canvas-inline').scrollIntoView());
  await shot('canvas-inline-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), { what: 'the dark theme' });
  await shot('canvas-inline-dark');
});

test('an embed node holding a chart fence shows the chart, in both themes', async () => {
  const notes = join(dir, 'chart.md');
  const chart = '```chart pie\\ndata = [(tides, 3), (waves, 2)]\\ntitle = \\"Share\\"\\n```';
  writeFileSync(notes, `# Chart\n\n\`\`\`canvas\nnode c at 0,0 size 420x360 type embed "${chart}"\n\`\`\`\n`);
  await app.close();
  app = await launchApp({ args: [notes] });
  await app.skipFirstRun();
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-label-embed .vega-chart')), {
    what: 'the chart inside the embed node',
  });
  const label = await app.run(async () => document.querySelector('.qn-canvas-inline .qn-canvas-label-embed').outerHTML);
  assert.doesNotMatch(label, /language-interact|language-chart|chart compile error/);
  await shot('canvas-embed-chart-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), { what: 'the dark theme' });
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-label-embed .vega-chart')), {
    what: 'the chart in the dark theme',
  });
  await shot('canvas-embed-chart-dark');
});

test('a chart in an embed node away from the canvas corner is painted over its node', async () => {
  const notes = join(dir, 'chart-away.md');
  const chart = '```chart bar\\ndata = [(tides, 3), (waves, 2)]\\n```';
  writeFileSync(
    notes,
    `# Away\n\n\`\`\`canvas\nnode a at 0,0 "Start"\nnode c at 500,250 size 420x360 type embed "${chart}"\nedge a -> c\n\`\`\`\n`,
  );
  await app.close();
  app = await launchApp({ args: [notes] });
  await app.skipFirstRun();
  await pollUntil(() => app.run(async () => !!document.querySelector('.qn-canvas-inline .qn-canvas-label-embed svg')), {
    what: 'the chart inside the embed node',
  });
  await app.run(async () => new Promise((resolve) => setTimeout(resolve, 1500)));
  const boxes = await app.run(async () => {
    const rect = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return {
      node: rect(document.querySelector('.qn-canvas-inline [data-node-id="c"]')),
      canvas: rect(document.querySelector('.qn-canvas-inline')),
      dpr: window.devicePixelRatio,
    };
  });
  // Vega's bars are its default blue, drawn nowhere else on the page.
  const png = decodePng(await app.session.screenshot());
  const blue = (box) => {
    let count = 0;
    for (let y = box.top; y < box.bottom; y += 4) {
      for (let x = box.left; x < box.right; x += 4) {
        const [r, g, b] = png.at(Math.round(x * boxes.dpr), Math.round(y * boxes.dpr));
        if (Math.abs(r - 76) < 12 && Math.abs(g - 120) < 12 && Math.abs(b - 168) < 12) count++;
      }
    }
    return count;
  };
  const corner = {
    left: boxes.canvas.left,
    top: boxes.canvas.top,
    right: boxes.node.left - 1,
    bottom: boxes.node.top - 1,
  };
  assert.ok(blue(boxes.node) > 20, 'the bars are painted inside the node');
  assert.equal(blue(corner), 0, 'nothing of the chart is painted at the canvas corner');
});
