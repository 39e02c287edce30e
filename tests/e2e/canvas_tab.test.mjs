// The canvas tab in the real window: a new canvas is edited with the pointer,
// undone with Ctrl+Z, and its first Ctrl+S puts it in the library folder's
// "Canvas" folder. A web tab's page runs sandboxed and cannot reach the
// app page or the command channel.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { saveShot, waitForCanvasFit } from './canvasView.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

let app;
let exported;
before(async () => {
  // The window shell's save dialog answers with this file, as a person choosing it would.
  const dirs = makeScratchDirs();
  exported = join(dirs.home, 'export.svg');
  app = await launchApp({ dirs, env: { KOVA_TEST_DIALOG_ANSWER: exported } });
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
});

const shot = (name) => saveShot(app, name);

const NODE = '.kova-canvas-tab .qn-canvas-node[data-node-id="n1"]';
const nodeTransform = () => app.run(async (sel) => document.querySelector(sel)?.getAttribute('transform') ?? null, NODE);
const button = (title) =>
  app.run(async (title) => {
    const b = document.querySelector(`.kova-canvas-header button[title="${title}"]`);
    return b ? { disabled: b.disabled } : null;
  }, title);

async function dragNode(dx, dy) {
  const { driver, id } = app.session;
  const found = await driver.request('POST', `/session/${id}/element`, {
    using: 'css selector',
    value: `${NODE} .qn-canvas-node-rect`,
  });
  await app.session.pointerActions([
    { type: 'pointerMove', origin: found, x: 0, y: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: dx / 2, y: dy / 2, duration: 100 },
    { type: 'pointerMove', origin: 'pointer', x: dx / 2, y: dy / 2, duration: 100 },
    { type: 'pointerUp', button: 0 },
  ]);
}

