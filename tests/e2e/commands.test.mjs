// The command channel: replies and the error texts a page sees.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';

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
