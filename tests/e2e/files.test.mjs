// Document files through the command channel: write, read back, rename, trash, and the
// open document's watcher telling the page about a change on disk.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { pollUntil } from './webdriver.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

const ok = async (cmd, args) => {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd} failed: ${reply.message}`);
  return reply.value;
};

test('a document is written, read back, renamed and trashed', async () => {
  const notes = join(app.dirs.home, 'notes');
  const first = join(notes, 'draft.md');
  const second = join(notes, 'deeper', 'Final notes.md');
  const text = '# Title\n\nCafé ✓\n';

  assert.equal(await ok('create_dir', { path: notes }), true);
  assert.equal(await ok('write_file', { path: first, content: text }), null);
  assert.equal(await ok('read_file', { path: first }), text);
  assert.equal(readFileSync(first, 'utf8'), text);

  assert.equal(await ok('rename_path', { from: first, to: second }), null);
  assert.equal(await ok('path_exists', { path: first }), false);
  assert.equal(await ok('read_file', { path: second }), text);

  assert.equal(await ok('trash_path', { path: second }), null);
  assert.equal(existsSync(second), false);
  const trash = join(app.dirs.dataHome, 'Trash');
  assert.equal(readFileSync(join(trash, 'files', 'Final notes.md'), 'utf8'), text);
  const info = readFileSync(join(trash, 'info', 'Final notes.md.trashinfo'), 'utf8');
  assert.match(info, /^\[Trash Info\]\nPath=.*\/notes\/deeper\/Final%20notes\.md\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$/);
});

test('failures reach the page with the exact texts', async () => {
  const missing = join(app.dirs.home, 'missing.md');
  const cases = [
    ['read_file', { path: missing }, 'No such file or directory (os error 2)'],
    ['write_file', { path: join(app.dirs.home, 'no-folder', 'a.md'), content: 'x' }, 'No such file or directory (os error 2)'],
    ['write_file_b64', { path: join(app.dirs.home, 'b.bin'), b64: 'QR==' }, 'bad base64: Invalid last symbol 82, offset 1.'],
    ['rename_path', { from: missing, to: app.dirs.home }, `destination already exists: ${app.dirs.home}`],
  ];
  for (const [cmd, args, message] of cases) {
    const reply = await app.invoke(cmd, args);
    assert.deepEqual([reply.ok, reply.message], [false, message], cmd);
  }
  const trashed = await app.invoke('trash_path', { path: missing });
  assert.equal(trashed.ok, false);
  assert.ok(trashed.message.startsWith(`trash ${missing}: `), trashed.message);
});

test('a pipe is refused at once, so more such calls than pool threads leave later calls answered', async () => {
  const pipe = join(app.dirs.home, 'pipe.md');
  execFileSync('mkfifo', [pipe]);
  // All at once from the page: a call that held a pool thread would hold it for good.
  const messages = await app.run(async (pipe) => {
    const call = (cmd, args) => window.webkit.messageHandlers.kova.postMessage({ cmd, args })
      .then(() => 'answered', (error) => error.message);
    const calls = [];
    for (let i = 0; i < 12; i++) calls.push(call('write_file', { path: pipe, content: 'x' }), call('read_file', { path: pipe }));
    return Promise.all(calls);
  }, pipe);
  assert.deepEqual(messages, Array(24).fill(`not a regular file: ${pipe}`));
  assert.equal(await ok('path_exists', { path: pipe }), true);
});

test('a folder lists folders first and a search finds the line', async () => {
  const lib = join(app.dirs.home, 'lib');
  await ok('create_dir', { path: join(lib, 'sub') });
  await ok('write_file', { path: join(lib, 'b.md'), content: 'alpha\nthe Needle here\n' });
  await ok('write_file', { path: join(lib, 'A.md'), content: 'nothing\n' });
  const listed = await ok('list_dir', { path: lib });
  assert.deepEqual(listed.map((e) => [e.name, e.is_dir]), [['sub', true], ['A.md', false], ['b.md', false]]);
  const docs = await ok('zeph_discover_md', { root: lib });
  assert.deepEqual(docs, [join(lib, 'A.md'), join(lib, 'b.md')]);
  const found = await ok('zeph_grep_content', { paths: docs, query: 'needle', ignoreCase: true });
  assert.deepEqual(found, [{ path: join(lib, 'b.md'), line: 2, text: 'the Needle here' }]);
});

test('a change on disk to the watched document reaches the page', async () => {
  const doc = join(app.dirs.home, 'watched.md');
  writeFileSync(doc, 'one\n');
  await app.run(async () => {
    window.__changed = [];
    window.__kovaBridge.listen('file-changed', (p) => window.__changed.push(p));
  });
  assert.equal(await ok('watch_file', { path: doc }), null);
  writeFileSync(doc, 'two\n');
  const got = await pollUntil(async () => {
    const list = await app.run(async () => window.__changed);
    return list.length ? list : null;
  }, { timeoutMs: 5000, what: 'file-changed' });
  assert.equal(got[0], doc);
  assert.equal(await ok('unwatch_file', {}), null);
  assert.equal(await ok('get_initial_file', {}), null);
  assert.ok(readdirSync(app.dirs.home).every((name) => !name.includes('.kova-write-')), 'no temporary file is left');
});
