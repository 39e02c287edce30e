// The command channel: replies and the error texts a page sees.

import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp, programPath } from './app.mjs';
import { PATIENT_WAIT_MS } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

test('a command round-trips and resolves with its reply', async () => {
  assert.deepEqual(await app.invoke('set_immersive', { on: false }), { ok: true, value: null });
  const light = await app.invoke('set_system_bars_light', { light: true });
  assert.equal(light.ok, true, `set_system_bars_light failed: ${light.message}`);
});

const refusals = [
  {
    name: 'an unknown command',
    cmd: 'no_such_command',
    args: {},
    message: 'Command no_such_command not found',
  },
  {
    name: 'a missing key',
    cmd: 'set_immersive',
    args: {},
    message: 'invalid args `on` for command `set_immersive`: command set_immersive missing required key on',
  },
  {
    name: 'a mistyped argument',
    cmd: 'set_immersive',
    args: { on: 'yes' },
    pattern: /^invalid args `on` for command `set_immersive`: (?!command set_immersive missing).+/,
  },
  {
    name: 'a mistyped argument of another command',
    cmd: 'set_system_bars_light',
    args: { light: 1 },
    pattern: /^invalid args `light` for command `set_system_bars_light`: (?!command set_system_bars_light missing).+/,
  },
];

for (const { name, cmd, args, message, pattern } of refusals) {
  test(`${name} rejects with an Error carrying the command's text`, async () => {
    const reply = await app.invoke(cmd, args);
    assert.equal(reply.ok, false, `${cmd} ${JSON.stringify(args)} resolved with ${JSON.stringify(reply.value)}`);
    assert.equal(reply.isError, true, 'the rejection is not an Error');
    if (message) assert.equal(reply.message, message);
    else assert.match(reply.message, pattern);
  });
}

// The build writes the command table beside the program: every command that takes a path is tried.
const contract = JSON.parse(
  readFileSync(join(dirname(programPath()), '../generated/command_contract.json'), 'utf8'),
);

test('every path a command takes is refused when it holds a NUL, before any file is touched', async () => {
  // The harness's scratch home: removed with the run.
  const folder = join(app.dirs.home, 'nul-paths');
  mkdirSync(folder);
  const keep = join(folder, 'keep.md');
  writeFileSync(keep, '# keep');
  // Cut at the NUL, the path would name keep.md.
  const cut = `${keep}\u0000x`;
  const filler = { text: 'x', boolean: false, u64: 1, u16: 1, number: 0, text_list: [], u16_list: [], text_map: {}, any: null };
  const takingPaths = contract.filter((c) => c.args.some((a) => a.type === 'path' || a.type === 'path_list'));
  assert.ok(takingPaths.length >= 25, `only ${takingPaths.length} commands take paths`);
  const accepted = [];
  for (const command of takingPaths) {
    const args = Object.fromEntries(
      command.args.map((a) => [a.key, a.type === 'path' ? cut : a.type === 'path_list' ? [cut] : filler[a.type]]),
    );
    const reply = await app.invoke(command.name, args);
    if (reply.ok || !reply.message.includes('expected a path without NUL characters')) {
      accepted.push(`${command.name}: ${JSON.stringify(reply)}`);
    }
  }
  assert.deepEqual(accepted, []);
  assert.deepEqual(readdirSync(folder), ['keep.md']);
  assert.equal(readFileSync(keep, 'utf8'), '# keep');
});

// Far deeper messages never leave the page (the web view drops them); the app's client refuses those itself.
test('a command message nested 5,000 deep is answered with an error', async () => {
  const reply = await app.run(async (depth, patience) => {
    let args = {};
    for (let i = 0; i < depth; i++) args = { a: [args] };
    const answer = window.webkit.messageHandlers.kova.postMessage({ cmd: 'path_exists', args });
    const late = new Promise((resolve) => setTimeout(() => resolve('no answer'), patience));
    return Promise.race([answer.then(() => 'resolved', (error) => `rejected: ${error?.message ?? error}`), late]);
  }, 5_000, PATIENT_WAIT_MS);
  assert.match(reply, /^rejected: /);
});
