// A killed web process never takes the user's work: the page reloads with the unsaved text back
// in its tab, a second loss soon after shows a stop page, and the next start brings the text back
// into the tab, shown and marked unsaved.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { launchApp, programPids } from './app.mjs';
import { editingHelpers } from './editing.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-recovery-');
const doc = join(dirs.home, 'docs', 'Notes.md');
mkdirSync(join(dirs.home, 'docs'));
writeFileSync(doc, '# Notes\n\nOn disk.\n');
const unsaved = '# Notes\n\nWords typed just before the page died.\n';

let app;
after(async () => {
  await app?.close();
  rmSync(dirs.root, { recursive: true, force: true });
});

const until = (check, what, timeoutMs = 20_000) => pollUntil(check, { timeoutMs, what });
const { caretAtEnd } = editingHelpers(() => app);
const logText = () => readFileSync(join(app.appLocalData, 'logs', 'kova-md.log'), 'utf8');
const recoveryFolder = () => join(app.appLocalData, 'recovery');

function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {
      // ended while we looked
    }
  }
  return found;
}

/** The program's WebKitWebProcess: the page's process, killed as a crash would end it. */
function killWebProcess() {
  const [program] = programPids(app);
  assert.ok(program, 'the program runs');
  const web = childrenOf(program).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });
  assert.equal(web.length, 1, `web processes of ${program}: ${web}`);
  process.kill(web[0], 'SIGKILL');
  return web[0];
}

/** The tabs as the strip shows them: label and whether it marks unsaved changes. */
const tabs = () =>
  app.run(async () =>
    [...document.querySelectorAll('.kova-tab[data-tab-id]')].map((t) => ({
      name: t.querySelector('.kova-tab-label')?.textContent,
      dirty: Boolean(t.querySelector('.kova-tab-dirty')),
    })),
  );

/** Presses a chord on the page; the frame's key map listens on the window. */
const press = (key, modifiers = {}) =>
  app.run(async (key, modifiers) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
  }, key, modifiers);

const notesDirty = async () => (await tabs()).some((t) => t.name === 'Notes.md' && t.dirty);

const shownText = () =>
  app.run(async () => document.querySelector('.kova-doc-scroller')?.textContent ?? document.querySelector('.kova-source-editor .cm-content')?.textContent ?? '');

test('a killed web process reloads the page with the unsaved text back in its tab', async () => {
  app = await launchApp({ dirs, args: [doc] });
  await until(async () => (await tabs()).some((t) => t.name === 'Notes.md'), 'the document in its tab');
  // Typing in the source editor; nothing is saved.
  await press('e', { ctrlKey: true });
  await press('E', { ctrlKey: true, shiftKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-source-editor .cm-content'))), 'the source editor');
  await app.run(async (text) => {
    document.querySelector('.kova-source-editor .cm-content').focus();
    document.execCommand('selectAll');
    document.execCommand('insertText', false, text);
  }, unsaved);
  await until(notesDirty, 'the tab marked unsaved');
  await until(() => existsSync(recoveryFolder()) && readdirSync(recoveryFolder()).some((name) =>
    readFileSync(join(recoveryFolder(), name), 'utf8').includes('just before the page died')), 'the unsaved text kept on disk');

  const killedAt = Date.now();
  const killed = killWebProcess();
  // WebDriver's session ends with the web process; the reloaded page shows itself through the back
  // end: its restored tab hands the unsaved text over again.
  await until(() => readdirSync(recoveryFolder()).some((name) => {
    const file = join(recoveryFolder(), name);
    return statSync(file).mtimeMs > killedAt && readFileSync(file, 'utf8').includes('just before the page died');
  }), 'the reloaded page keeping the restored tab\'s text');
  assert.equal(readFileSync(doc, 'utf8'), '# Notes\n\nOn disk.\n');
  assert.match(logText(), /\[webview\]\[WARN\] the page's web process ended: it crashed; reloading the page/);
  assert.ok(!programPids(app).includes(killed));
});

test('a second loss within a minute shows a stop page instead of loading again', async () => {
  await new Promise((resolve) => setTimeout(resolve, 1000));
  killWebProcess();
  await until(() => /ended twice within a minute, so the window shows a stop page/.test(logText()), 'the stop page record');
  assert.equal(programPids(app).length, 1, 'the program still runs');
});

test('the next start brings the unsaved text back after the stop page', async () => {
  await app.close();
  app = await launchApp({ dirs });
  await until(notesDirty, 'the unsaved tab after the restart');
  await until(async () => (await shownText()).includes('Words typed just before the page died.'), 'the text shown');
});

test('saving the tab drops its kept text', async () => {
  await app.run(async () => document.querySelector('.kova-tab[title$="Notes.md"]').click());
  await press('s', { ctrlKey: true });
  await until(async () => !(await notesDirty()), 'the tab saved');
  await until(() => readdirSync(recoveryFolder()).length === 0, 'no kept text once saved');
  assert.equal(readFileSync(doc, 'utf8'), unsaved);
});

test('a program killed outright (SIGKILL) with unsaved typing offers it back at the next start', async () => {
  await press('e', { ctrlKey: true });
  await press('E', { ctrlKey: true, shiftKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-source-editor .cm-content'))), 'the source editor');
  await app.run(async () => document.querySelector('.kova-source-editor .cm-content').focus());
  await app.session.pressKeys([[Keys.Control, Keys.End]]);
  await app.session.typeText('Typed just before the kill.');
  await until(notesDirty, 'the tab marked unsaved');
  // Within a second or two of the typing, the text is on disk, for this user only.
  const kept = () =>
    existsSync(recoveryFolder()) &&
    readdirSync(recoveryFolder()).find((name) =>
      readFileSync(join(recoveryFolder(), name), 'utf8').includes('Typed just before the kill.'),
    );
  await until(kept, 'the unsaved typing kept on disk', 5_000);
  assert.equal(statSync(join(recoveryFolder(), kept())).mode & 0o777, 0o600);
  assert.equal(statSync(recoveryFolder()).mode & 0o777, 0o700);

  await killAndRestart('Typed just before the kill.');
  assert.equal(readFileSync(doc, 'utf8'), unsaved);
});

/** Ends the program at once, as a frozen one is ended, starts it again and waits for `typed` in its tab. */
async function killAndRestart(typed) {
  for (const pid of programPids(app)) process.kill(pid, 'SIGKILL');
  await until(() => programPids(app).length === 0 || null, 'the program gone');
  await app.close();
  app = await launchApp({ dirs });
  await until(notesDirty, 'the unsaved tab after the restart');
  await until(async () => (await shownText()).includes(typed), 'the typing shown');
}

test('typing into a block that was never left survives a SIGKILL too', async () => {
  // The restored tab from the test before, saved, then edited in place without leaving the block.
  await app.run(async () => document.querySelector('.kova-tab[title$="Notes.md"]').click());
  await press('s', { ctrlKey: true });
  await until(async () => !(await notesDirty()), 'the tab saved');
  await press('e', { ctrlKey: true });
  await until(() => app.run(async () => Boolean(document.querySelector('.markdown-body p.qn-editable'))), 'edit mode');
  await caretAtEnd(await app.run(async () => document.querySelector('.markdown-body p.qn-editable').textContent));
  await app.session.typeText(' Block typing, never left.');
  await until(
    () =>
      readdirSync(recoveryFolder()).some((name) =>
        readFileSync(join(recoveryFolder(), name), 'utf8').includes('Block typing, never left.'),
      ),
    'the block typing kept on disk',
    5_000,
  );
  await killAndRestart('Block typing, never left.');
});
