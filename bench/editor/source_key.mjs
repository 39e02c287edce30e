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

import { spawn, execFile } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

import { launchApp, writeReturningStore } from '../../tests/e2e/app.mjs';
import { Keys, makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { writeGtkSettings, writeTypingPages } from '../screen/typingPages.mjs';
import { writeBareSourceEditor } from './bareSourceEditor.mjs';
import { processKinds, processTable, programProcesses, TICKS } from '../rest/processCpu.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = argv.splice(at, 2);
  return value;
};
const pairs = Number(option('--pairs', '5'));
const samples = Number(option('--samples', '15'));
const keyCount = Number(option('--keys', '60'));
const gaps = option('--gaps', '60,150').split(',').map(Number);
const showThreads = argv.includes('--threads') ? argv.splice(argv.indexOf('--threads'), 1) : null;
const binaries = argv.map((b) => resolve(b));
if (!(pairs > 0) || !(samples > 0) || !(keyCount > 0) || gaps.some((g) => !(g > 0)) || binaries.length === 0) {
  console.error('usage: source_key.mjs [--pairs N] [--samples N] [--keys N] [--gaps 60,150] A_BINARY [B_BINARY]');
  process.exit(2);
}

const build = resolve(process.env.KOVA_BUILD_DIR ?? 'build');
const inputLatency = join(build, 'bench/screen/input_latency');
const bareWebView = join(build, 'bench/startup/bare_webview');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);
const DIRECT = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
const SETTLE_MS = 2000;

const { scratch, text, notePath, textareaPage } = writeTypingPages('kova-source-key-');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const KEY_ARGS = ['key', 'a', 's', 'd', 'f', 'j', 'k', 'l', 'e'];

/** Median milliseconds of `input_latency` key samples (a sample without change counts as 5 s). */
async function keyResponse(at) {
  const { stdout } = await run(inputLatency, ['-n', String(samples), '-p', `${at.x},${at.y}`, ...KEY_ARGS], {
    timeout: 300_000,
  });
  return median(
    stdout
      .trim()
      .split('\n')
      .map((line) => (line === 'none' ? 5000 : Number(line))),
  );
}

const statTicks = (file) => {
  const stat = readFileSync(file, 'utf8');
  const close = stat.lastIndexOf(')');
  const fields = stat.slice(close + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, close), ticks: Number(fields[11]) + Number(fields[12]) };
};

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
      all += statTicks(`/proc/${pid}/stat`).ticks;
    } catch {
      continue;
    }
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const thread = statTicks(`/proc/${pid}/task/${tid}/stat`);
        if (tid === String(pid)) main += thread.ticks;
        const name = tid === String(pid) ? 'main' : thread.name.replace(/[-\d]+$/, '');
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

/** One launch of `binary` with the caret in the middle of the note in the source editor. */
async function measureProgram(binary) {
  process.env.KOVA_MD_BIN = binary;
  const dirs = makeScratchDirs('kova-source-key-bench-');
  writeGtkSettings(dirs.configHome);
  mkdirSync(join(dirs.dataHome, 'ai.kova.md'), { recursive: true });
  writeReturningStore(join(dirs.dataHome, 'ai.kova.md'));
  const app = await launchApp({ dirs, args: [notePath], env: DIRECT });
  try {
    await pollUntil(() => app.run(async () => document.querySelectorAll('.markdown-body p').length > 20 || null), {
      what: 'the note',
    });
    await sleep(2000);
    await app.session.pressKeys([[Keys.Control, 'e']]);
    await pollUntil(() => app.run(async () => !!document.querySelector('.markdown-body .qn-editable') || null), {
      what: 'edit mode',
    });
    await app.execute('kova.core.toggleSourceMode');
    await pollUntil(() => app.run(async () => !!document.querySelector('.cm-editor .cm-content') || null), {
      what: 'the source editor',
    });
    await sleep(1000);
    const line = await app.run(async () => {
      const scroller = document.querySelector('.cm-scroller');
      scroller.scrollTop = scroller.scrollHeight / 2;
      await new Promise((r) => setTimeout(r, 300));
      const r = scroller.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 2) };
    });
    await app.session.clickAt(line.x, line.y);
    await sleep(1000);
    const key = await keyResponse(line);
    await sleep(SETTLE_MS);
    const pids = programProcesses(processTable(), app);
    const cpu = [];
    for (const gap of gaps) cpu.push(await cpuPerKey(pids, gap));
    return { key, cpu };
  } finally {
    await app.close();
  }
}

/** The bare window showing `page`, its field focused. */
async function measureBare(page) {
  const configHome = join(scratch, 'bare-config');
  writeGtkSettings(configHome);
  const child = spawn(bareWebView, [`file://${page}`], {
    env: { ...process.env, ...DIRECT, XDG_CONFIG_HOME: configHome },
    detached: true,
    stdio: 'ignore',
  });
  try {
    await sleep(2500);
    const key = await keyResponse({ x: 800, y: 500 });
    await sleep(SETTLE_MS);
    const pids = processKinds(processTable(), [child.pid]);
    const cpu = [];
    for (const gap of gaps) cpu.push(await cpuPerKey(pids, gap));
    return { key, cpu };
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await sleep(500);
  }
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
