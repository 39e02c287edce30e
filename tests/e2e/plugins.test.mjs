// The shell's plugins as the page reaches them: granted calls work, calls outside the
// permission table or the scopes are refused with the shell's text.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchApp, programPids } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

const plugin = (app, name, command, args = {}) => app.invoke(`plugin:${name}|${command}`, args);

/** In the page: fetch through the http plugin, reading the body chunk by chunk. */
function httpFetch(app, url, { method = 'GET', headers = [] } = {}) {
  return app.run(async (url, method, headers) => {
    const call = (cmd, args) => window.webkit.messageHandlers.kova.postMessage({ cmd: `plugin:http|${cmd}`, args });
    try {
      const rid = await call('fetch', { clientConfig: { url, method, headers } });
      const head = await call('fetch_send', { rid });
      const chunks = [];
      for (;;) {
        const { data, done } = await call('fetch_read_body', { rid: head.rid });
        if (done) break;
        chunks.push(atob(data));
      }
      return { ok: true, status: head.status, url: head.url, headers: head.headers, chunks };
    } catch (error) {
      return { ok: false, message: error?.message ?? String(error) };
    }
  }, url, method, headers);
}

describe('granted plugin calls', () => {
  let app;
  before(async () => { app = await launchApp(); });
  after(async () => { await app?.close(); });

  test('app and path answer with the configuration and the folders', async () => {
    assert.deepEqual(await plugin(app, 'app', 'version'), { ok: true, value: '1.4.11' });
    assert.deepEqual(await plugin(app, 'app', 'name'), { ok: true, value: 'Kova MD' });
    assert.deepEqual(await plugin(app, 'path', 'resolve_directory', { directory: 'Home' }), { ok: true, value: app.dirs.home });
    assert.deepEqual(await plugin(app, 'path', 'resolve_directory', { directory: 15, path: 'x.json' }),
      { ok: true, value: join(app.appLocalData, 'x.json') });
  });

  test('the window minimises and shows again', async () => {
    assert.equal((await plugin(app, 'window', 'minimize')).ok, true);
    assert.equal((await plugin(app, 'window', 'show')).ok, true);
    await pollUntil(async () => (await plugin(app, 'window', 'is_visible')).value === true, { what: 'the window visible' });
    const size = await plugin(app, 'window', 'inner_size');
    assert.ok(size.value.width > 0 && size.value.height > 0, JSON.stringify(size));
    const scale = await plugin(app, 'window', 'scale_factor');
    assert.ok(scale.value >= 1, JSON.stringify(scale));
    const monitor = (await plugin(app, 'window', 'primary_monitor')).value;
    assert.ok(monitor && monitor.size.width > 0 && monitor.scaleFactor >= 1, JSON.stringify(monitor));
  });

  test('an emitted event reaches the page listener', async () => {
    const payload = await app.run(() => new Promise((resolve, reject) => {
      const id = window.__kovaBridge.listen('e2e:ping', (p) => { window.__kovaBridge.unlisten(id); resolve(p); });
      window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:event|emit', args: { event: 'e2e:ping', payload: { n: 1 } } })
        .catch(reject);
    }));
    assert.deepEqual(payload, { n: 1 });
  });

  test('fs writes, lists and reads back inside its scope', async () => {
    const folder = join(app.appLocalData, 'e2e', 'deeper');
    assert.deepEqual(await plugin(app, 'fs', 'mkdir', { path: folder, options: { recursive: true } }), { ok: true, value: null });
    assert.deepEqual(await plugin(app, 'fs', 'write_file', { path: join(folder, 'a.txt'), data: 'one\ntwo\n' }),
      { ok: true, value: null });
    assert.equal(readFileSync(join(folder, 'a.txt'), 'utf8'), 'one\ntwo\n');
    assert.deepEqual(await plugin(app, 'fs', 'exists', { path: join(folder, 'a.txt') }), { ok: true, value: true });
    assert.deepEqual(await plugin(app, 'fs', 'read_dir', { path: folder }),
      { ok: true, value: [{ name: 'a.txt', isDirectory: false, isFile: true, isSymlink: false }] });
    const rid = (await plugin(app, 'fs', 'read_text_file_lines', { path: `file://${join(folder, 'a.txt')}` })).value;
    const lines = [];
    for (;;) {
      const { value } = await plugin(app, 'fs', 'read_text_file_lines_next', { rid });
      if (value.done) break;
      lines.push(value.line);
    }
    assert.deepEqual(lines, ['one', 'two']);
  });

  test('fs binary reads reply Base64 text', async () => {
    const folder = join(app.appLocalData, 'e2e-bytes');
    mkdirSync(folder, { recursive: true });
    const bytes = Buffer.alloc(1 << 20, 0);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131) & 0xff;
    writeFileSync(join(folder, 'a.bin'), bytes);
    const reply = await plugin(app, 'fs', 'read_file', { path: join(folder, 'a.bin') });
    assert.equal(reply.ok, true, reply.message);
    assert.equal(typeof reply.value, 'string');
    assert.ok(Buffer.from(reply.value, 'base64').equals(bytes), 'the decoded reply differs from the file');
  });

  test("fs modes: in the program's own folders files are 0600 and folders 0700 whatever was asked", async () => {
    const folder = join(app.appLocalData, 'e2e-modes');
    mkdirSync(folder, { recursive: true });
    const cases = [
      ['write_file', { path: join(folder, 'written'), data: 'x', options: { mode: 0o6777 } }, 0o600],
      ['write_file', { path: join(folder, 'appended'), data: 'x', options: { append: true, mode: 0o6777 } }, 0o600],
      ['open', { path: join(folder, 'opened'), options: { write: true, create: true, mode: 0o7777 } }, 0o600],
      ['mkdir', { path: join(folder, 'made'), options: { mode: 0o7777 } }, 0o700],
      ['mkdir', { path: join(folder, 'deep', 'made'), options: { recursive: true, mode: 0o3777 } }, 0o700],
    ];
    for (const [command, args, mode] of cases) {
      const reply = await plugin(app, 'fs', command, args);
      assert.equal(reply.ok, true, `${command} ${args.path}: ${reply.message}`);
      assert.equal(statSync(args.path).mode & 0o7777, mode, `${command} ${args.path}`);
    }
  });

  test('fs refuses a FIFO at once instead of waiting on it', async () => {
    const folder = join(app.appLocalData, 'e2e-fifo');
    mkdirSync(folder, { recursive: true });
    const pipe = join(folder, 'pipe');
    execFileSync('mkfifo', [pipe]);
    const refusal = `not a regular file: ${realpathSync(pipe)}`;
    const cases = [
      ['read_file', { path: pipe }],
      ['read_text_file', { path: pipe }],
      ['read_text_file_lines', { path: pipe }],
      ['open', { path: pipe, options: { read: true } }],
      ['open', { path: pipe, options: { write: true } }],
      ['write_file', { path: pipe, data: 'x' }],
      ['write_file', { path: pipe, data: 'x', options: { append: true } }],
    ];
    for (const [command, args] of cases) {
      const reply = await plugin(app, 'fs', command, args);
      assert.deepEqual([reply.ok, reply.message], [false, refusal], `${command} ${JSON.stringify(args.options)}`);
    }
    assert.ok(statSync(pipe).isFIFO(), 'the pipe was replaced');
    // The pool still answers afterwards.
    assert.deepEqual(await plugin(app, 'fs', 'exists', { path: pipe }), { ok: true, value: true });
  });

  test('fs, path, dialog and the opener refuse a path that holds a NUL, leaving the file it would cut to alone', async () => {
    const folder = join(app.appLocalData, 'e2e-nul');
    mkdirSync(folder, { recursive: true });
    const keep = join(folder, 'keep.md');
    writeFileSync(keep, '# keep');
    const cut = `${keep}\u0000x`;
    const cases = [
      ['fs', 'read_text_file', { path: cut }],
      ['fs', 'write_file', { path: cut, data: 'gone' }],
      ['fs', 'exists', { path: cut }],
      ['opener', 'reveal_item_in_dir', { path: cut }],
      ['path', 'basename', { path: cut }],
      ['path', 'join', { paths: [folder, 'keep.md\u0000x'] }],
      ['path', 'resolve_directory', { directory: 15, path: 'e2e-nul/keep.md\u0000x' }],
      ['dialog', 'open', { options: { defaultPath: cut } }],
    ];
    for (const [name, command, args] of cases) {
      const reply = await plugin(app, name, command, args);
      assert.equal(reply.ok, false, `${name}|${command} answered ${JSON.stringify(reply)}`);
      assert.match(reply.message, /without NUL characters/, `${name}|${command}: ${reply.message}`);
    }
    assert.equal(readFileSync(keep, 'utf8'), '# keep');
  });

  test('clipboard text round-trips', async () => {
    assert.deepEqual(await plugin(app, 'clipboard-manager', 'write_text', { text: 'Kova – copied' }), { ok: true, value: null });
    assert.deepEqual(await plugin(app, 'clipboard-manager', 'read_text'), { ok: true, value: 'Kova – copied' });
  });

  test('fs reads inside its scope', async () => {
    mkdirSync(join(app.dirs.home, '.orrery'), { recursive: true });
    writeFileSync(join(app.dirs.home, '.orrery', 'note.md'), '# hello');
    assert.deepEqual(await plugin(app, 'fs', 'read_text_file', { path: join(app.dirs.home, '.orrery', 'note.md') }),
      { ok: true, value: '# hello' });
  });
});

