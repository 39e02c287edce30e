// The workbench in the real window: quick open and the command palette, a
// setting changed in the settings dialog that applies at once and survives a
// restart, code blocks on a dark background in the dark theme, a new draft's tab
// asking before it throws typed text away, and the drawn close control closing a
// clean workspace.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { launchApp, programPath, programPids } from './app.mjs';
import { decodePng, luminance } from './png.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-workbench-');
const docs = join(dirs.home, 'docs');
mkdirSync(docs);
const first = join(docs, 'First.md');
const second = join(docs, 'Quarterly Plan.md');
writeFileSync(first, '# First\n\nSome words here.\n\n```js\nconst answer = 42;\nconsole.log(answer);\n```\n');
writeFileSync(second, '# Plan\n\nThe plan.\n');

let app;
after(async () => {
  await app?.close();
  rmSync(dirs.root, { recursive: true, force: true });
});

const until = (check, what) => pollUntil(check, { timeoutMs: 8000, what });

const press = (key, modifiers = {}) =>
  app.run(async (key, modifiers) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
  }, key, modifiers);

/** Types into the palette's input as a user would, then presses a key there. */
const typeInPalette = (text, key) =>
  app.run(async (text, key) => {
    const input = document.querySelector('.kova-palette-input');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    if (key) input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, text, key);

const mainTab = () => app.run(async () => document.querySelector('.kova-tab.is-main .kova-tab-label')?.textContent ?? null);
const paletteOpen = () => app.run(async () => Boolean(document.querySelector('.kova-palette')));

test('quick open finds a recent file and opens it', async () => {
  app = await launchApp({ dirs, args: [first] });
  await until(async () => (await mainTab()) === 'First.md', 'the launch document');
  // a second launch opens the plan; closing its tab leaves it among the recent files
  const run = spawnSync(programPath(), [second], { env: app.env, timeout: 10_000 });
  assert.equal(run.status, 0, `second launch exited ${run.status}: ${run.stderr}`);
  await until(async () => (await mainTab()) === 'Quarterly Plan.md', 'the plan in front');
  await app.run(async () => document.querySelector('.kova-tab.is-main .kova-tab-close').click());
  await until(async () => (await mainTab()) !== 'Quarterly Plan.md', 'the plan closed');
  await press('p', { ctrlKey: true });
  await until(paletteOpen, 'the quick-open overlay');
  const empty = await app.run(async () => ({
    placeholder: document.querySelector('.kova-palette-input').placeholder,
    headers: [...document.querySelectorAll('.kova-palette-header')].map((h) => h.textContent),
  }));
  assert.equal(empty.placeholder, 'Search files by name…  (› for commands)');
  assert.deepEqual(empty.headers, ['Open Editors', 'Recent Files']);
  await typeInPalette('qplan', 'Enter');
  await until(async () => (await mainTab()) === 'Quarterly Plan.md', 'the chosen file in front');
  assert.equal(await paletteOpen(), false);
});

test('the command palette runs a command by its title', async () => {
  const theme = () => app.run(async () => document.documentElement.dataset.theme);
  const before = await theme();
  await press('P', { ctrlKey: true, shiftKey: true });
  await until(paletteOpen, 'the command palette');
  assert.equal(await app.run(async () => document.querySelector('.kova-palette-input').value), '>');
  await typeInPalette('>toggle theme', 'Enter');
  await until(async () => (await theme()) !== before, 'the theme to change');
  assert.equal(await paletteOpen(), false);
  if ((await theme()) === 'dark') {
    await press('P', { ctrlKey: true, shiftKey: true });
    await until(paletteOpen, 'the command palette again');
    await typeInPalette('>toggle theme', 'Enter');
    await until(async () => (await theme()) === before, 'the theme back');
  }
});

test('a setting changed in the dialog applies at once and survives a restart', async () => {
  const statusText = () => app.run(async () => document.querySelector('.kova-statusbar')?.textContent ?? '');
  await app.run(async () => document.querySelector('.kova-tab[title$="First.md"]').click());
  await until(async () => (await mainTab()) === 'First.md', 'the first document in front');
  assert.ok(!(await statusText()).includes('tokens'));
  await press(',', { ctrlKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('[aria-label="Show token count"]'))), 'the General page');
  await app.run(async () => document.querySelector('[aria-label="Show token count"]').click());
  await until(async () => /~\d+ tokens/.test(await statusText()), 'the token count in the status bar');
  assert.equal(
    await app.run(async () => document.querySelector('[aria-label="Show token count"]').getAttribute('aria-checked')),
    'true',
  );
  await app.run(async () => document.querySelector('[aria-label="Close settings"]').click());
  // The settings hook writes store.json a moment later; the program ends once it has.
  const storeFile = join(dirs.dataHome, 'ai.kova.md', 'store.json');
  await until(async () => {
    try {
      return JSON.parse(readFileSync(storeFile, 'utf8')).showTokenCount?.value === true;
    } catch {
      return false;
    }
  }, 'the token count setting in store.json');
  await app.close();

  app = await launchApp({ dirs, args: [first] });
  await until(async () => (await mainTab()) === 'First.md', 'the document after the restart');
  await until(async () => /~\d+ tokens/.test(await statusText()), 'the token count after the restart');
  await press(',', { ctrlKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('[aria-label="Show token count"]'))), 'the General page');
  assert.equal(
    await app.run(async () => document.querySelector('[aria-label="Show token count"]').getAttribute('aria-checked')),
    'true',
  );
  await app.run(async () => document.querySelector('[aria-label="Close settings"]').click());
});

