// The web process's memory (PSS, with RSS beside it) around the star map of a large library, in
// the real window (under xvfb-run): before the map is opened, with it drawn, and at times after
// its tab is closed.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/starmap/memory.mjs [DOCUMENTS]   (default 10000)
//
// KOVA_MD_BIN names the program (default build/src/kova-md); KOVA_BUILD_DIR the build holding
// bench/library/library_layers_bench (default build), which writes the generated root.
// The figures are the sum over the program's web processes and any GPU process the web view
// starts (the GPU process's share is told beside it when there is one).
// MAPS=<folder> writes each web process's smaps and glibc's malloc_info (through gdb) there
// before the map opens, while it is open and 60 s after it closed, and prints what grew by
// mapping (bench/starmap/mappings.mjs reads two such files).
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchApp, programPids } from '../../tests/e2e/app.mjs';
import { childPids, makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';
import { compareFiles } from './mappings.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const documents = Number(process.argv[2] ?? 10_000);
const layers = join(process.env.KOVA_BUILD_DIR || join(repo, 'build'), 'bench/library/library_layers_bench');
const dirs = makeScratchDirs('kova-bench-starmap-memory-');
const root = execFileSync(layers, [join(dirs.root, 'corpus'), '--corpus-only', String(documents)], {
  encoding: 'utf8',
}).trim();
const paths = execFileSync('find', [root, '-name', '*.md', '-type', 'f'], { encoding: 'utf8', maxBuffer: 1 << 26 })
  .split('\n')
  .filter(Boolean)
  .sort();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The processes the page runs in, below the program's own: its web processes and, when the web
// view draws in one, its GPU process.
const pageProcesses = (app) => {
  const found = [];
  const visit = (pid) => {
    let command = '';
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      return; // the process ended while we looked
    }
    if (command.includes('WebKitWebProcess')) found.push({ pid, kind: 'web' });
    else if (command.includes('WebKitGPUProcess')) found.push({ pid, kind: 'gpu' });
    childPids(pid).forEach(visit);
  };
  programPids(app).forEach(visit);
  return found;
};
// Their proportional set size, what they hold of the machine, and their resident size, in MB.
const webProcessMb = (app) => {
  let pss = 0;
  let rss = 0;
  let gpu = null;
  for (const { pid, kind } of pageProcesses(app)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += kb;
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      if (kind === 'gpu') gpu = (gpu ?? 0) + kb / 1024;
    } catch {
      // the process ended while we looked
    }
  }
  return { pss: pss / 1024, rss: rss / 1024, gpu };
};
const mapsDir = process.env.MAPS ? resolve(process.env.MAPS) : null;
// The web processes' mappings and the C heap's own account of itself, kept under `moment`.
const keepMappings = (app, moment) => {
  if (!mapsDir) return;
  mkdirSync(mapsDir, { recursive: true });
  for (const { pid, kind } of pageProcesses(app)) {
    const stem = join(mapsDir, `${moment}-${kind}-${pid}`);
    try {
      writeFileSync(`${stem}.smaps`, readFileSync(`/proc/${pid}/smaps`, 'utf8'));
      // malloc_info writes through the process's own stdio; gdb holds it for a second or two.
      execFileSync(
        'gdb',
        ['-p', String(pid), '-batch', '-nx', '-ex', `set $f = (void*)fopen("${stem}.malloc.xml", "w")`,
          '-ex', 'call (int)malloc_info(0, $f)', '-ex', 'call (int)fclose($f)'],
        // a gdb that hangs on its attach must not hold the bench
        { stdio: 'ignore', timeout: 30_000 },
      );
    } catch {
      // the process ended while we looked
    }
  }
};
const shown = ({ pss, rss, gpu }) =>
  `${pss.toFixed(0)} MB (RSS ${rss.toFixed(0)}${gpu === null ? '' : `, GPU process ${gpu.toFixed(0)}`})`;

const app = await launchApp({ dirs });
try {
  await app.session.setScriptTimeout(300_000);
  await app.skipFirstRun();
  const charted = await app.invoke('zeph_persist_ingest', { paths, root, force: null, lib: null });
  if (!charted.ok) throw new Error(`charting failed: ${charted.message}`);
  await sleep(3000);
  const before = webProcessMb(app);
  keepMappings(app, 'before');
  if (process.env.TWICE) {
    await app.execute('kova.zeph.open3d');
    await pollUntil(() => app.run(async () => Boolean(document.querySelector('iframe.kova-web-tab'))), { what: 'the star map tab', timeoutMs: 120_000 });
    await sleep(20000);
    await app.execute('kova.core.closeTab');
    await sleep(20000);
    console.log(`after a first open and close: ${shown(webProcessMb(app))}; iframes ${await app.run(async () => document.querySelectorAll('iframe').length)}`);
  }
  await app.execute('kova.zeph.open3d');
  await pollUntil(() => app.run(async () => Boolean(document.querySelector('iframe.kova-web-tab'))), {
    what: 'the star map tab',
    timeoutMs: 120_000,
  });
  let peak = { pss: 0, rss: 0 };
  for (let s = 0; s < 30; s++) {
    await sleep(1000);
    const now = webProcessMb(app);
    if (now.pss > peak.pss) peak = now;
  }
  const open = webProcessMb(app);
  keepMappings(app, 'open');
  await app.execute('kova.core.closeTab');
  const after = [];
  for (const s of [1, 10, 30, 60]) {
    await sleep((s - (after.at(-1)?.s ?? 0)) * 1000);
    after.push({ s, mb: webProcessMb(app) });
  }
  keepMappings(app, 'closed');
  console.log(`${documents} documents, web process PSS: ${shown(before)} before, peak ${shown(peak)}, ${shown(open)} after 30 s open`);
  console.log(`after the tab closed: ${after.map(({ s, mb }) => `${s} s ${shown(mb)}`).join(', ')}`);
  if (mapsDir) {
    const kept = readdirSync(mapsDir);
    for (const { pid, kind } of pageProcesses(app)) {
      const at = (moment) => kept.find((f) => f === `${moment}-${kind}-${pid}.smaps`);
      if (at('before') && at('closed'))
        console.log(`${kind} process ${pid}, before the map -> 60 s after it closed:\n${compareFiles(join(mapsDir, at('before')), join(mapsDir, at('closed')))}`);
    }
  }
} finally {
  await app.close();
}
