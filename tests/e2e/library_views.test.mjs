// The library's side-bar views as a user meets them: a charted library in the tree,
// a search that opens a result, and a document moved by drag and drop between
// folders. Screenshots of the tree and the search go to KOVA_E2E_SHOTS when that
// names a folder.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchApp } from './app.mjs';
import { makeScratchDirs, pollUntil } from './webdriver.mjs';

let app;
let notes;
const until = (check, what, timeoutMs = 10_000) => pollUntil(check, { timeoutMs, what });

async function shot(name) {
  const folder = process.env.KOVA_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await app.session.screenshot(), 'base64'));
}

before(async () => {
  // Chart a folder through the engine, then start again so the front end loads it.
  const dirs = makeScratchDirs();
  const first = await launchApp({ dirs });
  notes = join(first.dirs.home, 'Star Notes');
  mkdirSync(join(notes, 'inbox'), { recursive: true });
  mkdirSync(join(notes, 'archive'), { recursive: true });
  const files = {
    'inbox/c++ tricks.md': '# C++ tricks\n\nTemplates in c++ are a.b of the trade.\n',
    'inbox/plain.md': '# Plain\n\nNothing to see: axb only.\n',
    'archive/old.md': '# Old notes\n\nOlder c++ thoughts.\n',
    'archive/long.md': `# Long\n\n${Array.from({ length: 120 }, (_, i) => `Paragraph ${i + 1}.`).join('\n\n')}\n\nThe tidewater line.\n\n${Array.from({ length: 60 }, (_, i) => `After ${i + 1}.`).join('\n\n')}\n`,
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(notes, name), text);
  const paths = Object.keys(files).map((name) => join(notes, name));
  const reply = await first.invoke('zeph_persist_ingest', { paths, root: notes, force: null, lib: null });
  assert.equal(reply.ok, true, reply.message);
  await first.close();
  app = await launchApp({ dirs });
  await app.skipFirstRun();
});
after(async () => { await app?.close(); });

// The view's rail button comes with its plugin, which starts once the first screen is drawn.
const openLibraryView = async () => {
  const button = '.kova-activitybar [aria-label="Zeph — Document Manager"]';
  await until(() => app.run(async (button) => !!document.querySelector(button), button), "the library view's button", 120_000);
  await app.run(async (button) => {
    if (!document.querySelector('[data-zeph-tree]')) document.querySelector(button).click();
  }, button);
};

/** Types a query into the open search panel and presses Enter. */
const searchFor = (query) =>
  app.run(async (query) => {
    const input = document.querySelector('[data-zeph-search] input');
    input.focus();
    input.value = query;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  }, query);

test('the tree shows the charted folders and their counts', async () => {
  await openLibraryView();
  await until(() => app.run(async () => !!document.querySelector('[data-zeph-folder]')), 'the library tree');
  await until(
    () => app.run(async () => document.querySelector('[data-zeph-tree]').textContent.includes('4 stars · 2 constellations')),
    'the status line',
  );
  await app.run(async () => {
    for (const row of document.querySelectorAll('[data-zeph-folder]')) if (row.textContent.startsWith('inbox')) row.click();
  });
  await until(() => app.run(async () => document.querySelectorAll('[data-zeph-doc]').length === 2), 'the inbox rows');
  await shot('library-tree');
});

