// What the window repaints while a long document is drawn and after it, under Xvfb: every changed
// rectangle of the screen (X DAMAGE) for SECONDS after the open, summed per second as the share
// of the window repainted, with the web process's CPU in that second, and when the document's
// last line was on the page. A window at rest repaints nothing.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/screen/repaints.mjs [KB] [SECONDS]
//
// KB defaults to 1024, SECONDS to 30. KOVA_MD_BIN and KOVA_FRONTEND_DIST as for the end-to-end
// tests; KOVA_BUILD_DIR the build holding bench/screen/input_latency (default build).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { launchApp } from '../../tests/e2e/app.mjs';
import { realDocuments } from '../render/loadPipeline.mjs';
import { coresBetween, processTable, programProcesses } from '../rest/processCpu.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const sizeKb = Number(process.argv[2] ?? 1024);
const seconds = Number(process.argv[3] ?? 30);
const build = path.resolve(process.env.KOVA_BUILD_DIR || path.join(here, '../../build'));
const tool = path.join(build, 'bench/screen/input_latency');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-repaints-'));
const file = path.join(dir, 'long.md');
const LAST = 'The last line of the bench.';
fs.writeFileSync(file, `${realDocuments(sizeKb * 1024).text}\n\n${LAST}\n`);

const app = await launchApp({});
try {
  await app.skipFirstRun();
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const size = await app.run(async () => [window.innerWidth * devicePixelRatio, window.innerHeight * devicePixelRatio]);
  const windowArea = size[0] * size[1];
  const watcher = spawn(tool, ['rects', String(seconds * 1000)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const rects = [];
  const lines = readline.createInterface({ input: watcher.stdout });
  await new Promise((resolve) => {
    lines.on('line', (line) => {
      if (line === 'ready') return resolve();
      const [t, x, y, w, h] = line.split(' ').map(Number);
      rects.push({ t, x, y, w, h });
    });
  });
  const ended = new Promise((resolve) => watcher.on('exit', resolve));
  const opened = Date.now();
  await app.run(async (p) => {
    window.__benchDone = null;
    const start = performance.now();
    const look = () => {
      if (document.querySelector('.markdown-body')?.textContent.trimEnd().endsWith('The last line of the bench.'))
        window.__benchDone = performance.now() - start;
      else setTimeout(look, 50);
    };
    void window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path: p })}`);
    look();
  }, file);
  const cpu = [];
  let before = processTable();
  let drawn = null;
  for (let s = 0; s < seconds; s++) {
    await new Promise((resolve) => setTimeout(resolve, opened + (s + 1) * 1000 - Date.now()));
    const after = processTable();
    cpu.push(coresBetween(before, after, programProcesses(after, app), 1).web);
    before = after;
    if (drawn === null) drawn = await app.run(async () => window.__benchDone);
  }
  await ended;
  const perSecond = Array.from({ length: seconds }, () => ({ count: 0, area: 0, widest: 0 }));
  for (const r of rects) {
    const bucket = perSecond[Math.min(seconds - 1, Math.floor(r.t / 1000))];
    bucket.count++;
    bucket.area += r.w * r.h;
    bucket.widest = Math.max(bucket.widest, (r.w * r.h) / windowArea);
  }
  console.log(`${sizeKb} KB document, last line on the page ${drawn === null ? 'never' : `${Math.round(drawn)} ms`} after the open`);
  console.log('second  rects  window-share  largest  web-cores');
  perSecond.forEach((b, s) =>
    console.log(
      `${String(s + 1).padStart(6)}  ${String(b.count).padStart(5)}  ${(b.area / windowArea).toFixed(2).padStart(12)}  ${b.widest.toFixed(2).padStart(7)}  ${cpu[s].toFixed(3).padStart(9)}`,
    ),
  );
  const lastChange = rects.at(-1)?.t;
  console.log(`last change ${lastChange === undefined ? 'none' : `${(lastChange / 1000).toFixed(1)} s`} after the open`);
} finally {
  await app.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
