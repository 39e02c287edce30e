// Quick open over 10,000 files: the time to rank the candidates for each
// keystroke of a typed query (the overlay lists at most 50 of them), in CPU
// milliseconds of the scoring thread.
//
//   node bench/frame/quick_open.mjs [FILES]      (default 10000)

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { frontend, frontendImport } from '../render/loadPipeline.mjs';

const files = Number(process.argv[2] ?? 10_000);
const { build } = await frontendImport('vite');
const outDir = fs.mkdtempSync(path.join(frontend, 'node_modules', '.kova-palette-bench-'));
await build({
  root: frontend,
  configFile: false,
  logLevel: 'error',
  build: {
    ssr: path.join(frontend, 'src/frame/palette/paletteItems.ts'),
    outDir,
    emptyOutDir: true,
    rollupOptions: { output: { format: 'es', entryFileNames: 'palette.mjs' } },
  },
});
const { collectCandidates, createFileRanker, rankItems } = await import(pathToFileURL(path.join(outDir, 'palette.mjs')).href);
fs.rmSync(outDir, { recursive: true, force: true });

const words = ['notes', 'plan', 'meeting', 'draft', 'Quarterly', 'ideas', 'journal', 'readme', 'spec', 'todo'];
const paths = Array.from({ length: files }, (_, i) => {
  const folder = `/home/user/Zeph/${words[i % 7]}/${words[(i >> 3) % 10]}-${i % 97}`;
  return `${folder}/${words[(i * 7) % 10]} ${words[(i * 3) % 10]} ${i}.md`;
});
const candidates = collectCandidates(paths.slice(0, 8), paths.slice(8, 28), paths);

const query = 'quarterly plan 42';
const timings = [];
const firstKeystroke = [];
const byLength = Array.from({ length: query.length }, () => []);
for (let round = 0; round < 11; round++) {
  // one ranker per opening of the overlay, as the palette keeps it
  const ranker = createFileRanker(candidates);
  for (let n = 1; n <= query.length; n++) {
    // CPU time of this process: the figure a busy machine disturbs least
    const started = process.cpuUsage();
    const items = rankItems(query.slice(0, n), [], candidates, ranker);
    const used = process.cpuUsage(started);
    const took = (used.user + used.system) / 1000;
    if (round > 0) timings.push(took);
    if (round > 0 && n === 1) firstKeystroke.push(took);
    if (round > 0) byLength[n - 1].push(took);
    if (items.length > 50) throw new Error('more than 50 file results');
  }
}
timings.sort((a, b) => a - b);
const at = (q) => timings[Math.min(timings.length - 1, Math.floor(q * timings.length))].toFixed(2);
console.log(`quick open over ${candidates.length} files, ${timings.length} keystrokes:`);
firstKeystroke.sort((a, b) => a - b);
console.log(`  first keystroke (every file scored): median ${firstKeystroke[5].toFixed(2)} ms`);
const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
console.log(`  median by typed length: ${byLength.map((l) => median(l).toFixed(1)).join(' ')}`);
console.log(`  median ${at(0.5)} ms, p95 ${at(0.95)} ms, worst ${timings[timings.length - 1].toFixed(2)} ms per keystroke`);
