// A local plugin in the real window: found in the library folder, switched on, run in a realm of
// its own that holds nothing of the application, and reaching it only through its context.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { APP_IDENTIFIER, launchApp, writeReturningStore } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-local-plugins-');
const library = join(dirs.home, 'notes');
const folder = join(library, '.kova', 'plugins', 'peek');
mkdirSync(folder, { recursive: true });
writeFileSync(join(folder, 'manifest.json'), JSON.stringify({ id: 'peek', name: 'Peek', version: '1.0.0' }));
writeFileSync(
  join(folder, 'main.js'),
  `const seen = ['window', 'document', 'fetch', 'XMLHttpRequest', '__kovaStore', '__kovaAgentExecute', 'webkit']
  .map((name) => name + ':' + typeof globalThis[name]).join(' ');
module.exports = {
  async activate(ctx) {
    await ctx.commands.register({ id: 'peek.seen', title: 'Peek: Seen', access: 'read', run: () => seen });
  },
};
`,
);
mkdirSync(join(dirs.dataHome, APP_IDENTIFIER), { recursive: true });
writeReturningStore(join(dirs.dataHome, APP_IDENTIFIER), {
  zephFolder: { value: library },
});

let app;
after(async () => {
  await app?.close();
  rmSync(dirs.root, { recursive: true, force: true });
});

test('a local plugin switched on sees nothing of the application but its context', async () => {
  app = await launchApp({ dirs });
  const listed = () => app.execute('kova.core.listPlugins').then((list) => JSON.stringify(list));
  await pollUntil(async () => ((await listed()).includes('peek') ? true : null), { what: 'the local plugin listed' });
  await app.execute('kova.core.setPluginEnabled', { id: 'peek', on: true });
  const seen = await pollUntil(
    async () => {
      try {
        return await app.execute('peek.seen');
      } catch {
        return null;
      }
    },
    { timeoutMs: 30_000, what: "the plugin's command" },
  );
  assert.equal(
    seen,
    'executed peek.seen → "window:undefined document:undefined fetch:undefined XMLHttpRequest:undefined __kovaStore:undefined __kovaAgentExecute:undefined webkit:undefined"',
  );
});
