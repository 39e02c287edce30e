// Milliseconds from the program's exec to its launch document rendered in its tab, under Xvfb.
//
//   xvfb-run -a node bench/frame/launch_document.mjs [RUNS]      (default 7)
//
// KOVA_MD_BIN names the program (default build/src/kova-md). The program is driven through
// WebDriver (the end-to-end harness); a wrapper records the wall-clock time right before it
// execs the program, and the page marks the moment the launch document's first rendering was
// drawn in its tab.
// Every run gets fresh folders holding a store of a returning user (no first-run steps).

import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchApp, programPath } from '../../tests/e2e/app.mjs';
import { pollUntil } from '../../tests/e2e/webdriver.mjs';

const runs = Number(process.argv[2] ?? 7);
if (!Number.isInteger(runs) || runs < 1) {
  console.error('usage: node bench/frame/launch_document.mjs [RUNS]   (RUNS is a positive whole number)');
  process.exit(2);
}

const program = programPath();
const scratch = mkdtempSync(join(tmpdir(), 'kova-bench-frame-'));
const wrapper = join(scratch, 'timed-kova-md');
writeFileSync(wrapper, '#!/bin/sh\ndate +%s%N > "$KOVA_BENCH_START_FILE"\nexec "$KOVA_BENCH_PROGRAM" "$@"\n');
chmodSync(wrapper, 0o755);
process.env.KOVA_MD_BIN = wrapper;
process.env.KOVA_BENCH_PROGRAM = program;

const returningUser = Object.fromEntries(
  ['welcomeShown', 'tourShown', 'tourShownReset', 'zephOnboarded', 'hasPromptedDefault'].map((k) => [k, { value: true }]),
);

async function oneRun(index) {
  const root = join(scratch, `run-${index}`);
  const dirs = { root, home: join(root, 'home'), dataHome: join(root, 'data'), configHome: join(root, 'config'), cacheHome: join(root, 'cache') };
  for (const dir of [dirs.home, dirs.dataHome, dirs.configHome, dirs.cacheHome]) mkdirSync(dir, { recursive: true });
  mkdirSync(join(dirs.dataHome, 'ai.kova.md'));
  writeFileSync(join(dirs.dataHome, 'ai.kova.md', 'store.json'), JSON.stringify({ ...returningUser, zephFolder: { value: dirs.home } }));
  const doc = join(dirs.home, 'Launch.md');
  writeFileSync(doc, '# Launch\n\n' + 'A paragraph of the launch document.\n\n'.repeat(50));
  const startFile = join(root, 'start');
  process.env.KOVA_BENCH_START_FILE = startFile;

  const app = await launchApp({ dirs, args: [doc] });
  try {
    const shownAt = await pollUntil(
      () =>
        app.run(async () => {
          const mark = performance.getEntriesByName('kova:launch-document-shown')[0];
          return mark ? performance.timeOrigin + mark.startTime : false;
        }),
      { timeoutMs: 15_000, what: 'the launch document to be drawn' },
    );
    const page = await app.run(async () => {
      const at = (name) => {
        const mark = performance.getEntriesByName(name)[0];
        return mark ? performance.timeOrigin + mark.startTime : null;
      };
      return {
        navigation: performance.timeOrigin,
        visible: at('kova:window-visible'),
        opened: at('kova:launch-document-opened'),
        firstPaint: at('kova:boot-first-paint'),
      };
    });
    const startedAt = Number(readFileSync(startFile, 'utf8').trim()) / 1e6;
    return {
      shown: shownAt - startedAt,
      navigation: page.navigation - startedAt,
      visible: page.visible - startedAt,
      opened: page.opened - startedAt,
      firstPaint: page.firstPaint - startedAt,
    };
  } finally {
    await app.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(i);
    results.push(r);
    console.log(
      `run ${i + 1}: navigation ${r.navigation.toFixed(0)}, window shown ${r.visible.toFixed(0)}, document opened ${r.opened.toFixed(0)}, ` +
        `first frame ${r.firstPaint.toFixed(0)}, launch document shown ${r.shown.toFixed(0)} ms`,
    );
  }
  const m = (key) => median(results.map((r) => r[key])).toFixed(0);
  console.log(
    `median over ${runs} runs (ms from exec): page navigation ${m('navigation')}, window shown ${m('visible')}, ` +
      `launch document opened ${m('opened')}, ` +
      `first frame of the shown window ${m('firstPaint')}, launch document shown in its tab ${m('shown')}`,
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
