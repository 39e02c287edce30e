// The reading view in the real window: find over text that HTML has to escape, a click on a
// link the program does not follow, and the notice in place of a raw frame.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { Keys, pollUntil } from './webdriver.mjs';

const text = [
  '# Escaped text',
  '',
  'Our R&D budget, an x < y check and a \\<draft\\> marker.',
  '',
  'The archive is on [the old server](ftp://files.example.invalid/pub).',
  '',
  '<iframe src="page.html"></iframe>',
  '',
].join('\n');

let app;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kova-find-e2e-'));
  const file = join(dir, 'escaped.md');
  writeFileSync(file, text);
  app = await launchApp({ args: [file] });
  await app.skipFirstRun();
  await pollUntil(() => app.run(async () => Boolean(document.querySelector('.markdown-body h1#escaped-text'))), {
    what: 'the document to render',
  });
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const findCount = () => app.run(async () => document.querySelector('.kova-find-count')?.textContent ?? null);

test('find counts "R&D", "x < y" and "<draft>", and none inside a character reference', async () => {
  await app.session.pressKeys([[Keys.Control, 'f']]);
  await pollUntil(() => app.run(async () => document.activeElement?.closest('.kova-findbar') !== null), {
    what: 'the find bar to take the focus',
  });
  for (const [query, count] of [
    ['R&D', '1/1'],
    ['x < y', '1/1'],
    ['<draft>', '1/1'],
    ['amp', '0/0'],
    ['3c', '0/0'],
  ]) {
    await app.session.pressKeys([[Keys.Control, 'a'], Keys.Backspace, ...query]);
    await pollUntil(async () => ((await findCount()) === count ? true : null), {
      what: `the count ${count} for ${query} (now ${await findCount()})`,
    });
    const marked = await app.run(async () =>
      [...document.querySelectorAll('.markdown-body mark[data-search]')].map((m) => m.textContent),
    );
    assert.deepEqual(marked, count === '1/1' ? [query] : []);
  }
  await app.session.pressKeys([Keys.Escape]);
});

test('an ftp link says it is not supported', async () => {
  const box = await app.run(async () => {
    const r = document.querySelector('.markdown-body a[data-refused-href]').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await app.session.clickAt(box.x, box.y);
  const alert = await pollUntil(
    () =>
      app.run(async () => {
        const title = document.querySelector('.kova-confirm-title')?.textContent;
        return title ? { title, detail: document.querySelector('.kova-confirm-detail')?.textContent } : null;
      }),
    { what: 'the alert' },
  );
  assert.deepEqual(alert, { title: 'Link Not Supported', detail: 'ftp://files.example.invalid/pub' });
});

test('a raw frame shows the notice in its place and is never loaded', async () => {
  const seen = await app.run(async () => ({
    notice: document.querySelector('.markdown-body .qn-blocked-embed')?.textContent ?? null,
    frames: document.querySelectorAll('.markdown-body iframe').length,
  }));
  assert.deepEqual(seen, {
    notice:
      "⊘ This frame comes from the internet and can't be embedded here — Kova MD documents only render content embedded in the file.",
    frames: 0,
  });
});

test('find marks and counts in edit mode, and finding the query again jumps to the first match', async () => {
  await app.session.pressKeys([Keys.Escape]);
  await pollUntil(() => app.run(async () => !document.querySelector('.kova-confirm-title')), { what: 'no alert' });
  await app.session.pressKeys([[Keys.Control, 'e']]);
  await pollUntil(
    () => app.run(async () => Boolean(document.querySelector('.kova-doc-title[title="Click to rename"]'))),
    {
      what: 'edit mode',
    },
  );
  await app.execute('kova.core.find', { query: 'budget' });
  await pollUntil(async () => ((await findCount()) === '1/1' ? true : null), {
    what: `the count 1/1 in edit mode (now ${await findCount()})`,
  });
  const marked = await app.run(async () =>
    [...document.querySelectorAll('.markdown-body mark[data-search]')].map((m) => m.textContent),
  );
  assert.deepEqual(marked, ['budget']);
  await app.execute('kova.core.find', { query: 'budget' });
  await pollUntil(async () => ((await findCount()) === '1/1' ? true : null), {
    what: `the count 1/1 after finding again (now ${await findCount()})`,
  });
  await app.session.pressKeys([Keys.Escape]);
  await pollUntil(() => app.run(async () => !document.querySelector('.markdown-body mark[data-search]')), {
    what: 'the marks to go with the bar',
  });
  const dirty = await app.run(async () => Boolean(document.querySelector('.kova-tab.is-main .kova-tab-dirty')));
  assert.equal(dirty, false, 'marks are no edit');
});