describe('refusals', () => {
  let app;
  before(async () => { app = await launchApp(); });
  after(async () => { await app?.close(); });

  const cases = [
    {
      name: 'a command missing from the table',
      call: (app) => plugin(app, 'fs', 'remove', { path: join(app.dirs.home, '.orrery', 'x') }),
      message: () => 'plugin:fs|remove not allowed: the command is not in the permission table',
    },
    {
      name: 'a plugin that is not granted at all',
      call: (app) => plugin(app, 'shell', 'execute', { program: 'sh' }),
      message: () => 'plugin:shell|execute not allowed: the command is not in the permission table',
    },
    {
      name: 'an fs read outside the scope',
      call: (app) => {
        writeFileSync(join(app.dirs.home, 'secret.txt'), 'secret');
        return plugin(app, 'fs', 'read_text_file', { path: join(app.dirs.home, 'secret.txt') });
      },
      message: (app) => `forbidden path: ${join(app.dirs.home, 'secret.txt')} is outside the fs scope`,
    },
    {
      name: 'an fs read that climbs out with ..',
      call: (app) => plugin(app, 'fs', 'read_text_file', { path: join(app.dirs.home, '.orrery') + '/../secret.txt' }),
      message: (app) => `forbidden path: ${join(app.dirs.home, '.orrery')}/../secret.txt is outside the fs scope`,
    },
    {
      name: 'an http fetch to an address that is not granted',
      call: (app) => plugin(app, 'http', 'fetch', { clientConfig: { url: 'http://example.com/', method: 'GET' } }),
      message: () => 'url not allowed by the http scope: http://example.com/',
    },
    {
      name: 'an opener URL outside its scope',
      call: (app) => plugin(app, 'opener', 'open_url', { url: 'file:///etc/passwd' }),
      message: () => "url not allowed by the opener's scope: file:///etc/passwd",
    },
    {
      name: 'a window command for a window that does not exist',
      call: (app) => plugin(app, 'window', 'show', { label: 'second' }),
      message: () => 'there is no window "second"',
    },
    {
      name: 'a granted group without a counterpart here',
      call: (app) => plugin(app, 'tray', 'new', {}),
      message: () => 'plugin:tray|new is not supported: the program has no tray icon',
    },
  ];
  for (const { name, call, message } of cases) {
    test(`${name} is refused`, async () => {
      const reply = await call(app);
      assert.equal(reply.ok, false, `resolved with ${JSON.stringify(reply.value)}`);
      assert.equal(reply.isError, true);
      assert.equal(reply.message, message(app));
    });
  }
});

