// A key in the source editor of a 100 KB note of real READMEs, for one or two builds side by
// side, against two bare web-view windows: the same CodeMirror editor on the same note alone
// (bareSourceEditor.mjs, what the editor itself needs) and a textarea holding the lines around
// the caret:
//   - key: X key press to the first changed pixels (`input_latency`: XTest in, X DAMAGE out);
//   - CPU per key: the web process's CPU over a run of KEYS keys typed GAP ms apart (XTest,
//     through xdotool), divided by KEYS: while the keys go in (with the page's own thread's
//     share), and with what follows until two seconds after the last.
// Launches go A, B, editor, textarea, A, B, editor, textarea ... Pin it to the CPUs to measure and give it its own display:
//
//   taskset -c 11-14 xvfb-run -a -s "-screen 0 1920x1200x24" node bench/editor/source_key.mjs
//       [--pairs N] [--samples N] [--keys N] [--gaps 60,150] [--threads] A_BINARY [B_BINARY]
//
// --threads also prints each run's CPU per key by thread of the web process.
// Needs a build with the bench targets (KOVA_BUILD_DIR, default build/). The windows paint
// directly, as the program does without a GPU.

import { execFile } from 'node:child_process';
import { rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

import { Keys, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { KEY_ARGS, median, screenResponse } from '../screen/keyTiming.mjs';
import { clickIntoSourceMiddle, launchOnNote, PAINTING_MODES, withBareWindow } from '../screen/keyWindows.mjs';
import { writeTypingPages } from '../screen/typingPages.mjs';
import { writeBareSourceEditor } from './bareSourceEditor.mjs';
import { benchArgs } from '../benchArgs.mjs';
import { processKinds, processTable, programProcesses, readStat, threadIds, TICKS } from '../rest/processCpu.mjs';

const args = benchArgs();
const pairs = args.number('--pairs', 5);
const samples = args.number('--samples', 15);
const keyCount = args.number('--keys', 60);
const gaps = args.option('--gaps', '60,150').split(',').map(Number);
const showThreads = args.flag('--threads');
const binaries = args.rest.map((b) => resolve(b));
if (!(pairs > 0) || !(samples > 0) || !(keyCount > 0) || gaps.some((g) => !(g > 0)) || binaries.length === 0) {
  console.error('usage: source_key.mjs [--pairs N] [--samples N] [--keys N] [--gaps 60,150] A_BINARY [B_BINARY]');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);
const DIRECT = PAINTING_MODES.direct;
const SETTLE_MS = 2000;

const { scratch, text, notePath, textareaPage } = writeTypingPages('kova-source-key-');

/** Median milliseconds of `input_latency` key samples at `at`. */
async function keyResponse(at) {
  return median(await screenResponse(samples, ['-p', `${at.x},${at.y}`, ...KEY_ARGS]));
}

/**
 * Ticks of the web processes in `pids` (threads that ended included), of their main threads
 * (named after the process), and of their live threads by name.
 */
function webTicks(pids) {
  let all = 0;
  let main = 0;
  const byName = {};
  for (const [pid, kind] of pids) {
    if (kind !== 'web') continue;
    try {
      all += readStat(`/proc/${pid}/stat`).ticks;
    } catch {
      continue;
    }
    for (const tid of threadIds(pid)) {
      try {
        const thread = readStat(`/proc/${pid}/task/${tid}/stat`);
        if (tid === String(pid)) main += thread.ticks;
        const name = tid === String(pid) ? 'main' : thread.comm.replace(/[-\d]+$/, '');
        byName[name] = (byName[name] ?? 0) + thread.ticks;
      } catch {
        // gone meanwhile
      }
    }
  }
  return { all, main, byName };
}

/**
 * CPU ms per key of the web processes while `keyCount` keys go in `gap` ms apart: while the keys
 * go in (`typing`, to 100 ms after the last) and with what follows them until things settle (`all`).
 */
async function cpuPerKey(pids, gap) {
  const letters = 'asdfjkle'.repeat(Math.ceil(keyCount / 8)).slice(0, keyCount);
  const before = webTicks(pids);
  await run('xdotool', ['type', '--delay', String(gap), letters], { timeout: 120_000 });
  await sleep(100);
  const typed = webTicks(pids);
  await sleep(SETTLE_MS);
  const after = webTicks(pids);
  const ms = (a, b) => ((a - b) * 1000) / TICKS / keyCount;
  const threads = Object.entries(typed.byName)
    .map(([name, t]) => [name, ms(t, before.byName[name] ?? 0)])
    .filter(([, v]) => v > 0)
    .sort((a, b) => b[1] - a[1]);
  if (showThreads)
    console.error(
      `  ${gap} ms apart, CPU ms per key while typing by thread: ${threads.map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ')}; ` +
        `after the last key ${(ms(after.all, typed.all) * keyCount).toFixed(0)} ms`,
    );
  return {
    typing: ms(typed.all, before.all),
    typingMain: ms(typed.main, before.main),
    all: ms(after.all, before.all),
  };
}

/** The key's response at `at`, then the CPU per key of the processes `processesOf()` finds, at each gap. */
async function keyFigures(at, processesOf) {
  const key = await keyResponse(at);
  await sleep(SETTLE_MS);
  const pids = processesOf();
  const cpu = [];
  for (const gap of gaps) cpu.push(await cpuPerKey(pids, gap));
  return { key, cpu };
}

/** One launch of `binary` with the caret in the middle of the note in the source editor. */
async function measureProgram(binary) {
  process.env.KOVA_MD_BIN = binary;
  const app = await launchOnNote({ prefix: 'kova-source-key-bench-', notePath, env: DIRECT });
  try {
    await app.session.pressKeys([[Keys.Control, 'e']]);
    await pollUntil(() => app.run(async () => !!document.querySelector('.markdown-body .qn-editable') || null), {
      what: 'edit mode',
    });
    const line = await clickIntoSourceMiddle(app);
    await sleep(1000);
    return await keyFigures(line, () => programProcesses(processTable(), app));
  } finally {
    await app.close();
  }
}

/** The bare window showing `page`, its field focused. */
async function measureBare(page) {
  return withBareWindow({ page, env: DIRECT, configHome: join(scratch, 'bare-config') }, (child) =>
    keyFigures({ x: 800, y: 500 }, () => processKinds(processTable(), [child.pid])),
  );
}

const editorPage = await writeBareSourceEditor(scratch, text);
const names = [...binaries.map((_, i) => String.fromCharCode(65 + i)), 'editor', 'bare'];
const results = Object.fromEntries(names.map((n) => [n, []]));
try {
  for (let p = 0; p < pairs; p++) {
    for (const [i, binary] of binaries.entries()) results[names[i]].push(await measureProgram(binary));
    results.editor.push(await measureBare(editorPage));
    results.bare.push(await measureBare(textareaPage));
    console.error(`round ${p + 1}: ${names.map((n) => `${n} ${JSON.stringify(results[n].at(-1))}`).join('  ')}`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const spread = (xs, digits = 1) =>
  `${median(xs).toFixed(digits)} (${Math.min(...xs).toFixed(digits)}-${Math.max(...xs).toFixed(digits)})`;
console.log(`${availableParallelism()} CPUs seen, ${pairs} interleaved rounds, ${samples} key samples, ${keyCount} keys a run`);
for (const [i, n] of names.entries()) {
  const r = results[n];
  const title = { editor: ' the same editor alone in a bare window', bare: ' a textarea in a bare window' };
  console.log(`${n}${i < binaries.length ? ` ${binaries[i]}` : title[n]}`);
  const keys = r.map((x) => x.key);
  const ratio = n === 'bare' ? '' : `   x textarea ${(median(keys) / median(results.bare.map((x) => x.key))).toFixed(2)}`;
  console.log(`  key to first changed pixel  ${spread(keys)} ms${ratio}`);
  for (const [g, gap] of gaps.entries()) {
    const pick = (k) => r.map((x) => x.cpu[g][k]);
    console.log(
      `  CPU per key, ${gap} ms apart: while typing ${spread(pick('typing'))} ms (the page's thread ${spread(pick('typingMain'))}),` +
        ` with what follows until ${SETTLE_MS / 1000} s after ${spread(pick('all'))} ms`,
    );
  }
}