test('a search finds "c++" literally and opens a result', async () => {
  await openLibraryView();
  await app.run(async () => document.querySelector('[data-view-action="kova.zeph.toggleSearch"]').click());
  await until(() => app.run(async () => !!document.querySelector('[data-zeph-search] input')), 'the search panel');
  await searchFor('a.b');
  // "a.b" must not match "axb" in plain.md.
  await until(
    () => app.run(async () => document.querySelector('[data-zeph-search]').textContent.includes('1 match in 1 file')),
    'the literal search result',
  );
  await app.run(async () => {
    const input = document.querySelector('[data-zeph-search] input');
    input.value = 'c++';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
  await until(
    () => app.run(async () => document.querySelector('[data-zeph-search]').textContent.includes('3 matches in 2 files')),
    'the c++ results',
  );
  await shot('library-search');
  await app.run(async () => {
    const row = [...document.querySelectorAll('[data-zeph-search] div[title]')].find((r) => r.textContent === 'old.md');
    row.click();
  });
  await until(
    () => app.run(async () => [...document.querySelectorAll('[role="tab"]')].some((t) => t.textContent.includes('old'))),
    'the opened result tab',
  );
  await app.run(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
});

test('a matched line opens its document at that line', async () => {
  await openLibraryView();
  await app.run(async () => {
    if (!document.querySelector('[data-zeph-search] input'))
      document.querySelector('[data-view-action="kova.zeph.toggleSearch"]').click();
  });
  await until(() => app.run(async () => !!document.querySelector('[data-zeph-search] input')), 'the search panel');
  await searchFor('tidewater');
  await until(
    () => app.run(async () => !!document.querySelector('[data-zeph-search] .kova-zeph-results-line')),
    'the matched line',
  );
  await app.run(async () => document.querySelector('[data-zeph-search] .kova-zeph-results-line').click());
  // The paragraph with the line is in view, near the top of the document's scroller.
  await until(
    () =>
      app.run(async () => {
        const scroller = document.querySelector('[data-kova-doc-scroll]');
        const block = [...(scroller?.querySelectorAll('p') ?? [])].find((p) => p.textContent === 'The tidewater line.');
        if (!block || scroller.scrollTop === 0) return false;
        const top = block.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
        return top >= 0 && top < scroller.clientHeight / 2;
      }),
    'the matched paragraph scrolled into view',
  );
  await shot('library-search-at-line');
  await app.run(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
});

test('the local graph shows the active document with its labels inside the picture, in both themes', async () => {
  await app.run(async () => {
    const toggle = document.querySelector('button[title="Toggle Secondary Side Bar"]');
    if (!document.querySelector('.kova-secondary-sidebar')) toggle?.click();
  });
  const graph = () =>
    app.run(async () => {
      const bar = document.querySelector('.kova-secondary-sidebar');
      const picture = [...(bar?.querySelectorAll('svg') ?? [])].find((svg) => svg.querySelector('text'));
      if (!picture) return null;
      const frame = picture.getBoundingClientRect();
      const labels = [...picture.querySelectorAll('text')].map((t) => t.getBoundingClientRect());
      const inside = labels.every((r) => r.left >= frame.left && r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom);
      const apart = labels.every((a, i) =>
        labels.every((b, j) => j <= i || a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top),
      );
      return { centre: picture.parentElement.previousElementSibling?.textContent ?? '', inside, apart, labels: labels.length };
    });
  const seen = await until(graph, 'the local graph with neighbours');
  assert.equal(seen.centre, 'long');
  assert.deepEqual([seen.inside, seen.apart], [true, true]);
  await shot('local-graph-light');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await until(() => app.run(async () => document.documentElement.getAttribute('data-theme') === 'dark'), 'the dark theme');
  await until(graph, 'the local graph in the dark theme');
  await shot('local-graph-dark');
  await app.run(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
});

test('dragging a document onto another folder moves the file', async () => {
  await openLibraryView();
  await until(() => app.run(async () => !!document.querySelector('[data-zeph-folder]')), 'the library tree');
  const from = join(notes, 'inbox', 'plain.md');
  const to = join(notes, 'archive', 'plain.md');
  await until(
    () =>
      app.run(async (from) => {
        const row = document.querySelector(`[data-zeph-doc="${CSS.escape(from)}"]`);
        if (!row) {
          for (const folder of document.querySelectorAll('[data-zeph-folder]'))
            if (folder.textContent.startsWith('inbox') && folder.textContent.includes('2')) folder.click();
        }
        return !!row;
      }, from),
    'the inbox document row',
  );
  await app.run(async (from, archive) => {
    const source = document.querySelector(`[data-zeph-doc="${CSS.escape(from)}"]`);
    const target = document.querySelector(`[data-zeph-folder="${CSS.escape(archive)}"]`);
    const transfer = new DataTransfer();
    const fire = (element, type) =>
      element.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    fire(source, 'dragstart');
    fire(target, 'dragenter');
    fire(target, 'dragover');
    fire(target, 'drop');
    fire(source, 'dragend');
  }, from, join(notes, 'archive'));
  await until(() => existsSync(to) && !existsSync(from), 'the file to move on disk');
  // The command re-indexes after the file has moved: the library holds the new path, not the old.
  const indexedPaths = async () => JSON.parse((await app.invoke('zeph_persist_load', {})).value).docs.map((d) => d.path);
  await until(async () => (await indexedPaths()).includes(to), 'the library to hold the moved document');
  assert.ok(!(await indexedPaths()).includes(from));
  await until(
    () => app.run(async (to) => !!document.querySelector(`[data-zeph-doc="${CSS.escape(to)}"]`), to),
    'the moved row in the tree',
  );
});
