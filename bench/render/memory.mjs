// Memory of a long real document in the window beside a bare web view holding the same text
// (markdown-it's HTML of it, in the same painting mode): the proportional set size (PSS, from
// /proc/<pid>/smaps_rollup) of the web processes once the document is drawn and settled
// (SETTLE_MS, default 5 s), again 35 s later (the rendering workers go after 30 s without work),
// and the peak RSS while it was drawn. `A_BINARY:A_DIST [B_BINARY:B_DIST]` compares two builds,
// interleaved over PAIRS (default 3) rounds; each round measures the bare view once.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/render/memory.mjs [KB, default 1024] A [B]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { launchApp, webProcessMb, webProcessPids } from '../../tests/e2e/app.mjs';
import { frontend, frontendImport, realDocuments } from './loadPipeline.mjs';

const args = process.argv.slice(2);
const sizeKb = /^\d+$/.test(args[0] ?? '') ? Number(args.shift()) : 1024;
const builds = args.length ? args : [`${process.env.KOVA_MD_BIN ?? ''}:${process.env.KOVA_FRONTEND_DIST ?? ''}`];
const pairs = Number(process.env.PAIRS ?? 3);
const settleMs = Number(process.env.SETTLE_MS ?? 5000);
const buildDir = process.env.KOVA_BUILD_DIR ?? path.resolve(frontend, '../build');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The program's painting under Xvfb: a document under two megabytes is painted directly.
const direct = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' };

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-render-memory-'));
const file = path.join(dir, 'long.md');
const text = `${realDocuments(sizeKb * 1024).text}\n\nThe last line of the bench.\n`;
fs.writeFileSync(file, text);

function pssMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // the process ended while we looked
    }
  }
  return kb / 1024;
}

/** The web processes below `root` (a bare view's). */
function webProcessesBelow(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      children.set(Number(name), { ppid, comm });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, { ppid, comm }] of children)
      if (ppid === pid) {
        if (comm.startsWith('WebKitWebProces')) found.push(child);
        walk(child);
      }
  };
  walk(root);
  return found;
}

async function program(build) {
  const [bin, dist] = build.split(':');
  if (bin) process.env.KOVA_MD_BIN = bin;
  if (dist) process.env.KOVA_FRONTEND_DIST = dist;
  const app = await launchApp({});
  try {
    await sleep(1000);
    await app.run(async (path) => {
      void window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path })}`);
    }, file);
    let peak = 0;
    const started = Date.now();
    for (;;) {
      await sleep(200);
      peak = Math.max(peak, webProcessMb(app));
      const done = await app.run(async () => {
        let last = document.querySelector('.markdown-body');
        while (last?.lastChild) last = last.lastChild;
        return last?.textContent.trim() === 'The last line of the bench.';
      });
      if (done) break;
      if (Date.now() - started > 300_000) throw new Error('the document was not drawn within five minutes');
    }
    const drawnS = (Date.now() - started) / 1000;
    await sleep(settleMs);
    const settled = pssMb(webProcessPids(app));
    await sleep(35_000);
    const later = pssMb(webProcessPids(app));
    return { drawnS, peak, settled, later };
  } finally {
    await app.close();
  }
}

async function bare() {
  const { default: markdownit } = await frontendImport('markdown-it');
  const page = path.join(dir, 'bare.html');
  const html = markdownit({ html: true, linkify: true }).render(text);
  fs.writeFileSync(page, `<!doctype html><meta charset="utf-8"><body>${html}</body>`);
  const child = spawn(path.join(buildDir, 'bench/startup/bare_webview'), [`file://${page}`], {
    env: { ...process.env, ...direct },
    detached: true,
    stdio: 'ignore',
  });
  try {
    await sleep(8000 + settleMs);
    return pssMb(webProcessesBelow(child.pid));
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await sleep(500);
  }
}

const figures = builds.map(() => []);
const bares = [];
try {
  for (let r = 0; r < pairs; r++) {
    bares.push(await bare());
    console.log(`round ${r + 1}: bare web view ${bares.at(-1).toFixed(0)} MB PSS`);
    for (const [i, build] of builds.entries()) {
      const out = await program(build);
      figures[i].push(out);
      console.log(
        `round ${r + 1}, ${build}: drawn in ${out.drawnS.toFixed(1)} s, peak ${out.peak.toFixed(0)} MB RSS, ${out.settled.toFixed(0)} MB PSS drawn, ${out.later.toFixed(0)} MB PSS 35 s later`,
      );
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
const bareMb = median(bares);
console.log(`${sizeKb} KB, ${pairs} rounds; bare web view ${bareMb.toFixed(0)} MB PSS (${range(bares)})`);
for (const [i, build] of builds.entries()) {
  const settled = figures[i].map((f) => f.settled);
  const later = figures[i].map((f) => f.later);
  console.log(
    `${build}: drawn ${median(settled).toFixed(0)} MB PSS (${range(settled)}, ${(median(settled) / bareMb).toFixed(2)}x the bare view), 35 s later ${median(later).toFixed(0)} MB (${range(later)}, ${(median(later) / bareMb).toFixed(2)}x), peak ${median(figures[i].map((f) => f.peak)).toFixed(0)} MB RSS`,
  );
}