test('a new canvas is edited, undone in the window, and first saved into the library folder under Canvas/', async () => {
  await app.execute('kova.core.newCanvas');
  await pollUntil(() => app.run(async (sel) => !!document.querySelector(sel), NODE), { what: 'the new canvas' });
  await waitForCanvasFit(app);
  const opened = await app.run(async () => ({
    name: document.querySelector('.kova-canvas-name')?.value,
    text: document.querySelector('.kova-canvas-tab .qn-canvas-node')?.textContent,
    hints: document.querySelector('.kova-canvas-footer')?.textContent,
    load: typeof window.__kovaCanvasLoad,
    model: window.__kovaCanvasModel?.nodes?.length,
  }));
  assert.equal(opened.name, 'Untitled canvas');
  assert.match(opened.text, /Main idea/);
  assert.match(opened.hints, /Right-click: add node/);
  assert.deepEqual([opened.load, opened.model], ['function', 1]);
  assert.deepEqual(await button('Save (Ctrl+S)'), { disabled: false }, 'a canvas without a file needs saving');
  assert.deepEqual(await button('Undo (Ctrl+Z)'), { disabled: true });
  await shot('canvas-tab-new');

  const start = await nodeTransform();
  await dragNode(120, 80);
  const moved = await nodeTransform();
  assert.notEqual(moved, start, 'the node did not move under the pointer');
  // The view reports the change 400 ms after it; then it is one undo step.
  await pollUntil(async () => (await button('Undo (Ctrl+Z)'))?.disabled === false, { what: 'an undo step' });

  await app.session.pressKeys([[Keys.Control, 'z']]);
  await pollUntil(async () => (await nodeTransform()) === start, { what: 'the undone node back at its place' });
  assert.deepEqual(await button('Redo (Ctrl+Shift+Z)'), { disabled: false });
  assert.deepEqual(await button('Undo (Ctrl+Z)'), { disabled: true });

  await app.session.pressKeys([[Keys.Control, 's']]);
  const notice = await pollUntil(
    () => app.run(async () => document.querySelector('.kova-canvas-saved')?.textContent ?? null),
    { what: 'the saved notice' },
  );
  assert.equal(notice, 'Saved to Kova Notes/Canvas/Untitled canvas.md');
  const candidates = [join(app.dirs.home, 'Documents'), app.dirs.home].map((base) =>
    join(base, 'Kova Notes', 'Canvas', 'Untitled canvas.md'),
  );
  const file = await pollUntil(async () => candidates.find((p) => existsSync(p)) ?? null, { what: 'the canvas file' });
  const text = readFileSync(file, 'utf8');
  assert.ok(text.startsWith('---\nlayout: canvas\n---\n\n```canvas\n'), text);
  assert.match(text, /^node n1 at 0,0 .*"Main idea"$/m, text);
  assert.deepEqual(await button('Saved'), { disabled: true });
  assert.equal(await app.run(async () => document.querySelector('.kova-canvas-name')?.value), 'Untitled canvas');
  await shot('canvas-tab-saved-light');

  // Exports go through the save dialog and are written there.
  await app.run(async () => document.querySelector('.kova-canvas-header button[title="Export SVG"]').click());
  const svg = await pollUntil(async () => (existsSync(exported) ? readFileSync(exported, 'utf8') : null), {
    what: 'the exported SVG',
  });
  assert.match(svg, /^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.ok(svg.includes('Main idea'));
  await app.execute('kova.core.toggleTheme');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await app.run(async () => document.querySelector('.kova-canvas-header button[title="Keyboard shortcuts"]').click());
  await shot('canvas-tab-shortcuts-dark');
  await app.run(async () => document.querySelector('.kova-canvas-shortcuts button[title="Close"]').click());
  await app.execute('kova.core.toggleTheme');
});

test('a web tab shows its page sandboxed, with no way to the app page or the command channel', async () => {
  await app.execute('kova.zeph.open3d');
  const frame = await pollUntil(
    () =>
      app.run(async () => {
        const f = document.querySelector('iframe.kova-web-tab');
        return f ? { sandbox: f.getAttribute('sandbox'), title: f.title, src: f.getAttribute('src') } : null;
      }),
    { what: 'the web tab', timeoutMs: 20_000 },
  );
  assert.equal(frame.sandbox, 'allow-scripts');
  assert.match(frame.src, /^asset:\/\/localhost\/.+\?rev=\d+$/);
  assert.equal(decodeURIComponent(frame.src.slice('asset://localhost/'.length).replace(/\?rev=\d+$/, '')), frame.title);

  // Step into the frame the way a page script there would run.
  const { driver, id } = app.session;
  const element = await driver.request('POST', `/session/${id}/element`, {
    using: 'css selector',
    value: 'iframe.kova-web-tab',
  });
  await driver.request('POST', `/session/${id}/frame`, { id: element });
  try {
    const probe = await app.run(async () => {
      const attempt = (fn) => {
        try {
          return fn() ? 'reached' : 'absent';
        } catch {
          return 'blocked';
        }
      };
      return {
        own: attempt(() => window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kova),
        parentDocument: attempt(() => window.parent.document.body),
        parentChannel: attempt(() => window.parent.webkit.messageHandlers.kova),
        top: window.top !== window,
      };
    });
    assert.deepEqual(probe, { own: 'absent', parentDocument: 'blocked', parentChannel: 'blocked', top: true });
  } finally {
    await driver.request('POST', `/session/${id}/frame/parent`, {});
  }
  await shot('web-tab');
});

test('the autosave of a saved canvas keeps a node added from outside as a conflicted copy and says so', async () => {
  const SHOWN = '.kova-kept-view:not([hidden]) .kova-canvas-tab';
  const node = `${SHOWN} .qn-canvas-node[data-node-id="n1"]`;
  await app.execute('kova.core.newCanvas');
  await pollUntil(() => app.run(async (sel) => !!document.querySelector(sel), node), { what: 'a second new canvas' });
  await waitForCanvasFit(app);
  await app.session.pressKeys([[Keys.Control, 's']]);
  const path = await pollUntil(
    () =>
      app.run(async () => {
        const title = document.querySelector('.kova-tab.is-main')?.getAttribute('title') ?? '';
        return title.endsWith('.md') ? title : null;
      }),
    { what: 'the canvas file' },
  );
  const drag = async (dx) => {
    const { driver, id } = app.session;
    const found = await driver.request('POST', `/session/${id}/element`, {
      using: 'css selector',
      value: `${node} .qn-canvas-node-rect`,
    });
    await app.session.pointerActions([
      { type: 'pointerMove', origin: found, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'pointer', x: dx, y: 0, duration: 150 },
      { type: 'pointerUp', button: 0 },
    ]);
  };
  await drag(100);
  const mine = await pollUntil(
    async () => {
      const text = readFileSync(path, 'utf8');
      return /^node n1 at 0,0 /m.test(text) ? null : text;
    },
    { what: 'the autosave of the moved node' },
  );
  // Another program adds a node to the file.
  const theirs = mine.replace(/\n```\n$/, '\nnode outside at 400,400 "From outside"\n```\n');
  assert.notEqual(theirs, mine);
  writeFileSync(path, theirs);
  await drag(100);
  const copy = path.replace(/\.md$/, ' (conflicted copy).md');
  await pollUntil(async () => (existsSync(copy) && readFileSync(copy, 'utf8') === theirs) || null, {
    what: 'the outside version kept beside the canvas',
  });
  await pollUntil(async () => (readFileSync(path, 'utf8') !== theirs ? true : null), { what: 'the canvas written' });
  const shown = await pollUntil(
    () =>
      app.run(async () =>
        document.querySelector('.kova-confirm-title')?.textContent === 'Changed on disk'
          ? document.querySelector('.kova-confirm-card').textContent
          : null,
      ),
    { what: 'the notice in the window' },
  );
  assert.match(shown, /Both versions are kept/);
  await shot('canvas-tab-outside-change-kept');
  await app.run(async () =>
    [...document.querySelectorAll('.kova-confirm-card button')].find((b) => b.textContent === 'OK')?.click(),
  );
});
