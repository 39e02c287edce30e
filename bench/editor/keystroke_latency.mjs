// Keystroke-to-paint latency while editing a 200 KB document (or KB kilobytes), under Xvfb:
// typing in the source editor, typing in a block of the block editor, and a
// block commit (Enter at the end of a paragraph: the text is written back, the
// document renders again and the caret lands in the new block).
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/editor/keystroke_latency.mjs [KEYS] [KB]   (default 40, 200)
//
// KOVA_MD_BIN names the program (default build/src/kova-md). Keys are real key presses sent
// through WebDriver one at a time; the page stamps each keydown and the first frame painted
// after it (an animation frame, then a task after that frame).

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchApp } from '../../tests/e2e/app.mjs';
import { Keys, makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';

const count = Number(process.argv[2] ?? 40);
const kilobytes = Number(process.argv[3] ?? 200);
if (!(count > 0) || !(kilobytes > 0)) {
  console.error('usage: node bench/editor/keystroke_latency.mjs [KEYS] [KB]   (positive numbers)');
  process.exit(2);
}
const { Control, Shift, End, Enter } = Keys;

function latencyDocument() {
  const parts = ['# Latency document', ''];
  let length = 0;
  const add = (...lines) => {
    parts.push(...lines);
    length += lines.reduce((sum, line) => sum + line.length + 1, 0);
  };
  for (let i = 1; length < kilobytes * 1000; i++) {
    add(`## Section ${i}`, '');
    add(`Paragraph ${i} with **bold**, *emphasis*, \`code\` and a [link](https://example.com/${i}) in it. `.repeat(3), '');
    add(`- item one of ${i}`, `- item two of ${i}`, '');
    add('```js', `const value${i} = ${i} * 2;`, '```', '');
  }
  return parts.join('\n');
}

const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p90: at(0.9), max: sorted[sorted.length - 1] };
};

const installProbe = (app) =>
  app.run(async () => {
    window.__lat = [];
    window.addEventListener(
      'keydown',
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
      },
      true,
    );
  });

/** Waits until the page has drawn frames without a long stall for a second (renders done). */
const quiet = (app) =>
  pollUntil(
    () =>
      app.run(
        () =>
          new Promise((resolve) => {
            let last = performance.now();
            const started = last;
            const tick = (now) => {
              if (now - last > 50) return resolve(null);
              last = now;
              if (now - started > 1000) resolve(true);
              else requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          }),
      ),
    { timeoutMs: 120_000, what: 'the page to settle' },
  );

async function typeEach(app, keys) {
  await app.run(async () => (window.__lat = []));
  for (const key of keys) {
    await app.session.pressKeys([key]);
    await new Promise((r) => setTimeout(r, 60));
  }
  await new Promise((r) => setTimeout(r, 300));
  return app.run(async () => window.__lat);
}

const dirs = makeScratchDirs('kova-bench-editor-');
mkdirSync(join(dirs.dataHome, 'ai.kova.md'), { recursive: true });
writeFileSync(
  join(dirs.dataHome, 'ai.kova.md', 'store.json'),
  JSON.stringify(Object.fromEntries(['welcomeShown', 'tourShown', 'zephOnboarded', 'hasPromptedDefault'].map((k) => [k, { value: true }]))),
);
const file = join(dirs.home, 'latency.md');
const text = latencyDocument();
writeFileSync(file, text);
const app = await launchApp({ dirs, args: [file] });
try {
  await pollUntil(() => app.run(async () => document.querySelectorAll('.markdown-body [data-editable]').length > 100 || null), {
    timeoutMs: 30_000,
    what: 'the document',
  });
  await installProbe(app);
  await quiet(app);
  await app.session.pressKeys([[Control, 'e']]);
  await pollUntil(() => app.run(async () => document.activeElement?.matches?.('.qn-editable') || null), {
    timeoutMs: 10_000,
    what: 'edit mode',
  });
  await app.session.pressKeys([[Control, Shift, 'e']]);
  await pollUntil(() => app.run(async () => document.querySelector('.cm-content') || null), {
    timeoutMs: 10_000,
    what: 'the source editor',
  });
  await quiet(app);
  await app.session.pressKeys([[Control, End]]);
  const source = await typeEach(app, [...'abcdefghij'.repeat(Math.ceil(count / 10))].slice(0, count));
  await app.session.pressKeys([[Control, Shift, 'e']]);
  await pollUntil(() => app.run(async () => document.querySelector('.markdown-body p[data-editable]') || null), {
    timeoutMs: 30_000,
    what: 'the block view',
  });
  await quiet(app);
  // Typing inside a block: nothing is written back until the block is left.
  await app.run(async () => {
    const p = document.querySelector('.markdown-body p[data-editable]');
    p.focus();
    const r = document.createRange();
    r.selectNodeContents(p);
    r.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await quiet(app);
  const block = await typeEach(app, [...'abcdefghij'.repeat(Math.ceil(count / 10))].slice(0, count));
  // A commit per key: Enter at the end of a paragraph splits it into a new block.
  const commits = [];
  for (let i = 0; i < Math.min(count, 20); i++) {
    await app.run(async () => {
      window.__commit = null;
      const t0 = { at: 0 };
      const before = document.activeElement?.dataset?.blockIndex;
      window.addEventListener('keydown', () => (t0.at = performance.now()), { capture: true, once: true });
      const watch = () => {
        const now = document.activeElement?.closest?.('[data-editable]');
        if (t0.at && now && now.dataset.blockIndex === String(Number(before) + 1) && now.isConnected) {
          setTimeout(() => (window.__commit = performance.now() - t0.at), 0);
          return;
        }
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    await app.session.pressKeys([Enter]);
    const ms = await pollUntil(() => app.run(async () => window.__commit), { timeoutMs: 10_000, what: 'the commit' });
    commits.push(ms);
    await app.session.typeText('x');
    await new Promise((r) => setTimeout(r, 150));
  }
  const round = (s) => Object.fromEntries(Object.entries(s).map(([k, v]) => [k, Math.round(v * 10) / 10]));
  console.log(`document: ${Math.round(text.length / 1024)} KB`);
  console.log('source editor keystroke to paint (ms):', round(stats(source)));
  console.log('block editor keystroke to paint, in a block (ms):', round(stats(block)));
  console.log('block commit, Enter to the new block painted (ms):', round(stats(commits)));
} finally {
  await app.close();
}
