// CPU of the program at rest, per process (the program and its web view's processes), in the
// states a user leaves it in: the first run with no document, the welcome page, the reading view,
// the block editor with the caret in a paragraph and the source editor. Each state is measured
// for two builds in interleaved pairs, from /proc/<pid>/stat before and after a quiet spell.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/rest/idle_cpu.mjs [--pairs N] [--quiet S]
//       [--settle S] [--states a,b] [--probe] A_BINARY [B_BINARY]
//
// --probe also prints what the page schedules in each state (timers, frame callbacks, animations).
//
// Prints, per state and build, the median cores of each process kind with the smallest and largest run.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchApp, RETURNING_FLAGS } from '../../tests/e2e/app.mjs';
import { coresBetween, processTable, programProcesses, readStat, threadIds } from './processCpu.mjs';
import { Keys, makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { benchArgs } from '../benchArgs.mjs';

const args = benchArgs();
const pairs = args.number('--pairs', 5);
const quietS = args.number('--quiet', 10);
const settleS = args.number('--settle', 4);
const probe = args.flag('--probe');
const allStates = ['first-run', 'welcome', 'reading', 'block', 'source'];
const states = args.option('--states', allStates.join(',')).split(',');
const binaries = args.rest;
if (binaries.length === 0 || states.some((s) => !allStates.includes(s))) {
  console.error(`usage: idle_cpu.mjs [--pairs N] [--quiet S] [--settle S] [--states ${allStates.join(',')}] A [B]`);
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function writeDocument(dirs, returning) {
  const data = join(dirs.dataHome, 'ai.kova.md');
  mkdirSync(data, { recursive: true });
  if (returning) {
    const flags = RETURNING_FLAGS;
    writeFileSync(join(data, 'store.json'), JSON.stringify(Object.fromEntries(flags.map((k) => [k, { value: true }]))));
  }
  const file = join(dirs.home, 'rest.md');
  const paragraphs = Array.from(
    { length: 40 },
    (_, i) => `Paragraph ${i + 1} of a note left open, with some words in it.`,
  );
  writeFileSync(file, `# A note at rest\n\n${paragraphs.join('\n\n')}\n`);
  return file;
}

async function reach(app, state) {
  const run = (fn, ...args) => app.run(fn, ...args);
  const waitFor = (what, probe) => pollUntil(() => run(probe), { timeoutMs: 15_000, what });
  if (state === 'first-run') {
    await waitFor(
      'the first-run dialog',
      async () => !!document.querySelector('[data-testid="zeph-onboarding"]') || null,
    );
    return;
  }
  if (state === 'welcome') {
    await app.skipFirstRun().catch(() => {});
    await waitFor('the welcome page', async () => !!document.querySelector('.qn-interact') || null);
    return;
  }
  await waitFor('the document', async () => !!document.querySelector('.markdown-body p') || null);
  if (state === 'reading') return;
  await app.session.pressKeys([[Keys.Control, 'e']]);
  await waitFor('edit mode', async () => !!document.querySelector('.markdown-body .qn-editable') || null);
  if (state === 'block') {
    const target = await run(async () => {
      const p = document.querySelectorAll('.markdown-body p.qn-editable')[2];
      const r = p.getBoundingClientRect();
      return {
        x: Math.round(r.left + 20),
        y: Math.round(r.top + r.height / 2),
      };
    });
    await app.session.clickAt(target.x, target.y);
    await waitFor('the caret in a paragraph', async () => !!document.activeElement?.closest?.('p.qn-editable') || null);
    return;
  }
  await app.session.pressKeys([[Keys.Control, Keys.Shift, 'e']]);
  await waitFor('the source editor', async () => !!document.querySelector('.cm-editor .cm-content') || null);
  await run(async () => document.querySelector('.cm-content').focus());
  await app.session.pressKeys([Keys.End]);
}

/** What the page schedules over two seconds: timers and frame callbacks by their source, running animations. */
async function pageActivity() {
  const seen = {};
  const note = (kind, f, d) => {
    const key = `${kind} ${d ?? ''} ${String(f).slice(0, 160)}`;
    seen[key] = (seen[key] || 0) + 1;
  };
  const { setTimeout: st, setInterval: si, requestAnimationFrame: raf } = window;
  window.setTimeout = (f, d, ...a) => (note('timeout', f, d), st(f, d, ...a));
  window.setInterval = (f, d, ...a) => (note('interval', f, d), si(f, d, ...a));
  window.requestAnimationFrame = (f) => (note('frame', f), raf(f));
  await new Promise((r) => st(r, 2000));
  Object.assign(window, {
    setTimeout: st,
    setInterval: si,
    requestAnimationFrame: raf,
  });
  const animations = document
    .getAnimations()
    .filter((a) => a.playState === 'running')
    .map((a) => `${a.animationName ?? a.transitionProperty ?? a.constructor.name} on ${a.effect?.target?.className}`);
  return {
    seen,
    animations,
    focused: document.hasFocus(),
    visibility: document.visibilityState,
  };
}

/** Ticks of each thread of the given processes, by thread name; since `before` when given. */
function threadTicks(pids, before = null) {
  const ticks = {};
  for (const pid of pids.keys()) {
    for (const tid of threadIds(pid)) {
      try {
        const thread = readStat(`/proc/${pid}/task/${tid}/stat`);
        const name = thread.comm.replace(/-\d+$/, '');
        ticks[name] = (ticks[name] ?? 0) + thread.ticks;
      } catch {
        // gone meanwhile
      }
    }
  }
  if (!before) return ticks;
  return Object.fromEntries(
    Object.entries(ticks)
      .map(([name, t]) => [name, t - (before[name] ?? 0)])
      .filter(([, t]) => t > 0)
      .sort((a, b) => b[1] - a[1]),
  );
}

async function measureOnce(binary, state) {
  const dirs = makeScratchDirs('kova-rest-bench-');
  const file = state === 'first-run' || state === 'welcome' ? null : writeDocument(dirs, true);
  const app = await launchApp({ dirs, args: file ? [file] : [] });
  try {
    await reach(app, state);
    await sleep(settleS * 1000);
    if (probe) console.log(state, JSON.stringify(await app.run(pageActivity)));
    const before = processTable();
    const pids = programProcesses(before, app);
    const threadsBefore = probe ? threadTicks(pids) : null;
    await sleep(quietS * 1000);
    const after = processTable();
    if (probe) console.log(state, 'busiest threads', JSON.stringify(threadTicks(pids, threadsBefore)));
    return coresBetween(before, after, pids, quietS);
  } finally {
    await app.close();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `${median(xs).toFixed(3)} [${Math.min(...xs).toFixed(3)}-${Math.max(...xs).toFixed(3)}]`;

console.log(`cores at rest over ${quietS} s after ${settleS} s, median [min-max] of ${pairs} interleaved runs`);
for (const state of states) {
  const runs = binaries.map(() => ({ program: [], web: [], network: [] }));
  for (let i = 0; i < pairs; i++) {
    for (const [b, binary] of binaries.entries()) {
      process.env.KOVA_MD_BIN = binary;
      const cores = await measureOnce(binary, state);
      for (const kind of Object.keys(cores)) runs[b][kind].push(cores[kind]);
    }
  }
  for (const [b, binary] of binaries.entries()) {
    const r = runs[b];
    console.log(`${state.padEnd(10)} ${String.fromCharCode(65 + b)} ${binary}`);
    console.log(`  program ${fmt(r.program)}  web ${fmt(r.web)}  network ${fmt(r.network)}`);
  }
}
