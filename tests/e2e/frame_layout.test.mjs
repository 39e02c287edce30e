// The frame's layout in the real window: the split view's side pane reading
// front matter, the panes in narrow windows, tab titles and the main tab kept
// in view, the tab list's dismissal, a canvas document filling its pane and
// the book reader's page line.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { launchApp } from './app.mjs';
import { Keys, makeScratchDirs, pollUntil } from './webdriver.mjs';

const dirs = makeScratchDirs('kova-frame-layout-');
const docs = join(dirs.home, 'docs');
mkdirSync(docs);
const notes = [];
for (let i = 1; i <= 9; i++) {
  const path = join(docs, `Keen canyon ${i}.md`);
  writeFileSync(path, `---\ntitle: Keen canyon ${i}\ntags: [walk, river]\n---\n\n# Canyon ${i}\n\nAbout canyon ${i}.\n`);
  notes.push(path);
}

let app;
after(async () => {
  await app?.close();
  rmSync(dirs.root, { recursive: true, force: true });
});

const until = (check, what) => pollUntil(check, { timeoutMs: 10_000, what });
const settle = () => app.run(async () => new Promise((resolve) => setTimeout(resolve, 600)));

const resize = async (width, height) => {
  await app.invoke('plugin:window|set_size', { value: { type: 'Logical', width, height } });
  await until(() => app.run(async (width) => window.innerWidth === width, width), `a ${width} px window`);
  await settle();
};

/** Left edge and width of each selector's first element (null when absent). */
const boxes = (selectors) =>
  app.run(async (selectors) => {
    const out = {};
    for (const selector of selectors) {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      out[selector] = box ? { left: Math.round(box.left), right: Math.round(box.right), width: Math.round(box.width) } : null;
    }
    return out;
  }, selectors);

const clickCentre = async (selector) => {
  const box = await app.run(async (selector) => {
    const rect = document.querySelector(selector)?.getBoundingClientRect();
    return rect ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 } : null;
  }, selector);
  assert.ok(box, `${selector} on screen`);
  await app.session.clickAt(box.x, box.y);
};

const mainTabLabel = () =>
  app.run(async () => document.querySelector('.kova-tab.is-main .kova-tab-label')?.textContent ?? null);

test('the split view: front matter read as such, and every pane usable at 1200 and 800 pixels', async () => {
  app = await launchApp({ dirs, args: [notes[0]] });
  await app.skipFirstRun();
  await until(async () => (await mainTabLabel()) === 'Keen canyon 1.md', 'the launch document');
  await app.execute('kova.core.openToSide', { path: notes[1] });
  await until(
    () => app.run(async () => Boolean(document.querySelector('.kova-side-pane .markdown-body h1'))),
    'the side pane',
  );
  const side = await app.run(async () => ({
    heading: document.querySelector('.kova-side-pane .markdown-body h1')?.textContent,
    text: document.querySelector('.kova-side-pane .markdown-body').textContent,
  }));
  assert.equal(side.heading, 'Canyon 2');
  assert.ok(!side.text.includes('title:') && !side.text.includes('Keen canyon'), side.text);

  await clickCentre('button[title="Toggle Secondary Side Bar"]');
  await until(() => app.run(async () => Boolean(document.querySelector('.kova-secondary-sidebar'))), 'the second side bar');
  const panes = ['.kova-main-pane', '.kova-side-pane', '.kova-sidebar', '.kova-secondary-sidebar'];
  const header = ['.kova-drag-region', '.kova-side-header', '.kova-side-header .kova-side-tab'];

  await resize(1200, 760);
  let at = await boxes([...panes, ...header]);
  assert.ok(at['.kova-main-pane'].width >= 360, JSON.stringify(at));
  assert.ok(at['.kova-side-pane'].width >= 280, JSON.stringify(at));
  assert.ok(at['.kova-sidebar'].width >= 180 && at['.kova-secondary-sidebar'].width >= 180, JSON.stringify(at));

  await resize(800, 700);
  at = await boxes([...panes, ...header]);
  // Both side bars at their least width; what is left is shared, the main pane keeping the larger part.
  assert.equal(at['.kova-sidebar'].width, 181, JSON.stringify(at));
  assert.equal(at['.kova-secondary-sidebar'].width, 181, JSON.stringify(at));
  assert.ok(at['.kova-main-pane'].width >= 200, JSON.stringify(at));
  assert.ok(at['.kova-side-pane'].width >= 140, JSON.stringify(at));
  assert.ok(at['.kova-main-pane'].width > at['.kova-side-pane'].width, JSON.stringify(at));
  assert.ok(at['.kova-secondary-sidebar'].right <= 800, JSON.stringify(at));
  // The tab strip ends where the side pane's header begins; nothing of it draws over the side tab.
  assert.ok(at['.kova-drag-region'].right <= at['.kova-side-header'].left + 1, JSON.stringify(at));
  assert.ok(at['.kova-side-header'].right <= 800, JSON.stringify(at));
  assert.ok(at['.kova-side-header .kova-side-tab'].width >= 100, JSON.stringify(at));

  await app.execute('kova.core.closeSide');
  await clickCentre('button[title="Toggle Secondary Side Bar"]');
  await until(() => app.run(async () => !document.querySelector('.kova-secondary-sidebar')), 'the second side bar gone');
});

