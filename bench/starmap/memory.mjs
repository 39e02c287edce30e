// The web process's memory (PSS, with RSS beside it) around the star map of a large library, in
// the real window (under xvfb-run): before the map is opened, with it drawn, and at times after
// its tab is closed.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/starmap/memory.mjs [DOCUMENTS]   (default 10000)
//
// KOVA_MD_BIN names the program (default build/src/kova-md); KOVA_BUILD_DIR the build holding
// bench/library/library_layers_bench (default build), which writes the generated root.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchApp, webProcessPids } from '../../tests/e2e/app.mjs';
import { makeScratchDirs, pollUntil } from '../../tests/e2e/webdriver.mjs';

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
// The web processes' (the page's) proportional set size, what they hold of the machine, and their
// resident size, in MB.
const webProcessMb = (app) => {
  let pss = 0;
  let rss = 0;
  for (const pid of webProcessPids(app)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // the process ended while we looked
    }
  }
  return { pss: pss / 1024, rss: rss / 1024 };
};
const shown = ({ pss, rss }) => `${pss.toFixed(0)} MB (RSS ${rss.toFixed(0)})`;

const app = await launchApp({ dirs });
try {
  await app.session.setScriptTimeout(300_000);
  await app.skipFirstRun();
  const charted = await app.invoke('zeph_persist_ingest', { paths, root, force: null, lib: null });
  if (!charted.ok) throw new Error(`charting failed: ${charted.message}`);
  await sleep(3000);
  const before = webProcessMb(app);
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
  await app.execute('kova.core.closeTab');
  const after = [];
  for (const s of [1, 10, 30, 60]) {
    await sleep((s - (after.at(-1)?.s ?? 0)) * 1000);
    after.push({ s, mb: webProcessMb(app) });
  }
  console.log(`${documents} documents, web process PSS: ${shown(before)} before, peak ${shown(peak)}, ${shown(open)} after 30 s open`);
  console.log(`after the tab closed: ${after.map(({ s, mb }) => `${s} s ${shown(mb)}`).join(', ')}`);
} finally {
  await app.close();
}
