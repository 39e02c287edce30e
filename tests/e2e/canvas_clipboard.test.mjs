// The canvas clipboard and find box in the real window: a PNG put on the
// system clipboard is pasted with Ctrl+V into the canvas editor and saved in
// the file as an image node; Ctrl+F finds a node by its text and centres it.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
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
  'node b at 900,600 color 5 "Needle in the corner"',
  'edge a -> b',
  '```',
  '',
].join('\n');

let app;
let file;
let close;
before(async () => {
  ({ app, file, close } = await launchWithDocument('kova-canvas-clip-', 'board.md', canvasDocument));
});
after(() => close?.());

const shot = (name) => saveShot(app, name);

async function openEditor() {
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
  await waitForCanvasFit(app);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const inEditor = (selector) => `.kova-canvas-tab ${selector}`;

async function clickNode(id) {
  const at = await app.run(async (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return { x: r.left + 20, y: r.top + 20 };
  }, inEditor(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`));
  await app.session.clickAt(at.x, at.y);
}

test('a PNG on the system clipboard is pasted with Ctrl+V as an image node that the saved file keeps', async () => {
  await openEditor();
  // Pages may write the clipboard only while handling the user's input, so a key press
  // through the window puts a small PNG on the desktop's clipboard.
  await app.run(async () => {
    const bitmap = document.createElement('canvas');
    bitmap.width = 40;
    bitmap.height = 30;
    const g = bitmap.getContext('2d');
    g.fillStyle = '#d03030';
    g.fillRect(0, 0, 40, 30);
    const blob = await new Promise((resolve) => bitmap.toBlob(resolve, 'image/png'));
    window.__clipboardWrite = 'pending';
    const put = (event) => {
      if (event.key !== 'F2') return;
      window.removeEventListener('keydown', put, true);
      navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]).then(
        () => (window.__clipboardWrite = 'ok'),
        (error) => (window.__clipboardWrite = String(error)),
      );
    };
    window.addEventListener('keydown', put, true);
  });
  await app.session.pressKeys(['\uE032']);
  assert.equal(
    await pollUntil(() => app.run(async () => (window.__clipboardWrite === 'pending' ? null : window.__clipboardWrite)), {
      what: 'the clipboard write',
    }),
    'ok',
  );

  await clickNode('a');
  await app.session.pressKeys([[Keys.Control, 'v']]);
  const pasted = await pollUntil(
    () =>
      app.run(async (selector) => {
        const group = document.querySelector(selector);
        return group ? { id: group.getAttribute('data-node-id'), src: group.querySelector('img')?.src.slice(0, 22) } : null;
      }, inEditor('.qn-canvas-node[data-node-id="n1"]')),
    { what: 'the pasted image node' },
  );
  assert.deepEqual(pasted, { id: 'n1', src: 'data:image/png;base64,' });
  await shot('canvas-paste-image-light');

  const line = await saveUntil(
    app,
    () => readFileSync(file, 'utf8').split('\n').find((l) => l.startsWith('node n1 ')) ?? null,
    'the saved image node',
  );
  assert.match(line, /^node n1 at -?\d+,-?\d+ size 40x30 type image "data:image\/png;base64,[A-Za-z0-9+/=]+"$/);
  assert.ok(readFileSync(file, 'utf8').includes('node a at 0,0 "Alpha"'));
});

test('Ctrl+F finds a node by its text and centres it, in both themes; presentation steps through the nodes', async () => {
  // A click on a node that is still selected from the last test edits its label instead: a
  // click on the empty corner below it clears the selection first.
  const corner = await app.run(async (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return { x: r.left + 10, y: r.bottom - 10 };
  }, inEditor('.qn-canvas-svg'));
  await app.session.clickAt(corner.x, corner.y);
  await pollUntil(() => app.run(async (tab) => !document.querySelector(`${tab} .qn-canvas-editing`), '.kova-canvas-tab'), {
    what: 'no label being edited',
  });
  await clickNode('a');
  await app.session.pressKeys([[Keys.Control, 'f']]);
  await pollUntil(
    () => app.run(async (selector) => document.activeElement === document.querySelector(selector), inEditor('.qn-canvas-search-input')),
    { what: 'the find box to take the focus' },
  );
  await app.session.typeText('NEEDLE');
  const found = await pollUntil(
    () =>
      app.run(async (tab) => {
        const current = document.querySelector(`${tab} .qn-canvas-search-current`);
        if (!current) return null;
        const svg = document.querySelector(`${tab} .qn-canvas-svg`).getBoundingClientRect();
        const node = current.querySelector('.qn-canvas-node-rect').getBoundingClientRect();
        return {
          id: current.getAttribute('data-node-id'),
          count: document.querySelector(`${tab} .qn-canvas-search-count`).textContent,
          offCentre: Math.round(Math.hypot(node.left + node.width / 2 - (svg.left + svg.width / 2), node.top + node.height / 2 - (svg.top + svg.height / 2))),
        };
      }, '.kova-canvas-tab'),
    { what: 'the search hit' },
  );
  assert.equal(found.id, 'b');
  assert.equal(found.count, '1/1');
  assert.ok(found.offCentre <= 2, `the hit is ${found.offCentre} px off the view's centre`);
  await shot('canvas-search-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), { what: 'the dark theme' });
  await shot('canvas-search-dark');

  await app.session.pressKeys([Keys.Escape]);
  await app.run(async (selector) => document.querySelector(selector).click(), inEditor('button[title="Present (step through frames, else nodes)"]'));
  await pause(500);
  const step = await app.run(async (tab) => ({
    presenting: document.querySelector(`${tab} .qn-canvas`).classList.contains('qn-canvas-presenting'),
    count: document.querySelector(`${tab} .qn-canvas-present-count`).textContent,
  }), '.kova-canvas-tab');
  assert.deepEqual(step, { presenting: true, count: '1 / 3' });
  await shot('canvas-present-dark');
  await app.session.pressKeys([' ']);
  assert.equal(await app.run(async (selector) => document.querySelector(selector).textContent, inEditor('.qn-canvas-present-count')), '2 / 3');
  await app.session.pressKeys([Keys.Escape]);
  assert.equal(await app.run(async (selector) => document.querySelector(selector).classList.contains('qn-canvas-presenting'), inEditor('.qn-canvas')), false);
});

test('image files dropped on the window from the file manager become image nodes of the open canvas', async () => {
  if (!(await app.run(async (selector) => !!document.querySelector(selector), inEditor('.qn-canvas-editable')))) await openEditor();
  const folder = dirname(file);
  const picture = (colour) =>
    app.run(async (colour) => {
      const bitmap = document.createElement('canvas');
      bitmap.width = 160;
      bitmap.height = 100;
      const g = bitmap.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, 160, 100);
      return bitmap.toDataURL('image/png').split(',')[1];
    }, colour);
  const paths = ['one.png', 'two.PNG', 'notes.txt'].map((name) => join(folder, name));
  writeFileSync(paths[0], Buffer.from(await picture('#d03030'), 'base64'));
  writeFileSync(paths[1], Buffer.from(await picture('#3070d0'), 'base64'));
  writeFileSync(paths[2], 'not an image');
  const images = () =>
    app.run(async (selector) => document.querySelectorAll(selector).length, inEditor('.qn-canvas-node[data-type="image"] img'));
  const before = await images();
  // What the window sends when files from the file manager are dropped on it.
  await app.run(async (paths) => window.__kovaBridge.deliver('window:file-drop', { paths, position: { x: 800, y: 500 } }), paths);
  await pollUntil(async () => ((await images()) === before + 2 ? true : null), { what: 'the two dropped images on the canvas' });
  await pause(500);
  assert.equal(await images(), before + 2);
  await app.run(async (selector) => document.querySelector(selector).click(), inEditor('button[title="Fit to view"]'));
  await pause(800);
  const theme = () => app.run(async () => (document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light'));
  const first = await theme();
  await shot(`canvas-drop-images-${first}`);
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await pollUntil(async () => ((await theme()) !== first ? true : null), { what: 'the other theme' });
  await shot(`canvas-drop-images-${await theme()}`);
});