test('tab titles stay readable with many tabs and the main tab stays in view when edit mode widens the toolbar', async () => {
  await resize(1200, 760);
  for (const path of notes.slice(2)) await app.execute('kova.core.openFile', { path });
  await until(async () => (await mainTabLabel()) === 'Keen canyon 9.md', 'the last note in front');
  await settle();
  const tabs = () =>
    app.run(async () => {
      const row = document.querySelector('.kova-tab-row').getBoundingClientRect();
      const main = document.querySelector('.kova-tab.is-main').getBoundingClientRect();
      return {
        cut: [...document.querySelectorAll('.kova-tab-label')]
          .filter((label) => label.scrollWidth > label.clientWidth + 1)
          .map((label) => label.textContent),
        mainInView: main.left >= row.left - 1 && main.right <= row.right + 1,
      };
    });
  const before = await tabs();
  assert.deepEqual(before.cut, []);
  assert.ok(before.mainInView);
  await app.session.pressKeys([[Keys.Control, 'e']]);
  await until(
    () => app.run(async () => Boolean(document.querySelector('.kova-doc-title[title="Click to rename"]'))),
    'edit mode',
  );
  await settle();
  assert.ok((await tabs()).mainInView, 'the main tab in view in edit mode');
  await app.session.pressKeys([[Keys.Control, 'e']]);
  await settle();
});

test("a tab title has the whole tab but for the main tab's close button, and a long main title fits an 800 px window", async () => {
  const long = join(docs, 'Notebook of experiments with a long name.md');
  writeFileSync(long, '# Notebook\n\nText.\n');
  await resize(1600, 900);
  await app.execute('kova.core.openFile', { path: long });
  await until(async () => (await mainTabLabel())?.startsWith('Notebook'), 'the long title in front');
  await settle();
  const room = () =>
    app.run(async () => {
      const row = document.querySelector('.kova-tab-row').getBoundingClientRect();
      return [...document.querySelectorAll('.kova-tab')].map((tab) => {
        const box = tab.getBoundingClientRect();
        const label = tab.querySelector('.kova-tab-label').getBoundingClientRect();
        return {
          main: tab.classList.contains('is-main'),
          spare: Math.round(box.right - label.right),
          inRow: box.left >= row.left - 1 && box.right <= row.right + 1,
          shown: Math.round(label.width),
        };
      });
    });
  // The others' close buttons take no room until the pointer is on the tab.
  for (const tab of (await room()).filter((t) => !t.main && t.inRow)) assert.ok(tab.spare <= 10, JSON.stringify(tab));
  await resize(800, 600);
  const main = (await room()).find((t) => t.main);
  assert.ok(main.inRow, `the main tab inside the row: ${JSON.stringify(main)}`);
  assert.ok(main.shown >= 60, `the main tab's title shown over ${main.shown} px`);
  await resize(1200, 760);
});

