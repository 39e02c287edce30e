// The file tree over a folder of 10,000 Markdown files in the real window:
// the time from switching the tree on to its rows drawn, the rows kept in the
// page (it draws only what is in view), and the frame times while it scrolls.
//
//   xvfb-run -a node bench/frame/file_tree.mjs [FILES]      (default 10000)
//
// KOVA_MD_BIN names the program (default build/src/kova-md).

import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchApp } from '../../tests/e2e/app.mjs';
import { makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';

const files = Number(process.argv[2] ?? 10_000);
const dirs = makeScratchDirs('kova-bench-tree-');
const project = join(dirs.home, 'project');
mkdirSync(join(project, '.git'), { recursive: true });
for (let i = 0; i < files; i++) writeFileSync(join(project, `note-${String(i).padStart(5, '0')}.md`), `# Note ${i}\n`);
const doc = join(project, 'note-00000.md');
const returningUser = Object.fromEntries(
  ['welcomeShown', 'tourShown', 'zephOnboarded', 'hasPromptedDefault'].map((k) => [k, { value: true }]),
);
mkdirSync(join(dirs.dataHome, 'ai.kova.md'), { recursive: true });
writeFileSync(join(dirs.dataHome, 'ai.kova.md', 'store.json'), JSON.stringify(returningUser));

const app = await launchApp({ dirs, args: [doc] });
// listing 10,000 entries through the channel takes seconds on a busy machine
await app.session.setScriptTimeout(120_000);
try {
  await pollUntil(() => app.run(async () => Boolean(document.querySelector('.kova-tab.is-main'))), {
    what: 'the document',
  });
  const runs = [];
  for (let run = 0; run < 3; run++) {
    runs.push(
      await app.run(async () => {
        const settle = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const press = (key, init = {}) =>
          window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
        press(',', { ctrlKey: true });
        const toggle = () => document.querySelector('[aria-label="Show file tree"]');
        // the settings dialog loads on first use
        while (!toggle()) await settle();
        if (toggle().getAttribute('aria-checked') === 'true') {
          toggle().click();
          await settle();
        }
        performance.clearMarks('kova:filetree-listed');
        const started = performance.now();
        toggle().click();
        document.querySelector('[aria-label="Close settings"]').click();
        // the first frame that shows the folder's files
        for (;;) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
          if (document.querySelectorAll('.kova-tree-row').length > 2) break;
          if (performance.now() - started > 60_000) throw new Error('no tree rows');
        }
        const drawn = performance.now();
        const listed = performance.getEntriesByName('kova:filetree-listed').pop()?.startTime ?? started;
        return { total: drawn - started, afterListing: drawn - listed };
      }),
    );
  }
  // frames of the idle window, for comparison with those while scrolling
  const idle = await app.run(async () => {
    const frames = [];
    let last = performance.now();
    for (let i = 0; i < 120; i++) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      frames.push(now - last);
      last = now;
    }
    frames.sort((a, b) => a - b);
    return frames[frames.length >> 1];
  });
  const scrollAt = (step, selector = null) => app.run(async (step, selector) => {
    const body = selector
      ? document.querySelector(selector)
      : document.querySelector('.kova-filetree').closest('.kova-section-body');
    body.scrollTop = 0;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const frames = [];
    let last = performance.now();
    for (let i = 0; i < 240; i++) {
      body.scrollTop += step;
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      frames.push(now - last);
      last = now;
    }
    frames.sort((a, b) => a - b);
    return {
      rowsInPage: document.querySelectorAll('.kova-tree-row').length,
      reachedRow: document.querySelector('.kova-tree-row:last-child')?.textContent,
      median: frames[frames.length >> 1],
      p95: frames[Math.floor(frames.length * 0.95)],
      worst: frames[frames.length - 1],
    };
  }, step, selector);
  const wheel = await scrollAt(60);
  // the same scrolling over the side bar's outline-free document area, for comparison
  const sideBarBaseline = await app.run(async () => {
    const pad = document.createElement('div');
    pad.style.height = '200000px';
    document.querySelector('.kova-doc-scroller').appendChild(pad);
    return true;
  });
  const documentScroll = sideBarBaseline ? await scrollAt(60, '.kova-doc-scroller') : null;
  const scrolling = await scrollAt(400);
  const listDir = await app.run(async (path) => {
    const started = performance.now();
    await window.webkit.messageHandlers.kova.postMessage({ cmd: 'list_dir', args: { path } });
    return performance.now() - started;
  }, project);
  const median = (key) => runs.map((r) => r[key]).sort((a, b) => a - b)[runs.length >> 1];
  console.log(`file tree of ${files} files:`);
  console.log(`  switched on to rows drawn: median ${median('total').toFixed(0)} ms, of it list_dir's reply ${listDir.toFixed(0)} ms`);
  console.log(`  listing arrived to rows drawn (the tree's own work): median ${median('afterListing').toFixed(0)} ms`);
  console.log(
    `  scrolling 60 px a frame: median ${wheel.median.toFixed(1)} ms, p95 ${wheel.p95.toFixed(1)} ms a frame ` +
      `(the document area scrolled alike: median ${documentScroll.median.toFixed(1)} ms)`,
  );
  console.log(
    `  scrolling 400 px a frame: median ${scrolling.median.toFixed(1)} ms, p95 ${scrolling.p95.toFixed(1)} ms, ` +
      `worst ${scrolling.worst.toFixed(1)} ms a frame (idle window: median ${idle.toFixed(1)} ms); ${scrolling.rowsInPage} rows in the page (last shown: ${scrolling.reachedRow})`,
  );
} finally {
  await app.close();
  rmSync(dirs.root, { recursive: true, force: true });
}
