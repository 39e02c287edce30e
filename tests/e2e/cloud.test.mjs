// Cloud commands through the real program: blob transfers with their progress events,
// the sign-in loopback capture, and secrets in a private Secret Service.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

const haveTool = (name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
const keyringTools = haveTool('dbus-daemon') && haveTool('gnome-keyring-daemon');

// A D-Bus session of this file's own with an unlocked keyring in a scratch home; the
// program inherits its address.
async function startPrivateSecretService() {
  const home = mkdtempSync(join(tmpdir(), 'kova-keyring-'));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    bus.on('exit', () => reject(new Error('dbus-daemon ended early')));
  });
  const env = {
    ...process.env, DBUS_SESSION_BUS_ADDRESS: address, HOME: home,
    XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: join(home, 'run'),
  };
  delete env.DISPLAY;
  const keyring = spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets', '--daemonize'],
    { env, input: 'kova-test', stdio: ['pipe', 'ignore', 'ignore'] });
  if (keyring.status !== 0) throw new Error('gnome-keyring-daemon did not start');
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  return () => { bus.kill(); rmSync(home, { recursive: true, force: true }); };
}

let app;
let server;
let stopSecretService;
const uploads = [];
const blob = Buffer.alloc(2_500_000, 7);

before(async () => {
  if (keyringTools) stopSecretService = await startPrivateSecretService();
  server = createServer((req, res) => {
    if (req.method === 'GET' && req.url === '/blob') {
      res.writeHead(200, { 'Content-Length': blob.length, 'X-Generation': '4' });
      res.end(blob);
      return;
    }
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      uploads.push({ method: req.method, body: Buffer.concat(parts) });
      res.writeHead(409, { 'Content-Type': 'application/json' });
      res.end('{"error":"generation"}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  app = await launchApp();
});
after(async () => {
  await app?.close();
  server?.close();
  stopSecretService?.();
});

const base = () => `http://127.0.0.1:${server.address().port}`;

async function listenForProgress() {
  await app.run(async () => {
    window.__progress = [];
    window.__kovaBridge.listen('cloud:blob-progress', (p) => window.__progress.push(p));
  });
}

test('a download writes the file, reports progress events and answers the reply', async () => {
  await listenForProgress();
  const dest = join(app.dirs.home, 'sync', 'library.db');
  const reply = await app.invoke('cloud_blob_download', { url: `${base()}/blob`, headers: { authorization: 'Bearer t' }, dest });
  assert.equal(reply.ok, true, reply.message);
  assert.equal(reply.value.status, 200);
  assert.equal(reply.value.body, '');
  assert.equal(reply.value.headers['x-generation'], '4');
  assert.deepEqual(readFileSync(dest), blob);
  const events = await pollUntil(async () => {
    const list = await app.run(async () => window.__progress);
    return list.length && list[list.length - 1].loaded === blob.length ? list : null;
  }, { timeoutMs: 5000, what: 'the last progress event' });
  assert.deepEqual(events[0], { phase: 'download', loaded: 0, total: blob.length });
  assert.deepEqual(events[events.length - 1], { phase: 'download', loaded: blob.length, total: blob.length });
  assert.ok(events.length >= 4 && events.length <= 5, `events: ${JSON.stringify(events)}`);
});

test('an upload answers the server, and one over the limit is answered locally', async () => {
  const path = join(app.dirs.home, 'up.db');
  writeFileSync(path, 'library bytes');
  const sent = await app.invoke('cloud_blob_upload', { url: `${base()}/put`, headers: {}, path, limitBytes: 13 });
  assert.equal(sent.ok, true, sent.message);
  assert.equal(sent.value.status, 409);
  assert.equal(sent.value.body, '{"error":"generation"}');
  assert.equal(uploads.at(-1).body.toString(), 'library bytes');

  const refused = await app.invoke('cloud_blob_upload', { url: `${base()}/put`, headers: {}, path, limitBytes: 12 });
  assert.deepEqual(refused.value, {
    status: 413, body: '{"error":"blob_too_large"}', headers: { 'x-local-precheck': 'size=13 cap=12' },
  });
  assert.equal(uploads.length, 1);

  const outside = await app.invoke('cloud_blob_download', { url: 'http://localhost.evil/x', headers: {}, dest: path });
  assert.deepEqual(outside, { ok: false, message: 'blob download: url not allowed: http://localhost.evil/x', isError: true });
});

test('the sign-in capture returns the query of the redirect', async () => {
  const bound = await app.invoke('oauth_bind', { ports: [0] });
  assert.equal(bound.ok, true, bound.message);
  await app.run(async () => {
    window.__capture = null;
    window.webkit.messageHandlers.kova.postMessage({ cmd: 'oauth_capture', args: { timeoutSecs: 20 } })
      .then((query) => { window.__capture = { query }; }, (e) => { window.__capture = { error: e.message }; });
  });
  const page = await pollUntil(async () => {
    try {
      return await (await fetch(`http://127.0.0.1:${bound.value}/auth/callback?code=a%2Fb&state=s`)).text();
    } catch {
      return null;  // the capture has not started accepting yet; the listener is there already
    }
  }, { timeoutMs: 5000, what: 'the completion page' });
  assert.match(page, /Signed in to ChatGPT/);
  const capture = await pollUntil(() => app.run(async () => window.__capture), { timeoutMs: 5000, what: 'the capture' });
  assert.deepEqual(capture, { query: 'code=a%2Fb&state=s' });
  const again = await app.invoke('oauth_capture', { timeoutSecs: 0 });
  assert.equal(again.message, 'oauth_capture called before oauth_bind');
});

test('secrets round-trip through the Secret Service, long ones in chunks', { skip: !keyringTools && 'needs dbus-daemon and gnome-keyring' }, async () => {
  const long = 'k'.repeat(5000);
  assert.deepEqual(await app.invoke('cloud_secret_get', { account: 'e2e' }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('cloud_secret_set', { account: 'e2e', value: long }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('cloud_secret_get', { account: 'e2e' }), { ok: true, value: long });
  assert.deepEqual(await app.invoke('cloud_secret_delete', { account: 'e2e' }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('cloud_secret_get', { account: 'e2e' }), { ok: true, value: null });
});