test('the list of all tabs closes on a press outside it and on Escape, not when the pointer leaves it', async () => {
  const listOpen = () => app.run(async () => Boolean(document.querySelector('.kova-tab-list')));
  await clickCentre('button[title="List all tabs"]');
  await until(listOpen, 'the tab list');
  // Drawn over the document, not clipped by the top bar.
  const shown = await app.run(async () => {
    const list = document.querySelector('.kova-tab-list');
    const box = list.getBoundingClientRect();
    return list.contains(document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 40)));
  });
  assert.ok(shown, 'the list is on screen');
  const list = await boxes(['.kova-tab-list']);
  await app.session.pointerActions([
    { type: 'pointerMove', origin: 'viewport', x: list['.kova-tab-list'].left + 40, y: 120 },
    { type: 'pointerMove', origin: 'viewport', x: 600, y: 500 },
  ]);
  await settle();
  assert.ok(await listOpen(), 'still open after the pointer left it');
  await app.session.clickAt(700, 500);
  await until(async () => !(await listOpen()), 'closed by a press outside');
  await clickCentre('button[title="List all tabs"]');
  await until(listOpen, 'the tab list again');
  await app.session.pressKeys([Keys.Escape]);
  await until(async () => !(await listOpen()), 'closed by Escape');
});

test('a canvas document in the reading view fills its whole pane without a frame', async () => {
  const board = join(docs, 'Board.md');
  writeFileSync(
    board,
    '---\nlayout: canvas\n---\n\n```canvas\nnode a at 60,60 "One"\nnode b at 400,300 "Two"\nedge a -> b\n```\n',
  );
  await app.execute('kova.core.openFile', { path: board });
  await until(() => app.run(async () => Boolean(document.querySelector('.qn-canvas-inline-stage'))), 'the canvas');
  await settle();
  const fit = await app.run(async () => {
    const pane = document.querySelector('.kova-doc-scroller').getBoundingClientRect();
    const host = document.querySelector('.qn-canvas-inline');
    const stage = host.querySelector('.qn-canvas-inline-stage').getBoundingClientRect();
    return {
      pane: [Math.round(pane.top), Math.round(pane.bottom), Math.round(pane.width)],
      stage: [Math.round(stage.top), Math.round(stage.bottom), Math.round(stage.width)],
      border: getComputedStyle(host).borderTopWidth,
    };
  });
  assert.deepEqual(fit.stage, fit.pane, JSON.stringify(fit));
  assert.equal(fit.border, '0px');
});

test("the book's page line never shows a total from a chapter not laid out yet", async () => {
  const words = (c, i) => `Paragraph ${i} of chapter ${c}. ${'The river bent around the canyon and the walkers followed it. '.repeat(4)}`;
  const chapters = [1, 2, 3, 4].map(
    (c) => `# Chapter ${c}\n\n${Array.from({ length: 8 + c * 3 }, (_, i) => words(c, i)).join('\n\n')}`,
  );
  const book = join(docs, 'Book.md');
  writeFileSync(book, `---\nlayout: book\n---\n\n${chapters.join('\n\n')}\n`);
  await app.execute('kova.core.openFile', { path: book });
  // Every line the indicator shows, frame by frame, while it opens and while it is paged through.
  const lines = () =>
    app.run(async () => {
      const seen = [];
      const start = performance.now();
      while (performance.now() - start < 1200) {
        const text = document.querySelector('[data-book-indicator]')?.textContent;
        if (text && seen[seen.length - 1] !== text) seen.push(text);
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      return seen;
    });
  const parse = (line) => line.match(/^Page (\d+) of (\d+) · \d+%$/).slice(1).map(Number);
  const opened = await lines();
  assert.equal(opened.length, 1, `one settled line on opening: ${opened}`);
  // Each turn changes the line once: within a chapter to the next page, across a chapter's end straight to
  // the next chapter's count (its estimate of the other chapters may then change the total, never twice).
  let last = opened[0];
  let crossed = 0;
  for (let turn = 0; turn < 12; turn++) {
    await app.session.pressKeys([Keys.ArrowRight]);
    const fresh = (await lines()).filter((line) => line !== last);
    assert.ok(fresh.length <= 1, `one line per turn: ${last} -> ${fresh.join(' -> ')}`);
    if (fresh.length === 0) continue;
    const [number, total] = parse(fresh[0]);
    const [before, totalBefore] = parse(last);
    if (total === totalBefore) assert.equal(number, before + 1, `${last} -> ${fresh[0]}`);
    else crossed++;
    last = fresh[0];
  }
  assert.ok(crossed >= 1, `twelve turns cross a chapter's end: ${last}`);
});
