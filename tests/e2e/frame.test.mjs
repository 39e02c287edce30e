// The front end's frame in the real window: the launch document in a tab, a
// second launch into a second tab, edit-save-restart with the settings kept,
// the close guard when a save fails, and the outline following the reading.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { launchApp, programPath } from './app.mjs';
import { PATIENT_WAIT_MS, makeScratchDirs, pollUntil } from './webdriver.mjs';

// One set of folders for every launch here, so a restart sees the earlier run's store.
const dirs = makeScratchDirs('kova-frame-');
const { root } = dirs;
const docs = join(dirs.home, 'docs');
mkdirSync(docs);

let app;
after(async () => {
  await app?.close();
  rmSync(root, { recursive: true, force: true });
});

/** The tabs as the tab strip shows them, and the shown document text. */
const view = () =>
  app.run(async () => ({
    tabs: [...document.querySelectorAll('.kova-tab[data-tab-id] .kova-tab-label')].map((t) => t.textContent),
    main: document.querySelector('.kova-tab.is-main .kova-tab-label')?.textContent ?? null,
    text: document.querySelector('.kova-doc-scroller')?.textContent ?? null,
  }));

/** Presses a chord on the page; the frame's key map listens on the window. */
const press = (key, modifiers = {}) =>
  app.run(async (key, modifiers) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
  }, key, modifiers);

const until = (check, what) => pollUntil(check, { timeoutMs: 8000, what });

const first = join(docs, 'First.md');
const second = join(docs, 'Second.md');
writeFileSync(first, '# First\n\nHello from the launch document.\n');
writeFileSync(second, '# Second\n\nHanded over by a second launch.\n');

test('the launch document opens in its tab', async () => {
  app = await launchApp({ dirs, args: [first] });
  await until(async () => (await view()).main === 'First.md', 'the launch document in the main tab');
  const shown = await view();
  assert.ok(shown.text.includes('Hello from the launch document.'), shown.text);
  // a first run opens the welcome document too; the launch document stays in front
  assert.deepEqual(shown.tabs.sort(), ['First.md', 'Welcome']);
});

test('a second launch with another file opens a second tab', async () => {
  const run = spawnSync(programPath(), [second], { env: app.env, timeout: PATIENT_WAIT_MS });
  assert.equal(run.status, 0, `second launch exited ${run.status}: ${run.stderr}`);
  await until(async () => (await view()).main === 'Second.md', 'the handed-over document in front');
  assert.ok((await view()).tabs.includes('First.md'));
});