describe('http through the shell', () => {
  let app;
  let server;
  let base;
  before(async () => {
    server = createServer((req, res) => {
      if (req.url === '/stream') {
        res.writeHead(200, { 'content-type': 'text/plain', 'x-test': 'yes' });
        let n = 0;
        const timer = setInterval(() => {
          res.write(`part${n};`);
          if (++n === 3) { clearInterval(timer); res.end(); }
        }, 150);
      } else if (req.url === '/endless') {
        res.writeHead(200, { 'content-type': 'text/plain' });
        res.write('first;');
        const timer = setInterval(() => res.write('more;'), 200);
        res.on('close', () => clearInterval(timer));
      } else if (req.url === '/to-outside') {
        res.writeHead(302, { location: 'http://example.com/steal' });
        res.end();
      } else if (req.url === '/to-inside') {
        res.writeHead(307, { location: '/stream' });
        res.end();
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
    server?.close();
  });

  test('a fetch to a local server streams its body', async () => {
    const reply = await httpFetch(app, `${base}/stream`);
    assert.equal(reply.ok, true, reply.message);
    assert.equal(reply.status, 200);
    assert.ok(reply.headers.some(([k, v]) => k.toLowerCase() === 'x-test' && v === 'yes'), JSON.stringify(reply.headers));
    assert.equal(reply.chunks.join(''), 'part0;part1;part2;');
    assert.ok(reply.chunks.length >= 2, `the body came in ${reply.chunks.length} piece(s)`);
  });

  test('a redirect inside the scope is followed', async () => {
    const reply = await httpFetch(app, `${base}/to-inside`);
    assert.equal(reply.ok, true, reply.message);
    assert.equal(reply.url, `${base}/stream`);
    assert.equal(reply.chunks.join(''), 'part0;part1;part2;');
  });

  test('a cancelled fetch stops its body', async () => {
    const reply = await app.run(async (url) => {
      const call = (cmd, args) => window.webkit.messageHandlers.kova.postMessage({ cmd: `plugin:http|${cmd}`, args });
      const rid = await call('fetch', { clientConfig: { url, method: 'GET' } });
      const head = await call('fetch_send', { rid });
      const first = atob((await call('fetch_read_body', { rid: head.rid })).data);
      await call('fetch_cancel', { rid });
      try {
        await call('fetch_read_body', { rid: head.rid });
        return { first, after: 'resolved' };
      } catch (error) {
        return { first, after: error.message };
      }
    }, `${base}/endless`);
    assert.ok(reply.first.startsWith('first;'), JSON.stringify(reply));
    assert.match(reply.after, /^invalid args `rid` for command `fetch_read_body`: no request has this id$/);
  });

  test('a redirect from a granted to a non-granted address is refused', async () => {
    const reply = await httpFetch(app, `${base}/to-outside`);
    assert.deepEqual(reply, { ok: false, message: 'url not allowed by the http scope: http://example.com/steal' });
  });
});

describe('store', () => {
  const dirs = makeScratchDirs('kova-e2e-plugins-');
  after(() => rmSync(dirs.root, { recursive: true, force: true }));

  const load = (app) => plugin(app, 'store', 'load', { path: 'e2e-store.json', options: { autoSave: false } });

  test('a saved store survives a restart', async () => {
    let app = await launchApp({ dirs });
    try {
      const rid = (await load(app)).value;
      assert.equal(typeof rid, 'number');
      assert.deepEqual(await plugin(app, 'store', 'set', { rid, key: 'windowSize', value: { value: { width: 900, height: 700 } } }),
        { ok: true, value: null });
      assert.deepEqual(await plugin(app, 'store', 'save', { rid }), { ok: true, value: null });
      const onDisk = JSON.parse(readFileSync(join(app.appLocalData, 'e2e-store.json'), 'utf8'));
      assert.deepEqual(onDisk, { windowSize: { value: { width: 900, height: 700 } } });

      // Saved without asking when automatic saving is on (the default).
      const auto = (await plugin(app, 'store', 'load', { path: 'plugins.json' })).value;
      await plugin(app, 'store', 'set', { rid: auto, key: '@host/enabled:calendar', value: { value: true } });
      await pollUntil(() => {
        try {
          return JSON.parse(readFileSync(join(app.appLocalData, 'plugins.json'), 'utf8'))['@host/enabled:calendar'];
        } catch {
          return undefined;
        }
      }, { what: 'plugins.json written by the automatic save' });
    } finally {
      await app.close();
    }
    app = await launchApp({ dirs });
    try {
      const rid = (await load(app)).value;
      assert.deepEqual(await plugin(app, 'store', 'get', { rid, key: 'windowSize' }),
        { ok: true, value: [{ value: { width: 900, height: 700 } }, true] });
      assert.deepEqual(await plugin(app, 'store', 'get', { rid, key: 'missing' }), { ok: true, value: [null, false] });
      const escape = await plugin(app, 'store', 'load', { path: '../outside.json' });
      assert.equal(escape.ok, false);
      assert.equal(escape.message, 'a store lives in the application data folder: ../outside.json');
    } finally {
      await app.close();
    }
  });
});

describe('deep links', () => {
  let app;
  before(async () => { app = await launchApp({ args: ['kova://auth/callback?code=abc', 'https://not-ours.example/'] }); });
  after(async () => { await app?.close(); });

  test('get_current answers the launch URLs of the kova scheme only', async () => {
    assert.deepEqual(await plugin(app, 'deep-link', 'get_current'), { ok: true, value: ['kova://auth/callback?code=abc'] });
  });
});

describe('close requests', () => {
  let app;
  before(async () => { app = await launchApp(); });
  after(async () => { await app?.close(); });

  // The frame answers close requests itself (its unsaved-changes guard is tested with the
  // frame); with nothing unsaved it lets the window go, which ends the program.
  test('a close request on a clean workspace ends the program', async () => {
    const children = () => programPids(app);
    assert.ok(children().length > 0, 'the program is not running');
    await app.run(async () => {
      setTimeout(() => window.webkit.messageHandlers.kova.postMessage({ cmd: 'plugin:window|close', args: {} }), 0);
    });
    await pollUntil(async () => children().length === 0, { timeoutMs: 5000, what: 'the program to end' });
  });
});
