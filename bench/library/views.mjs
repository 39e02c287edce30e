// The library's side-bar views over a large library in the real program: the tree's first
// paint with every folder open, its scrolling, and a search from the Enter key to the
// rendered results, timed in the page.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/library/views.mjs [RUNS] [DOCUMENTS]
//
// Defaults: 5 runs, 10,000 documents (100 folders). KOVA_MD_BIN names the program (default
// build/src/kova-md); KOVA_BUILD_DIR the build holding bench/library/library_layers_bench
// (default build), which writes the generated root.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchApp } from '../../tests/e2e/app.mjs';
import { makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2] ?? 5);
const documents = Number(process.argv[3] ?? 10_000);
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(documents) || documents < 1) {
  console.error('usage: node bench/library/views.mjs [RUNS] [DOCUMENTS]   (positive whole numbers)');
  process.exit(2);
}

const layers = join(process.env.KOVA_BUILD_DIR || join(repo, 'build'), 'bench/library/library_layers_bench');
const dirs = makeScratchDirs('kova-bench-views-');
const root = execFileSync(layers, [join(dirs.root, 'corpus'), '--corpus-only', String(documents)], {
  encoding: 'utf8',
}).trim();
const listing = execFileSync('find', [root, '-name', '*.md', '-type', 'f'], {
  encoding: 'utf8',
  maxBuffer: 1 << 26,
});
const paths = listing.split('\n').filter(Boolean).sort();
const folders = execFileSync('find', [root, '-mindepth', '1', '-type', 'd'], {
  encoding: 'utf8',
})
  .split('\n')
  .filter(Boolean);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];
const ms = (value) => `${value.toFixed(1)} ms`;

// Chart the root through the engine, then start again so that the front end loads it with
// every folder of the tree open (the tree's saved expansion).
const first = await launchApp({ dirs });
await first.session.setScriptTimeout(300_000);
const charted = await first.invoke('zeph_persist_ingest', {
  paths,
  root,
  force: null,
  lib: null,
});
if (!charted.ok) throw new Error(`charting failed: ${charted.message}`);
await first.close();
const store = join(dirs.dataHome, 'ai.kova.md', 'plugins.json');
const saved = existsSync(store) ? JSON.parse(readFileSync(store, 'utf8')) : {};
saved['kova.zeph:expandedFolders'] = { value: [root, ...folders] };
mkdirSync(dirname(store), { recursive: true });
writeFileSync(store, JSON.stringify(saved));

