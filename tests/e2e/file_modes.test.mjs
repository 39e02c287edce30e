// The program's own folders and files are the user's alone under the usual umask: the log, the
// library under ~/.orrery, the web view's storage and cache, and the assistant's conversations,
// also when an older version left the application's data folder open to others.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchApp, writeReturningStore } from './app.mjs';
import { enableAssistant, startChatProvider } from './fakes/chatProvider.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

const mode = (path) => statSync(path).mode & 0o777;

test('a first run makes its folders 0700 and its files 0600 under a 022 umask', async () => {
  const old = process.umask(0o022);
  const dirs = makeScratchDirs();
  const library = join(dirs.home, 'Notes');
  mkdirSync(library);
  writeFileSync(join(library, 'first.md'), '# First\n\nA note.\n');
  const data = join(dirs.dataHome, 'ai.kova.md');
  mkdirSync(data, { mode: 0o700 });
  writeReturningStore(data, { zephFolder: { value: library } });
  const orrery = join(dirs.home, '.orrery');
  const libraryFile = join(orrery, 'kova-md-zeph', 'memory.orrery');
  const app = await launchApp({ dirs });
  try {
    await pollUntil(async () => existsSync(libraryFile), { what: 'the library file', timeoutMs: 20_000 });
  } finally {
    await app.close();
    process.umask(old);
  }
  const shown = (path, octal) => [path.slice(dirs.root.length), octal];
  const folders = [
    join(data, 'logs'),
    join(data, 'webview'),
    join(dirs.cacheHome, 'ai.kova.md'),
    orrery,
    join(orrery, 'kova-md-zeph'),
  ];
  const files = [join(data, 'logs', 'kova-md.log'), libraryFile];
  assert.deepEqual(
    [...folders, ...files].map((path) => shown(path, mode(path).toString(8))),
    [...folders.map((path) => shown(path, '700')), ...files.map((path) => shown(path, '600'))],
  );
});

test('a conversation saved into a data folder left at 0755 is the user’s alone, and so is its folder', async () => {
  const old = process.umask(0o022);
  const dirs = makeScratchDirs();
  const data = join(dirs.dataHome, 'ai.kova.md');
  // As an older version left it: the data folder and the conversations' folder open to all.
  const talks = join(data, 'kova-ai', 'conversations');
  mkdirSync(talks, { recursive: true, mode: 0o755 });
  const provider = await startChatProvider(() => 'Noted.');
  enableAssistant(data, provider.base);
  const app = await launchApp({ dirs });
  try {
    await app.skipFirstRun();
    await app.execute('kova.ai.focus');
    await pollUntil(() => app.run(async () => Boolean(document.querySelector('[data-testid="kova-ai-input"]'))), {
      what: 'the assistant view',
    });
    await app.run(async () => document.querySelector('[data-testid="kova-ai-input"]').focus());
    await app.session.typeText('remember this');
    await app.session.pressKeys([Keys.Enter]);
    await pollUntil(() => readdirSync(talks).some((name) => name.endsWith('.json')), {
      what: 'the saved conversation',
      timeoutMs: 20_000,
    });
  } finally {
    await app.close();
    await provider.close();
    process.umask(old);
  }
  const saved = readdirSync(talks).filter((name) => name.endsWith('.json'));
  const shown = (path, octal) => [path.slice(dirs.root.length), octal];
  const folders = [data, join(data, 'kova-ai'), talks];
  const files = saved.map((name) => join(talks, name));
  assert.deepEqual(
    [...folders, ...files].map((path) => shown(path, mode(path).toString(8))),
    [...folders.map((path) => shown(path, '700')), ...files.map((path) => shown(path, '600'))],
  );
});
