// The knowledge library through the command channel: chart a folder, list it, tag a
// document, reindex, uncharted again. Replies are JSON texts the page parses.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';

let app;
before(async () => { app = await launchApp(); });
after(async () => { await app?.close(); });

const engine = async (cmd, args) => {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd} failed: ${reply.message}`);
  assert.equal(typeof reply.value, 'string', `${cmd} answers JSON text`);
  return JSON.parse(reply.value);
};

const byPath = (docs) => [...docs].sort((a, b) => a.path.localeCompare(b.path));

test('a charted folder is listed, tagged, reindexed and uncharted', async () => {
  const notes = join(app.dirs.home, 'Notes');
  mkdirSync(join(notes, 'deeper'), { recursive: true });
  const first = join(notes, 'first.md');
  const second = join(notes, 'deeper', 'second note.md');
  writeFileSync(first, '# First\n\nSee [[second note]].\n');
  writeFileSync(second, '# Second\n\nCafé.\n');
  const library = join(app.dirs.home, '.orrery', 'kova-md-zeph', 'memory.orrery');

  const ingested = await engine('zeph_persist_ingest', { paths: [first, second], root: `${notes}/`, force: null, lib: null });
  assert.deepEqual(byPath(ingested.docs).map((d) => d.path), [second, first]);
  assert.equal(readFileSync(`${library}.env.json`, 'utf8'), `{\n  "Notes": ${JSON.stringify(notes)}\n}`);

  const loaded = await engine('zeph_persist_load', {});
  assert.deepEqual(byPath(loaded.docs).map((d) => d.path), [second, first]);
  assert.deepEqual((await engine('zeph_roots', {})).roots, [notes]);

  const tagged = await engine('zeph_persist_meta', { path: first, addTags: ['e2e-kept'], removeTags: [] });
  assert.equal(tagged.doc.path, first);
  assert.ok(tagged.doc.tags.includes('e2e-kept'), JSON.stringify(tagged.doc));

  const reindexed = await engine('zeph_persist_reindex', {});
  const again = reindexed.docs.find((d) => d.path === first);
  assert.ok(again, JSON.stringify(reindexed));
  assert.ok(again.tags.includes('e2e-kept'), JSON.stringify(again));

  const uncharted = await engine('zeph_unchart_root', { root: notes });
  assert.equal(uncharted.removed, 2);
  assert.deepEqual(uncharted.roots, []);
  assert.deepEqual((await engine('zeph_persist_load', {})).docs, []);
  assert.equal(readFileSync(`${library}.env.json`, 'utf8'), '{}');
});

test('library failures reach the page with their texts', async () => {
  const cases = [
    ['zeph_persist_load', { lib: 'Zeph' }, "zeph bridge: unknown library 'Zeph'"],
    ['zeph_tension', { req: '{"op":' }, /^zeph native: bad request json: /],
    ['zeph_library_touch', { req: '' }, /^zeph library_touch: bad request json: /],
    ['zeph_adopt_root', { name: '..', abs: join(app.dirs.home, 'x') }, "adopt: bad root name '..'"],
    ['zeph_unarchive_file', { path: join(app.dirs.home, 'never.md') }, `not found in trash: ${join(app.dirs.home, 'never.md')}`],
  ];
  for (const [cmd, args, message] of cases) {
    const reply = await app.invoke(cmd, args);
    assert.equal(reply.ok, false, cmd);
    if (message instanceof RegExp) assert.match(reply.message, message, cmd);
    else assert.equal(reply.message, message, cmd);
  }
});
