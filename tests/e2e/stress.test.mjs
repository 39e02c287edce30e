// The paths where the process once corrupted its heap, run many times over: file dialogs answered
// by the test double where a person would answer, hundreds of commands with large replies on the
// worker and the blocking pools at once, and many tabs opened and closed. Run under the sanitized
// build (scripts/test-asan.sh) any fault shows as a report; here the program must stay up and
// answer everything right.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp, programPids } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-stress-');
const docs = join(dirs.home, 'docs');
mkdirSync(docs);
// About 600 kB of text with characters of every UTF-8 length.
const line = 'Stress line – ünïcode ✓ 𝄞 and plain ASCII to fill the rest of it.\n';
const bigText = `# Big\n\n${line.repeat(8_000)}`;
const big = join(docs, 'Big.md');
writeFileSync(big, bigText);
mkdirSync(join(dirs.home, '.orrery'));
const scoped = join(dirs.home, '.orrery', 'big.md');
writeFileSync(scoped, bigText);

let app;
before(async () => {
  app = await launchApp({ dirs, env: { KOVA_TEST_DIALOG_ANSWER: big } });
  // Each burst is one page script; a dialog takes a few hundred milliseconds to set up.
  await app.session.setScriptTimeout(180_000);
});
after(async () => {
  await app?.close();
});

const until = (check, what, timeoutMs = 60_000) => pollUntil(check, { timeoutMs, what });

/** Runs `calls` [cmd, args] in the page, `width` at a time; answers with {ok, size} for each. */
const burst = (calls, width) =>
  app.run(async (calls, width) => {
    const post = (cmd, args) => window.webkit.messageHandlers.kova.postMessage({ cmd, args });
    const results = new Array(calls.length);
    let next = 0;
    const lane = async () => {
      while (next < calls.length) {
        const i = next++;
        try {
          const value = await post(...calls[i]);
          const text = typeof value === 'string' ? value : JSON.stringify(value ?? null);
          results[i] = { ok: true, size: text.length };
        } catch (error) {
          results[i] = { ok: false, message: String(error?.message ?? error) };
        }
      }
    };
    await Promise.all(Array.from({ length: width }, lane));
    return results;
  }, calls, width);

test('file dialogs answered as a person would, one after another and several at once', async () => {
  const sequential = await burst(Array.from({ length: 20 }, () => ['open_file_dialog', {}]), 1);
  const together = await burst(Array.from({ length: 6 }, () => ['open_file_dialog', {}]), 6);
  const shellDialogs = await burst(
    Array.from({ length: 15 }, (_, i) =>
      i % 3 === 0
        ? ['plugin:dialog|message', { message: `note ${i}`, buttons: 'OkCancel' }]
        : ['plugin:dialog|open', { options: { multiple: i % 3 === 1, defaultPath: docs } }]),
    4,
  );
  const saves = await burst(Array.from({ length: 4 }, () => ['save_file_dialog', { defaultName: 'x.md' }]), 2);
  for (const [what, results] of Object.entries({ sequential, together, shellDialogs, saves })) {
    const failed = results.filter((r) => !r.ok);
    assert.deepEqual(failed, [], what);
  }
  // open_file_dialog answers with the chosen file and its whole text.
  assert.ok(sequential.every((r) => r.size > bigText.length), JSON.stringify(sequential.slice(0, 3)));
});

test('hundreds of commands with large replies on the worker and blocking pools at once', async () => {
  const calls = [];
  for (let i = 0; i < 100; i++) {
    calls.push(['read_file', { path: big }]); // worker pool
    calls.push(['plugin:fs|read_text_file', { path: scoped }]); // blocking pool
    calls.push(['read_file_b64', { path: big }]);
    calls.push(['path_exists', { path: join(docs, `missing-${i}.md`) }]);
  }
  const results = await burst(calls, 64);
  assert.deepEqual(results.filter((r) => !r.ok), []);
  const sizes = new Set(results.filter((_, i) => i % 4 < 2).map((r) => r.size));
  assert.deepEqual([...sizes], [bigText.length]);
  assert.equal(programPids(app).length, 1);
});

test('many tabs opened and closed, through the open dialog and the new-tab key', async () => {
  const press = (key, modifiers = {}) =>
    app.run(async (key, modifiers) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
    }, key, modifiers);
  const tabCount = () => app.run(async () => document.querySelectorAll('.kova-tab[data-tab-id]').length);
  const hasBig = () => app.run(async () => Boolean(document.querySelector('.kova-tab[title$="Big.md"]')));
  const start = await tabCount();
  for (let round = 0; round < 8; round++) {
    await press('o', { ctrlKey: true });
    await until(hasBig, `Big.md open (round ${round})`);
    await app.run(async () => document.querySelector('.kova-tab[title$="Big.md"]').click());
    await press('w', { ctrlKey: true });
    await until(async () => !(await hasBig()), `Big.md closed (round ${round})`);
  }
  for (let i = 0; i < 40; i++) await press('t', { ctrlKey: true });
  await until(async () => (await tabCount()) >= start + 40, 'forty new tabs');
  for (let i = 0; i < 40; i++) await press('w', { ctrlKey: true });
  await until(async () => (await tabCount()) <= start, 'the new tabs closed');
  assert.equal(programPids(app).length, 1);
});
