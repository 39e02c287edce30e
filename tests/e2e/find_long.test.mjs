// Find in a long document in the real window, asked while the document is still going onto the
// page: the count is the whole document's, and a match in a part that arrived after the find
// began is highlighted and becomes current.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const PARTS = 3000;
const text = Array.from(
  { length: PARTS },
  (_v, i) => `Needle ${i + 1} of the long document, with some words after it to make the paragraph longer.\n`,
).join('\n');

let app;
let dir;
let file;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-find-long-e2e-'));
  file = join(dir, 'long.md');
  writeFileSync(file, text);
  app = await launchApp({});
  await app.skipFirstRun();
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const findCount = () => app.run(async () => document.querySelector('.kova-find-count')?.textContent ?? null);
const currentText = () =>
  app.run(async () => {
    const current = globalThis.CSS?.highlights?.get('kova-search-current');
    const range = current ? [...current][0] : null;
    return range ? range.startContainer.textContent.slice(0, 40) : null;
  });

test('a find asked while a long document goes onto the page reaches the matches of its later parts', async () => {
  await app.execute('kova.core.openFile', { path: file });
  await pollUntil(() => app.run(async () => Boolean(document.querySelector('.markdown-body p'))), {
    what: 'the first part of the document on the page',
  });
  await app.execute('kova.core.find', { query: 'needle' });
  await pollUntil(async () => ((await findCount()) === `1/${PARTS}` ? true : null), {
    what: `the count 1/${PARTS} (now ${await findCount()})`,
  });
  // Previous from the first match is the last one, in the document's last part.
  await app.session.pressKeys([[Keys.Shift, Keys.Enter]]);
  await pollUntil(async () => ((await currentText())?.startsWith(`Needle ${PARTS} `) ? true : null), {
    what: `the last match drawn as current (now ${await currentText()}, ${await findCount()})`,
  });
  assert.equal(await findCount(), `${PARTS}/${PARTS}`);
  const shown = await app.run(async () => globalThis.CSS.highlights.get('kova-search')?.size ?? 0);
  assert.ok(shown > 0, 'the matches near the view are highlighted');
});
