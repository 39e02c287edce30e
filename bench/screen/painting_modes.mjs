// The web view's two painting modes without a GPU, side by side: composited (every frame drawn
// by the compositor on the software rasterizer) and direct (pages painted straight into the
// window). For each mode, in interleaved pairs of launches:
//   - key: X key press to the first changed pixels, in the source editor and in a paragraph of
//     the block editor of a 100 KB note, against a bare web-view window with a textarea holding
//     the lines around the caret;
//   - wheel: a wheel notch to the first changed pixels over the note's reading view, against
//     the bare window showing the same text as a plain long page;
//   - scroll frames: how often the screen changed during a smooth scroll of the reading view,
//     the median and longest gap between two changes;
//   - CPU: the source editor left alone (after its caret stopped blinking), and the welcome
//     page while its wave plays.
// Run it under the CPUs to measure and its own display:
//
//   taskset -c 2,3 xvfb-run -a -s "-screen 0 1920x1200x24" node bench/screen/painting_modes.mjs [--pairs N] [--samples N]
//
// Needs a build with the bench targets (KOVA_BUILD_DIR, default build/); KOVA_MD_BIN and
// KOVA_FRONTEND_DIST as for the end-to-end tests.

import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';

import { launchApp, programPids } from '../../tests/e2e/app.mjs';
import { Keys, makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { escapeHtml, writeGtkSettings, writeTypingPages } from './typingPages.mjs';
import { coresOver } from '../rest/processCpu.mjs';
import { inputLatency, KEY_ARGS, median, screenResponse } from './keyTiming.mjs';
import { clickIntoSourceMiddle, launchOnNote, PAINTING_MODES, withBareWindow } from './keyWindows.mjs';
import { benchArgs } from '../benchArgs.mjs';

const args = benchArgs();
const pairs = args.number('--pairs', 5);
const samples = args.number('--samples', 15);
if (!(pairs > 0) || !(samples > 0)) {
  console.error('usage: painting_modes.mjs [--pairs N] [--samples N]');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const MODES = PAINTING_MODES;
const { scratch, text, notePath, textareaPage } = writeTypingPages('kova-painting-');
const longPage = join(scratch, 'long.html');
writeFileSync(
  longPage,
  `<!doctype html><meta charset="utf-8"><body style="font:16px/1.6 sans-serif;max-width:50em;margin:2em auto">${text
    .split(/\n\n+/)
    .map((p) => `<p>${escapeHtml(p)}</p>`)
    .join('\n')}`,
);

async function waitInPage(app, what, probe) {
  return pollUntil(() => app.run(probe), { what });
}

/** The figures of one launch of the program in `mode`. */
async function measureProgram(mode) {
  const app = await launchOnNote({ prefix: 'kova-painting-bench-', notePath, env: MODES[mode] });
  const figures = {};
  try {
    // The reading view's scroller and a point over the text, in screen pixels (the window is at the origin).
    const spot = await app.run(async () => {
      let el = document.querySelector('.markdown-body');
      while (el && !(el.scrollHeight > el.clientHeight + 10 && /auto|scroll/.test(getComputedStyle(el).overflowY)))
        el = el.parentElement;
      el.dataset.benchScroller = '1';
      el.scrollTop = el.scrollHeight / 3;
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    await sleep(500);
    figures.wheel = median(await screenResponse(samples, ['-p', `${spot.x},${spot.y}`, 'wheel']));
    const watcher = spawn(inputLatency, ['frames', '1500'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let watched = '';
    watcher.stdout.on('data', (chunk) => (watched += chunk));
    const ended = new Promise((r) => watcher.on('close', r));
    await pollUntil(async () => watched.startsWith('ready') || null, { what: 'the frame watcher', intervalMs: 10 });
    await app.run(async () => {
      document.querySelector('[data-bench-scroller]').scrollBy({ top: 4000, behavior: 'smooth' });
    });
    await ended;
    const [, changes, gap, longest] = watched.trim().split(/\s+/).map(Number);
    Object.assign(figures, { scrollChanges: changes, scrollGap: gap, scrollLongest: longest });

    // The block editor: the caret in a paragraph in the middle of the screen.
    await app.session.pressKeys([[Keys.Control, 'e']]);
    await waitInPage(app, 'edit mode', async () => !!document.querySelector('.markdown-body .qn-editable') || null);
    await sleep(1000);
    const paragraph = await app.run(async () => {
      const middleY = window.innerHeight / 2;
      const ps = [...document.querySelectorAll('.markdown-body p.qn-editable')];
      const p = ps.find((e) => e.getBoundingClientRect().top > middleY - 200) ?? ps[0];
      p.scrollIntoView({ block: 'center' });
      const r = p.getBoundingClientRect();
      return { x: Math.round(r.left + 10), y: Math.round(r.top + 8) };
    });
    await sleep(500);
    await app.session.clickAt(paragraph.x, paragraph.y);
    await waitInPage(app, 'the caret in a paragraph', async () => !!document.activeElement?.closest?.('p.qn-editable') || null);
    await sleep(500);
    figures.blockKey = median(await screenResponse(samples, ['-p', `${paragraph.x},${paragraph.y}`, ...KEY_ARGS]));

    // The source editor, the caret in the middle of the note.
    const line = await clickIntoSourceMiddle(app);
    await sleep(500);
    figures.sourceKey = median(await screenResponse(samples, ['-p', `${line.x},${line.y}`, ...KEY_ARGS]));
    // Left alone: the caret stops blinking 10 s after the last key.
    await sleep(12_000);
    figures.restSource = (await coresOver(10, programPids(app))).web;
  } finally {
    await app.close();
  }
  return figures;
}

/** The web process's cores while the welcome page's wave plays, in `mode`. */
async function measureWave(mode) {
  const dirs = makeScratchDirs('kova-painting-bench-');
  writeGtkSettings(dirs.configHome);
  const app = await launchApp({ dirs, env: MODES[mode] });
  try {
    await app.skipFirstRun();
    await waitInPage(app, 'the welcome page', async () => !!document.querySelector('.qn-interact') || null);
    await sleep(1000);
    return (await coresOver(8, programPids(app))).web;
  } finally {
    await app.close();
  }
}

/** The bare window's median response on `page` to `args` of input_latency, in `mode`. */
async function measureBare(mode, page, args) {
  return withBareWindow({ page, env: MODES[mode], configHome: join(scratch, 'bare-config') }, async () =>
    median(await screenResponse(samples, args)),
  );
}

const KINDS = ['sourceKey', 'blockKey', 'bareKey', 'wheel', 'bareWheel', 'scrollChanges', 'scrollGap', 'scrollLongest', 'restSource', 'wave'];
const results = Object.fromEntries(Object.keys(MODES).map((m) => [m, Object.fromEntries(KINDS.map((k) => [k, []]))]));
try {
  for (let p = 0; p < pairs; p++) {
    const order = p % 2 ? ['direct', 'composited'] : ['composited', 'direct'];
    for (const mode of order) {
      const r = results[mode];
      const program = await measureProgram(mode);
      for (const [k, v] of Object.entries(program)) r[k].push(v);
      r.bareKey.push(await measureBare(mode, textareaPage, KEY_ARGS));
      r.bareWheel.push(await measureBare(mode, longPage, ['-p', '800,500', 'wheel']));
      r.wave.push(await measureWave(mode));
      console.error(`pair ${p + 1} ${mode}: ${JSON.stringify(Object.fromEntries(KINDS.map((k) => [k, r[k].at(-1)])))}`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const spread = (xs, digits) =>
  `${median(xs).toFixed(digits)} (${Math.min(...xs).toFixed(digits)}-${Math.max(...xs).toFixed(digits)})`;
console.log(`${availableParallelism()} CPUs, ${pairs} interleaved pairs, ${samples} samples a launch; ms unless said`);
for (const [mode, r] of Object.entries(results)) {
  const ratio = (a, b) => (median(r[a]) / median(r[b])).toFixed(2);
  console.log(`${mode}:`);
  console.log(`  key, source editor   ${spread(r.sourceKey, 1)}   x bare ${ratio('sourceKey', 'bareKey')}`);
  console.log(`  key, block editor    ${spread(r.blockKey, 1)}   x bare ${ratio('blockKey', 'bareKey')}`);
  console.log(`  key, bare textarea   ${spread(r.bareKey, 1)}`);
  console.log(`  wheel, reading view  ${spread(r.wheel, 1)}   x bare ${ratio('wheel', 'bareWheel')}`);
  console.log(`  wheel, bare page     ${spread(r.bareWheel, 1)}`);
  console.log(`  smooth scroll: changes ${spread(r.scrollChanges, 0)}, median gap ${spread(r.scrollGap, 1)}, longest ${spread(r.scrollLongest, 1)}`);
  console.log(`  cores, source editor at rest   ${spread(r.restSource, 3)}`);
  console.log(`  cores, welcome wave playing    ${spread(r.wave, 3)}`);
}
