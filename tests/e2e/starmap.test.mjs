// The star map through the command channel: zeph_viz_3d writes the page beside the library
// and answers its path; the page holds file paths, not portable references.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

const libraryFolder = () => join(app.dirs.home, '.orrery', 'kova-md-zeph');
const graphData = (page) =>
  JSON.parse(/<script type="application\/json" id="graph-data">(.*?)<\/script>/s.exec(page)[1]);

test('an empty library still gets a page', async () => {
  const reply = await app.invoke('zeph_viz_3d', {});
  assert.deepEqual(reply, { ok: true, value: join(libraryFolder(), 'starmap.html') });
  const page = readFileSync(reply.value, 'utf8');
  assert.ok(page.includes('<title>My Galaxy — 0 stars, 0 links</title>'));
  assert.ok(page.includes('<div id="mode-label">full mode</div>'));
});

test('a charted folder is drawn with file paths and its neighbourhood found by path', async () => {
  const notes = join(app.dirs.home, 'Sky <Notes>');
  mkdirSync(join(notes, 'inner'), { recursive: true });
  const first = join(notes, 'first.md');
  const second = join(notes, 'inner', 'second.md');
  writeFileSync(first, '# First\n\nSee [[second]].\n');
  writeFileSync(second, '# Second\n');
  const ingested = await app.invoke('zeph_persist_ingest', { paths: [first, second], root: notes, force: null, lib: null });
  assert.equal(ingested.ok, true, ingested.message);

  const full = await app.invoke('zeph_viz_3d', { mode: 'full', bg: '#101010' });
  assert.equal(full.ok, true, full.message);
  const page = readFileSync(full.value, 'utf8');
  assert.ok(!page.includes('zeph://'), 'every portable reference was expanded');
  assert.ok(!page.includes('<Notes>'), 'no folder name ends up as markup');
  const paths = graphData(page).nodes.map((n) => n.props?.path).filter((p) => p).sort();
  assert.deepEqual(paths, [first, second]);
  assert.ok(page.includes('background: #101010;'));

  const ego = await app.invoke('zeph_viz_3d', { mode: 'ego', ego: second });
  assert.equal(ego.ok, true, ego.message);
  assert.ok(readFileSync(ego.value, 'utf8').includes('<div id="mode-label">ego mode</div>'));
});

test('an unknown centre and mistyped arguments fail', async () => {
  const before = existsSync(join(libraryFolder(), 'starmap.html')) ? readFileSync(join(libraryFolder(), 'starmap.html'), 'utf8') : null;
  const missing = join(app.dirs.home, 'nowhere.md');
  const refused = async (args) => {
    const { ok, message } = await app.invoke('zeph_viz_3d', args);
    return { ok, message };
  };
  assert.deepEqual(await refused({ mode: 'ego', ego: missing }), { ok: false, message: `not in index: ${missing}` });
  assert.deepEqual(await refused({ mode: 'ego' }), { ok: false, message: 'not in index: ' });
  const after = existsSync(join(libraryFolder(), 'starmap.html')) ? readFileSync(join(libraryFolder(), 'starmap.html'), 'utf8') : null;
  assert.equal(after, before, 'no page was written');
  const mistyped = await app.invoke('zeph_viz_3d', { bg: 3 });
  assert.equal(mistyped.ok, false);
  assert.match(mistyped.message, /^invalid args `bg` for command `zeph_viz_3d`/);
});

test('once the map’s tab has closed, the web view’s process gives back its memory when asked and keeps the page whole', async () => {
  assert.match(await app.execute('kova.zeph.open3d'), /^executed kova\.zeph\.open3d → .*starmap\.html/);
  assert.ok(await app.run(async () => Boolean(document.querySelector('iframe.kova-web-tab'))), 'the map is in a web tab');
  await app.run(async () => {
    window.__keptThroughRelease = { notes: ['first', 'second'] };
  });
  assert.equal(await app.execute('kova.core.closeTab'), 'executed kova.core.closeTab');
  assert.equal(await app.run(async () => document.querySelector('iframe.kova-web-tab')), null);
  assert.deepEqual(await app.invoke('plugin:webview|release_memory', {}), { ok: true, value: true });
  assert.deepEqual(await app.run(async () => window.__keptThroughRelease), { notes: ['first', 'second'] });
  assert.equal((await app.invoke('zeph_viz_3d', {})).ok, true, 'the channel still answers');
});
