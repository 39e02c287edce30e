// The program's own folders and files are the user's alone under the usual umask: the log, the
// library under ~/.orrery, the web view's storage and cache.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchApp, writeReturningStore } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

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
  const mode = (path) => statSync(path).mode & 0o777;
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