const app = await launchApp({ dirs });
const figures = {
  paint: [],
  render: [],
  full: [],
  fullRender: [],
  otherView: [],
  rows: 0,
  scroll: [],
  frames: [],
  narrowSearch: [],
  broadSearch: [],
  grep: [],
  narrowBackEnd: [],
  broadBackEnd: [],
  broadRank: [],
  broadDraw: [],
  narrowDraw: [],
};
try {
  await app.session.setScriptTimeout(120_000);
  await app.skipFirstRun();
  const openView = () =>
    app.run(async () => {
      document.querySelector('.kova-activitybar [aria-label="Zeph — Document Manager"]').click();
    });
  await openView();
  await pollUntil(
    () => app.run(async () => (document.querySelector('[data-zeph-tree]')?.textContent ?? '').includes(' stars ·')),
    { timeoutMs: 60_000, what: 'the library to load' },
  );
  for (let run = 0; run < runs; run += 1) {
    // Leave the view, then time its mount and the first painted rows.
    // The switch to another view, for comparison: what the frame itself costs.
    figures.otherView.push(
      await app.run(async () => {
        const start = performance.now();
        document.querySelector('.kova-activitybar [aria-label="Explorer"]').click();
        while (document.querySelector('[data-zeph-tree]')) await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - start;
      }),
    );
    const paint = await app.run(async () => {
      performance.clearMeasures('kova:zeph-tree-render');
      const start = performance.now();
      document.querySelector('.kova-activitybar [aria-label="Zeph — Document Manager"]').click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        // The first rows; the saved expansion (every folder open) follows when the setting is read.
        if (document.querySelectorAll('[data-zeph-territory]').length > 0) break;
      }
      const first = performance.now() - start;
      while (document.querySelectorAll('[data-zeph-doc]').length === 0)
        await new Promise((r) => requestAnimationFrame(r));
      const full = performance.now() - start;
      const renders = performance.getEntriesByName('kova:zeph-tree-render').map((m) => m.duration);
      return { first, full, render: renders[0] ?? 0, fullRender: Math.max(...renders) };
    });
    figures.paint.push(paint.first);
    figures.render.push(paint.render);
    figures.full.push(paint.full);
    figures.fullRender.push(paint.fullRender);
  }
  figures.rows = await app.run(async () => {
    const spacers = [...document.querySelector('[data-zeph-tree] > div:last-child').children];
    const rowH = spacers.find((c) => c.dataset.zephTerritory)?.getBoundingClientRect().height ?? 0;
    const painted = spacers.filter((c) => c.dataset.zephTerritory).length;
    const spacer = spacers
      .filter((c) => !c.dataset.zephTerritory)
      .reduce((sum, c) => sum + c.getBoundingClientRect().height, 0);
    return Math.round(painted + (rowH > 0 ? spacer / rowH : 0));
  });
  // Scrolled in rounds of 20 steps, so that each page script stays short on a busy machine.
  figures.scroll = { times: [], repaints: [] };
  for (let round = 0; round < 3; round += 1) {
    const scrolled = await app.run(async () => {
      let scroller = document.querySelector('[data-zeph-tree]').parentElement;
      while (scroller && !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY))
        scroller = scroller.parentElement;
      const times = [];
      const repaints = [];
      for (let step = 0; step < 20; step += 1) {
        const start = performance.now();
        // Queued after the tree's own scroll listener, so it runs right after the tree's repaint.
        const repainted = new Promise((r) =>
          scroller.addEventListener('scroll', () => requestAnimationFrame(() => r(performance.now())), { once: true }),
        );
        scroller.scrollTop += 1500;
        repaints.push((await repainted) - start);
        await new Promise((r) => requestAnimationFrame(r));
        times.push(performance.now() - start);
      }
      return { times, repaints };
    });
    figures.scroll.times.push(...scrolled.times);
    figures.scroll.repaints.push(...scrolled.repaints);
  }
  figures.frames = await app.run(async () => {
    const times = [];
    for (let step = 0; step < 20; step += 1) {
      const start = performance.now();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      times.push(performance.now() - start);
    }
    return times;
  });
  await app.run(async () => document.querySelector('[data-view-action="kova.zeph.toggleSearch"]').click());
  await pollUntil(() => app.run(async () => !!document.querySelector('[data-zeph-search] input')), {
    what: 'the search',
  });
  const search = (query) =>
    app.run(async (query) => {
      const input = document.querySelector('[data-zeph-search] input');
      const results = document.querySelector('[data-zeph-search] > div:last-child');
      input.value = query;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      // The reply's arrival, seen from the page: the rest is ranking and drawing.
      const handler = window.webkit.messageHandlers.kova;
      const original = Object.getPrototypeOf(handler).postMessage;
      let replied = 0;
      Object.defineProperty(handler, 'postMessage', {
        configurable: true,
        value: function (message) {
          const reply = original.call(this, message);
          if (message.cmd === 'zeph_grep_content') reply.then(() => (replied = performance.now()));
          return reply;
        },
      });
      const start = performance.now();
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const text = results.textContent;
        if (/ in \d+ files?|No matches\./.test(text)) {
          const end = performance.now();
          delete handler.postMessage;
          const rank = performance.getEntriesByName('kova:zeph-search-rank').pop()?.duration ?? 0;
          performance.clearMeasures('kova:zeph-search-rank');
          const draw = performance.getEntriesByName('kova:zeph-search-draw').pop()?.duration ?? 0;
          performance.clearMeasures('kova:zeph-search-draw');
          const summary = [...results.children]
            .map((c) => c.textContent)
            .find((t) => /^\d+ match(es)? in \d+ files?$/.test(t));
          return { ms: end - start, backEnd: replied - start, rank, draw, summary };
        }
      }
    }, query);
  let narrow;
  let broad;
  for (let run = 0; run < runs; run += 1) {
    narrow = await search('note 4242');
    figures.narrowSearch.push(narrow.ms);
    figures.narrowBackEnd.push(narrow.backEnd);
    broad = await search('ordinary notes');
    figures.broadSearch.push(broad.ms);
    figures.broadBackEnd.push(broad.backEnd);
    figures.broadRank.push(broad.rank);
    figures.broadDraw.push(broad.draw);
    figures.narrowDraw.push(narrow.draw);
    // The back-end search alone, called from the page with the same arguments.
    figures.grep.push(
      await app.run(async (paths) => {
        const start = performance.now();
        await window.webkit.messageHandlers.kova.postMessage({
          cmd: 'zeph_grep_content',
          args: { paths, query: 'ordinary notes', ignoreCase: true },
        });
        return performance.now() - start;
      }, paths),
    );
  }
  console.log(
    `library views: ${documents} documents, ${figures.rows} tree rows, ${runs} runs, load ${loadavg()[0].toFixed(2)}`,
  );
  console.log(
    `  tree first paint (click to painted rows): median ${ms(median(figures.paint))}, max ${ms(Math.max(...figures.paint))}`,
  );
  console.log(`    of which the tree's first render (structure and rows): median ${ms(median(figures.render))}`);
  console.log(
    `  tree with every folder open (10,000 rows windowed), click to rows: median ${ms(median(figures.full))}; its render: median ${ms(median(figures.fullRender))}`,
  );
  console.log(`    for comparison, switching to the Explorer view: median ${ms(median(figures.otherView))}`);
  console.log(
    `  tree scroll (1500 px, to the second frame): median ${ms(median(figures.scroll.times))}, p95 ${ms(p95(figures.scroll.times))}`,
  );
  console.log(
    `    to the end of the tree's repaint: median ${ms(median(figures.scroll.repaints))}, p95 ${ms(p95(figures.scroll.repaints))}`,
  );
  console.log(
    `    for comparison, two idle frames: median ${ms(median(figures.frames))}, p95 ${ms(p95(figures.frames))}`,
  );
  console.log(
    `  search "note 4242" (${narrow.summary}): median ${ms(median(figures.narrowSearch))}, reply after ${ms(median(figures.narrowBackEnd))}, drawing ${ms(median(figures.narrowDraw))}`,
  );
  console.log(
    `  search "ordinary notes" (${broad.summary}): median ${ms(median(figures.broadSearch))}, reply after ${ms(median(figures.broadBackEnd))}, drawing ${ms(median(figures.broadDraw))} (ranking ${ms(median(figures.broadRank))})`,
  );
  console.log(`    of which the back-end search alone: median ${ms(median(figures.grep))}`);
} finally {
  await app.close();
  rmSync(dirs.root, { recursive: true, force: true });
}
