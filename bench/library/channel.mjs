// The library through the real command channel: ingest of a generated root, the reindex right
// after it, a no-op reindex, a load and a cached load, timed in the page from the call to the
// parsed reply (what the page's facade does), with the layers below the channel beside them.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/library/channel.mjs [RUNS] [DOCUMENTS]
//
// Defaults: 5 runs, 10,000 documents. KOVA_MD_BIN names the program (default build/src/kova-md);
// KOVA_BUILD_DIR the build holding bench/library/library_layers_bench (default build). Every run
// starts from an empty library in the program's scratch home; the root is written once.
// ACCENTED=1 gives every title accented letters, as many real libraries have.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchApp } from '../../tests/e2e/app.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2] ?? 5);
const documents = Number(process.argv[3] ?? 10_000);
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(documents) || documents < 1) {
  console.error('usage: node bench/library/channel.mjs [RUNS] [DOCUMENTS]   (positive whole numbers)');
  process.exit(2);
}

const layers = join(process.env.KOVA_BUILD_DIR || join(repo, 'build'), 'bench/library/library_layers_bench');
const scratch = mkdtempSync(join(tmpdir(), 'kova-bench-library-'));
const root = execFileSync(layers, [scratch, '--corpus-only', String(documents)], { encoding: 'utf8' }).trim();
// Every Markdown file of the root, in one call, as the page charts a folder.
const listing = execFileSync('find', [root, '-name', '*.md', '-type', 'f'], { encoding: 'utf8', maxBuffer: 1 << 26 });
const paths = listing.split('\n').filter(Boolean).sort();
if (process.env.ACCENTED === '1') {
  for (const file of paths) writeFileSync(file, readFileSync(file, 'utf8').replace(/^title: Note (.*)$/m, 'title: Notiz über $1 – Café'));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const steps = ['ingest', 'reindex after ingest', 'no-op reindex', 'load', 'cached load'];
const figures = Object.fromEntries(steps.map((s) => [s, []]));

// In the page: one command, timed from the call to its parsed reply.
async function timedCall(app, cmd, args) {
  const reply = await app.run(
    async (cmd, args) => {
      const start = performance.now();
      const text = await window.webkit.messageHandlers.kova.postMessage({ cmd, args });
      const answered = performance.now();
      const value = JSON.parse(text);
      const ms = performance.now() - start;
      return { ms, parseMs: performance.now() - answered, bytes: text.length, docs: value.docs.length };
    },
    cmd,
    args,
  );
  return reply;
}

// The page's start-up records this device in the library, which writes the whole library file: begun
// after the first run's ingest, it held the engine for seconds and the step waiting behind it looked
// like a stall of the channel. The runs start once that record is written.
async function startupSettled(app) {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    const text = await app.run(() =>
      window.webkit.messageHandlers.kova.postMessage({ cmd: 'zeph_library', args: { ensure: false, device: null } }),
    );
    if (JSON.parse(text).library !== null) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the page never recorded this device in the library');
}

const app = await launchApp();
try {
  await app.session.setScriptTimeout(120_000);
  await startupSettled(app);
  const library = join(app.dirs.home, '.orrery', 'kova-md-zeph', 'memory.orrery');
  for (let run = 0; run < runs; run += 1) {
    for (const suffix of ['', '.roots.json', '.fingerprints.json', '.env.json']) rmSync(library + suffix, { force: true });
    const seen = [];
    const record = (step, reply, expectDocs) => {
      if (reply.docs !== expectDocs) throw new Error(`${step}: ${reply.docs} documents, expected ${expectDocs}`);
      figures[step].push(reply.ms);
      seen.push(`${step} ${reply.ms.toFixed(0)} ms (parse ${reply.parseMs.toFixed(0)} ms, ${(reply.bytes / 1e6).toFixed(1)} MB)`);
    };
    record('ingest', await timedCall(app, 'zeph_persist_ingest', { paths, root: `${root}/`, force: null, lib: null }), documents);
    record('reindex after ingest', await timedCall(app, 'zeph_persist_reindex', { lib: null }), documents);
    record('no-op reindex', await timedCall(app, 'zeph_persist_reindex', { lib: null }), documents);
    record('load', await timedCall(app, 'zeph_persist_load', { lib: null }), documents);
    record('cached load', await timedCall(app, 'zeph_persist_load', { lib: null }), documents);
    console.error(`run ${run + 1}: ${seen.join(', ')}`);
  }
} finally {
  await app.close();
}

console.log(`Library through the channel, ${documents} documents, ${runs} runs (ms, in the page, reply parsed)`);
console.log(`  ${''.padEnd(22)} ${'median'.padStart(9)} ${'fastest'.padStart(9)}`);
for (const step of steps) {
  const [mid, least] = [median(figures[step]), Math.min(...figures[step])];
  console.log(`  ${step.padEnd(22)} ${mid.toFixed(1).padStart(9)} ${least.toFixed(1).padStart(9)}`);
}
console.log(`  (load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')})`);
console.log('\nLayers below the channel, same root:');
console.log(execFileSync(layers, [scratch, String(documents), '3'], { encoding: 'utf8' }).trimEnd());
rmSync(scratch, { recursive: true, force: true });