test('code blocks are drawn on a dark background in the dark theme', async () => {
  await press(',', { ctrlKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-settings-nav-item'))), 'the settings');
  await app.run(async () => {
    [...document.querySelectorAll('.kova-settings-nav-item')].find((b) => b.textContent === 'Appearance').click();
  });
  await until(() => app.run(async () => Boolean([...document.querySelectorAll('.kova-segment')].find((b) => b.textContent === 'Dark'))), 'the theme choice');
  await app.run(async () => [...document.querySelectorAll('.kova-segment')].find((b) => b.textContent === 'Dark').click());
  await until(async () => (await app.run(async () => document.documentElement.dataset.theme)) === 'dark', 'the dark theme');
  await app.run(async () => document.querySelector('[aria-label="Close settings"]').click());
  await new Promise((resolve) => setTimeout(resolve, 300));
  const box = await app.run(async () => {
    const pre = document.querySelector('.kova-doc-scroller pre');
    const r = pre.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height, dpr: window.devicePixelRatio };
  });
  // a spot inside the block right of its text, and the page beside the block
  const spots = async () => {
    const png = decodePng(await app.session.screenshot());
    return {
      block: png.at((box.x + box.width - 12) * box.dpr, (box.y + 6) * box.dpr),
      page: png.at((box.x + box.width + 40) * box.dpr, (box.y + box.height / 2) * box.dpr),
    };
  };
  // the window repaints a frame or two after the theme changes
  let seen;
  await pollUntil(
    async () => {
      seen = await spots();
      return luminance(seen.page) < 0.05;
    },
    { timeoutMs: 5000, what: 'the dark page in the screenshot' },
  );
  assert.ok(luminance(seen.block) < 0.1, `code block background ${seen.block} is not dark`);
  assert.notDeepEqual(seen.block, seen.page, 'the code block has a background of its own');
});

test("a new draft's close button asks before throwing away what was just typed into its source", async () => {
  await app.execute('kova.core.newFile');
  // This profile has no notes folder yet: the first new document asks for one, which is skipped.
  await until(
    () => app.run(async () => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Skip for now') || null),
    'the question for a notes folder',
  );
  await app.run(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Skip for now').click());
  await until(() => app.run(async () => Boolean(document.querySelector('.markdown-body .qn-editable'))), 'the draft in edit mode');
  await app.execute('kova.core.toggleSourceMode');
  await until(() => app.run(async () => Boolean(document.querySelector('.cm-editor .cm-content'))), 'the source editor');
  await app.run(async () => document.querySelector('.cm-content').focus());
  const close = await app.run(async () => {
    const r = document.querySelector('.kova-tab.is-main .kova-tab-close').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  });
  // A rule line first leaves the draft's title as it was while the text grows below it; the
  // button is pressed before the typing has been rendered.
  await app.session.pressKeys([...'***', Keys.Enter, ...'Call the bank']);
  await app.session.clickAt(close.x, close.y);
  const question = () => app.run(async () => document.querySelector('.kova-confirm-card')?.textContent ?? null);
  await until(async () => (await question())?.includes('Unsaved Changes') || null, 'the question before closing');
  const answer = (label) =>
    app.run(async (label) => [...document.querySelectorAll('.kova-confirm-card button')].find((b) => b.textContent === label).click(), label);
  await answer('Keep Editing');
  await until(async () => (await question()) === null, 'the question gone');
  assert.equal(await app.run(async () => document.querySelector('.cm-content').textContent), '***Call the bank');
  // Thrown away on purpose, so that the workspace is clean for the next test.
  await app.run(async () => document.querySelector('.kova-tab.is-main .kova-tab-close').click());
  await until(async () => (await question())?.includes('Unsaved Changes') || null, 'the question again');
  await answer('Discard & Close');
  await until(async () => !(await app.run(async () => Boolean(document.querySelector('.cm-editor')))), 'the draft closed');
});

test('the drawn close control closes a clean workspace', async () => {
  assert.ok(programPids(app).length > 0);
  // clicked after the script has answered, so the window going away cannot cut the answer off
  await app.run(async () => {
    const close = document.querySelector('.kova-window-btn[aria-label="Close"]');
    if (!close) throw new Error('no drawn close control');
    setTimeout(() => close.click(), 100);
  });
  await pollUntil(async () => programPids(app).length === 0, { timeoutMs: 20_000, what: 'the program to exit' });
});
