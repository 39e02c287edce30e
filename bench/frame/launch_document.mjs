// Milliseconds from the program's exec to its launch document rendered in its tab, under Xvfb.
//
//   xvfb-run -a node bench/frame/launch_document.mjs [RUNS]      (default 7)
//
// KOVA_MD_BIN names the program (default build/src/kova-md); KOVA_BUILD_DIR the build that holds
// the bench tools (default build). The program is driven through WebDriver (the end-to-end
// harness); a wrapper records the wall-clock time right before it execs the program, the bench's
// X tool the moment the window is mapped, and the page marks the moment the launch document's
// first rendering was drawn in its tab.
// Every run gets fresh folders holding a store of a returning user (no first-run steps). The
// cache folder is shared, as a returning user's is: the software renderer keeps its compiled
// shaders there, and with an empty one the window's first frame came 150-200 ms later. One
// untimed run fills it.

import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { launchApp, programPath } from '../../tests/e2e/app.mjs';
import { pollUntil } from '../../tests/e2e/webdriver.mjs';

const runs = Number(process.argv[2] ?? 7);
if (!Number.isInteger(runs) || runs < 1) {
  console.error('usage: node bench/frame/launch_document.mjs [RUNS]   (RUNS is a positive whole number)');
  process.exit(2);
}

const program = programPath();
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const waitMapped = join(resolve(process.env.KOVA_BUILD_DIR || join(repo, 'build')), 'bench/startup/wait_mapped');
const scratch = mkdtempSync(join(tmpdir(), 'kova-bench-frame-'));
const sharedCache = join(scratch, 'cache');
const wrapper = join(scratch, 'timed-kova-md');
writeFileSync(wrapper, '#!/bin/sh\ndate +%s%N > "$KOVA_BENCH_START_FILE"\nexec "$KOVA_BENCH_PROGRAM" "$@"\n');
chmodSync(wrapper, 0o755);
process.env.KOVA_MD_BIN = wrapper;
process.env.KOVA_BENCH_PROGRAM = program;

const returningUser = Object.fromEntries(
  ['welcomeShown', 'tourShown', 'zephOnboarded', 'hasPromptedDefault'].map((k) => [
    k,
    { value: true },
  ]),
);

/** Resolves with the wall-clock time (ms) of the next top-level window mapped, once the tool listens. */
async function watchForMap(attemptsLeft = 4) {
  const tool = spawn(waitMapped, ['-t', '30', '-w'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: tool.stdout })[Symbol.asyncIterator]();
  const first = await lines.next();
  if (first.done || first.value !== 'listening') {
    // Now and then the display refused a connection right after the last run's program ended.
    if (attemptsLeft > 0 && existsSync(waitMapped)) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      return watchForMap(attemptsLeft - 1);
    }
    throw new Error(`${waitMapped} did not start (build the bench targets)`);
  }
  return {
    mapped: lines.next().then((line) => {
      if (line.done) throw new Error('no window was mapped');
      return Number(line.value);
    }),
    stop: () => tool.kill(),
  };
}

async function oneRun(index) {
  const root = join(scratch, `run-${index}`);
  const dirs = {
    root,
    home: join(root, 'home'),
    dataHome: join(root, 'data'),
    configHome: join(root, 'config'),
    cacheHome: sharedCache,
  };
  for (const dir of [dirs.home, dirs.dataHome, dirs.configHome, dirs.cacheHome]) mkdirSync(dir, { recursive: true });
  mkdirSync(join(dirs.dataHome, 'ai.kova.md'));
  writeFileSync(
    join(dirs.dataHome, 'ai.kova.md', 'store.json'),
    JSON.stringify({ ...returningUser, zephFolder: { value: dirs.home } }),
  );
  const doc = join(dirs.home, 'Launch.md');
  writeFileSync(doc, '# Launch\n\n' + 'A paragraph of the launch document.\n\n'.repeat(50));
  const startFile = join(root, 'start');
  process.env.KOVA_BENCH_START_FILE = startFile;

  const watcher = await watchForMap();
  const app = await launchApp({ dirs, args: [doc] }).catch((error) => {
    watcher.stop();
    throw error;
  });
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
    const mappedAt = await watcher.mapped;
    return {
      mapped: mappedAt - startedAt,
      shown: shownAt - startedAt,
      navigation: page.navigation - startedAt,
      visible: page.visible - startedAt,
      opened: page.opened - startedAt,
      firstPaint: page.firstPaint - startedAt,
    };
  } finally {
    watcher.stop();
    await app.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

try {
  mkdirSync(sharedCache);
  await oneRun('warm-up');
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(i);
    results.push(r);
    console.log(
      `run ${i + 1}: navigation ${r.navigation.toFixed(0)}, window mapped ${r.mapped.toFixed(0)}, ` +
        `page visible ${r.visible.toFixed(0)}, document opened ${r.opened.toFixed(0)}, first frame ${r.firstPaint.toFixed(0)}, ` +
        `launch document shown ${r.shown.toFixed(0)} ms (${(r.shown - r.mapped).toFixed(0)} after the map)`,
    );
  }
  const m = (key) => median(results.map((r) => r[key])).toFixed(0);
  console.log(
    `median over ${runs} runs (ms from exec): page navigation ${m('navigation')}, window mapped ${m('mapped')}, ` +
      `page visible ${m('visible')}, launch document opened ${m('opened')}, first frame of the shown window ${m('firstPaint')}, ` +
      `launch document shown in its tab ${m('shown')}`,
  );
  console.log(
    `launch document shown after the window was mapped: median ${median(results.map((r) => r.shown - r.mapped)).toFixed(0)} ms`,
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