test('edit, save, and reopen after a restart with theme, font size and window size kept', async () => {
  await app.run(async () => document.querySelector('.kova-tab[title$="First.md"]').click());
  await until(async () => (await view()).main === 'First.md', 'the first tab in front');
  await press('e', { ctrlKey: true });
  await press('E', { ctrlKey: true, shiftKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-source-editor .cm-content'))), 'the source editor');
  await app.run(async () => {
    document.querySelector('.kova-source-editor .cm-content').focus();
    document.execCommand('selectAll');
    document.execCommand('insertText', false, '# First\n\nEdited in the window.\n');
  });
  await press('s', { ctrlKey: true });
  await until(async () => readFileSync(first, 'utf8') === '# First\n\nEdited in the window.\n', 'the edit on disk');

  await press('T', { ctrlKey: true, shiftKey: true });
  await press('=', { ctrlKey: true });
  await app.run(async () =>
    window.webkit.messageHandlers.kova.postMessage({
      cmd: 'plugin:window|set_size',
      args: { value: { type: 'Logical', width: 1200, height: 760 } },
    }),
  );
  const storeFile = join(dirs.dataHome, 'ai.kova.md', 'store.json');
  const stored = () => {
    try {
      return JSON.parse(readFileSync(storeFile, 'utf8'));
    } catch {
      return {};
    }
  };
  await until(async () => {
    const s = stored();
    return s.theme?.value === 'dark' && s.fontSize?.value === 18 && s.windowSize?.value?.width === 1200;
  }, 'theme, font size and window size in store.json');

  await app.close();
  app = await launchApp({ dirs, args: [first] });
  await until(async () => (await view()).text?.includes('Edited in the window.'), 'the saved text after the restart');
  const after = await app.run(async () => {
    const size = await window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:window|inner_size', args: {} });
    const scale = await window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:window|scale_factor', args: {} });
    return {
      theme: document.documentElement.dataset.theme,
      fontSize: document.documentElement.style.getPropertyValue('--base-font-size'),
      width: size.width / scale,
      height: size.height / scale,
    };
  });
  assert.deepEqual(after, { theme: 'dark', fontSize: '18px', width: 1200, height: 760 });
});

test('closing the window when a save fails asks before losing the changes', async () => {
  const doomed = join(dirs.home, 'doomed');
  mkdirSync(doomed);
  const file = join(doomed, 'Draft.md');
  writeFileSync(file, '# Draft\n');
  const run = spawnSync(programPath(), [file], { env: app.env, timeout: PATIENT_WAIT_MS });
  assert.equal(run.status, 0, `second launch exited ${run.status}: ${run.stderr}`);
  await until(async () => (await view()).main === 'Draft.md', 'the draft in front');
  await press('e', { ctrlKey: true });
  await press('E', { ctrlKey: true, shiftKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-source-editor .cm-content'))), 'the source editor');
  await app.run(async () => {
    document.querySelector('.kova-source-editor .cm-content').focus();
    document.execCommand('selectAll');
    document.execCommand('insertText', false, '# Draft\n\nUnsaved words.\n');
  });
  // the folder goes away, so the save on close cannot write
  rmSync(doomed, { recursive: true, force: true });
  await app.run(async () => window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:window|close', args: {} }));
  const dialogTitle = () => app.run(async () => document.querySelector('.kova-confirm-title')?.textContent ?? null);
  // the failed save shows its alert first; the close question replaces it
  await until(async () => (await dialogTitle()) === 'Unsaved Changes', 'the close question');
  const dialog = await app.run(async () => ({
    message: document.querySelector('.kova-confirm-message').textContent,
    buttons: [...document.querySelectorAll('.kova-confirm-buttons button')].map((b) => b.textContent),
  }));
  assert.equal(dialog.message, 'Some changes could not be auto-saved and will be lost if you close now.');
  assert.deepEqual(dialog.buttons, ['Keep Editing', 'Close Anyway']);
  await app.run(async () => {
    [...document.querySelectorAll('.kova-confirm-buttons button')].find((b) => b.textContent === 'Keep Editing').click();
  });
  await until(async () => (await dialogTitle()) === null, 'the question to go');
  const still = await app.run(async () => ({
    visible: document.visibilityState,
    dirty: Boolean(document.querySelector('.kova-tab.is-main .kova-tab-dirty')),
  }));
  assert.deepEqual(still, { visible: 'visible', dirty: true });
});

test('the outline marks the heading being read as the document scrolls', async () => {
  await app?.close();
  const parts = ['# Outline test', ''];
  for (let i = 1; i <= 40; i++) parts.push(`## Part ${i}`, '', ...Array.from({ length: 14 }, (_, k) => `Line ${k} of part ${i}.\n`));
  const file = join(docs, 'outline.md');
  writeFileSync(file, parts.join('\n'));
  app = await launchApp({ dirs, args: [file] });
  const current = () => app.run(async () => document.querySelector('.kova-outline-row.is-current')?.textContent ?? null);
  await until(() => app.run(async () => document.querySelectorAll('.kova-outline-row').length === 41 || null), 'the outline');
  await until(async () => (await current()) === 'Outline test', 'the first heading marked');
  // A long document goes onto the page in batches after its outline is known.
  await until(
    () => app.run(async () => [...document.querySelectorAll('.kova-doc-scroller h2')].some((h) => h.textContent === 'Part 40') || null),
    'the whole document on the page',
  );
  const scrollTo = (where) =>
    app.run(async (where) => {
      const scroller = document.querySelector('.kova-doc-scroller');
      if (where === 'end') scroller.scrollTop = scroller.scrollHeight;
      else [...scroller.querySelectorAll('h2')].find((h) => h.textContent === where).scrollIntoView({ block: 'start' });
    }, where);
  await scrollTo('Part 20');
  await until(async () => (await current()) === 'Part 20', 'the heading at the top marked');
  await scrollTo('end');
  await until(async () => (await current()) === 'Part 40', 'the last heading marked at the end');
  await scrollTo('Part 3');
  await until(async () => (await current()) === 'Part 3', 'an earlier heading marked again');
});
