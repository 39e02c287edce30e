// The library from a user's first start: the first-run dialog charts the default
// folder, the choice is stored, and a document renamed on disk outside the program
// is followed by the library with its tags kept. Screenshots of the dialog in both
// themes go to KOVA_E2E_SHOTS when that names a folder.

import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

const until = (check, what, timeoutMs = 10_000) => pollUntil(check, { timeoutMs, what });

const engine = async (cmd, args = {}) => {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd} failed: ${reply.message}`);
  return JSON.parse(reply.value);
};

const dialog = () =>
  app.run(async () => {
    const root = document.querySelector('[data-testid="zeph-onboarding"]');
    if (!root) return null;
    const card = root.querySelector('[role="dialog"]').getBoundingClientRect();
    return {
      heading: root.querySelector('h2')?.textContent,
      buttons: [...root.querySelectorAll('button')].map((b) => b.textContent),
      defaultLine: [...root.querySelectorAll('div[title]')].map((d) => d.title)[0] ?? null,
      cardWidth: Math.round(card.width),
      backdrop: getComputedStyle(root).backgroundColor,
    };
  });

const press = (key, modifiers = {}) =>
  app.run(async (key, modifiers) => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
  }, key, modifiers);

/** Records the page's own command calls (name, force flag, roots, answered) in window.__e2eCommands. */
const watchCommands = () =>
  app.run(async () => {
    window.__e2eCommands = [];
    const calls = new Map();
    // The page's bridge hands each call to the channel and takes its reply as events on the
    // document ("<id>\n<message JSON>" out, "<id>\n<kind>\n<payload>" back); the test listens in.
    document.addEventListener('kova-channel-call', (event) => {
      const detail = String(event.detail);
      const at = detail.indexOf('\n');
      let message = {};
      try {
        message = JSON.parse(detail.slice(at + 1)) ?? {};
      } catch {}
      const seen = { cmd: message.cmd, force: message.args?.force, roots: message.args?.roots, answered: false };
      calls.set(detail.slice(0, at), seen);
      window.__e2eCommands.push(seen);
    });
    document.addEventListener('kova-channel-reply', (event) => {
      const detail = String(event.detail);
      const seen = calls.get(detail.slice(0, detail.indexOf('\n')));
      if (seen) seen.answered = true;
    });
  });

async function shoot(name) {
  const folder = process.env.KOVA_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), await app.session.screenshot());
}

const storeFile = () => join(app.appLocalData, 'store.json');
const stored = () => {
  try {
    return JSON.parse(readFileSync(storeFile(), 'utf8'));
  } catch {
    return {};
  }
};

test('the first-run dialog charts the default folder and the library follows a rename on disk', async () => {
  const shown = await until(async () => {
    const d = await dialog();
    return d?.defaultLine ? d : null;
  }, 'the first-run dialog with its default folder');
  assert.equal(shown.heading, 'Choose your Zeph folder');
  assert.deepEqual(shown.buttons, ['Use default folder', 'Choose folder…', 'Skip for now']);
  assert.equal(shown.cardWidth, 400);
  assert.equal(shown.backdrop, 'rgba(0, 0, 0, 0.4)');
  const folder = shown.defaultLine;
  assert.match(folder, /\/Kova Notes$/);

  // Documents the user already keeps there, written by others.
  mkdirSync(join(folder, 'guides'), { recursive: true });
  const readme = join(folder, 'guides', 'base-files.md');
  copyFileSync('/usr/share/doc/base-files/README', readme);
  writeFileSync(join(folder, 'plans.md'), '---\ntags: [travel]\n---\n# Plans\n\nSee [[base-files]].\n');

  await shoot('first-run-light.png');
  await press('T', { ctrlKey: true, shiftKey: true });
  await until(async () => (await app.run(async () => document.documentElement.dataset.theme)) === 'dark', 'the dark theme');
  await shoot('first-run-dark.png');
  await press('T', { ctrlKey: true, shiftKey: true });

  await watchCommands();
  await app.run(async () => {
    const button = [...document.querySelectorAll('[data-testid="zeph-onboarding"] button')].find(
      (b) => b.textContent === 'Use default folder',
    );
    button.click();
  });
  await until(async () => (await dialog()) === null, 'the dialog to close');
  await until(() => stored().zephOnboarded?.value === true && stored().zephFolder?.value === folder, 'the stored choice');

  const charted = await until(async () => {
    const { docs } = await engine('zeph_persist_load');
    return docs.length === 2 ? docs : null;
  }, 'the default folder charted');
  assert.deepEqual(charted.map((d) => d.path).sort(), [readme, join(folder, 'plans.md')].sort());
  assert.deepEqual((await engine('zeph_roots')).roots, [folder]);

  // A tag the engine holds for the document; an edit in another editor brings the
  // engine's record (with the tag) into the page's index through live sync.
  const tagged = await engine('zeph_persist_meta', { path: readme, addTags: ['kept-tag'], removeTags: [] });
  assert.ok(tagged.doc.tags.includes('kept-tag'));
  // Live sync follows the roots once the page has asked the back end to watch them.
  await until(async () => {
    const seen = await app.run(async () => window.__e2eCommands);
    const last = seen.filter((c) => c.cmd === 'zeph_watch_roots').at(-1);
    return last?.answered && last.roots?.length === 1 && last.roots[0] === folder;
  }, 'the charted folder to be watched');
  await app.run(async () => (window.__e2eCommands.length = 0));
  writeFileSync(readme, readFileSync(readme, 'utf8') + '\nEdited elsewhere.\n');
  const reread = async () => {
    const seen = await app.run(async () => window.__e2eCommands);
    const forced = seen.findIndex((c) => c.cmd === 'zeph_persist_ingest' && c.force === true);
    return forced >= 0 && seen.slice(forced).some((c) => c.cmd === 'zeph_concepts' && c.answered);
  };
  await until(reread, 'live sync to re-read the edited document');

  // Then a rename in a file manager.
  await until(async () => {
    const renamed = join(folder, 'guides', 'about-base-files.md');
    if (!existsSync(renamed)) renameSync(readme, renamed);
    const { docs } = await engine('zeph_persist_load');
    const moved = docs.find((d) => d.path === renamed);
    return moved?.tags.includes('kept-tag') && !docs.some((d) => d.path === readme) ? moved : null;
  }, 'the library to follow the rename with the tag kept', 15_000);
  const aliases = await engine('zeph_persist_aliases', { path: join(folder, 'guides', 'about-base-files.md') });
  assert.ok(aliases.aliases.includes('base-files'), JSON.stringify(aliases));
});

test('"Skip for now" stores no folder and the dialog does not come back at the next start', async () => {
  await app.close();
  const dirs = makeScratchDirs('kova-first-run-');
  try {
    app = await launchApp({ dirs });
    await until(async () => (await dialog()) !== null, 'the first-run dialog');
    await app.skipFirstRun();
    await until(() => stored().zephOnboarded?.value === true, 'the first-run flag');
    assert.equal(stored().zephFolder, undefined);
    await app.close();

    app = await launchApp({ dirs });
    await until(
      () => app.run(async () => performance.getEntriesByName('kova:settings-loaded').length > 0),
      'the settings to load',
    );
    await app.run(async () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
    assert.equal(await dialog(), null);
  } finally {
    await app.close();
    app = undefined;
    rmSync(dirs.root, { recursive: true, force: true });
  }
});
