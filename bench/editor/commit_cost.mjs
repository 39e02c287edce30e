// The editor's own share of a block commit in a 200 KB document: serializing the
// edited block and splicing it into the text, with the block map kept from the
// last commit (patched by parsing only the blocks around the change). The render
// of the new text that follows is the renderer's share and is not counted here.
//
//   node bench/editor/commit_cost.mjs [COMMITS]   (default 20)

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { emptyVariantTable, frontend, frontendImport } from '../render/loadPipeline.mjs';

const commits = Number(process.argv[2] ?? 20);
const { JSDOM } = await frontendImport('jsdom');
const { build } = await frontendImport('vite');
const dom = new JSDOM('<!doctype html><html><body></body></html>');
globalThis.window = dom.window;
globalThis.document = dom.window.document;
const outDir = fs.mkdtempSync(path.join(frontend, 'node_modules', '.kova-editor-bench-'));
await build({
  root: frontend,
  configFile: false,
  logLevel: 'error',
  plugins: [emptyVariantTable],
  build: {
    ssr: true,
    outDir,
    emptyOutDir: true,
    rollupOptions: {
      input: {
        map: path.join(frontend, 'src/features/editor/blockSourceMap.ts'),
        serializer: path.join(frontend, 'src/features/editor/serializer.ts'),
        steps: path.join(frontend, 'src/render/pipeline/loadedSteps.ts'),
      },
      output: { format: 'es', entryFileNames: '[name].mjs' },
    },
  },
});
const map = await import(pathToFileURL(path.join(outDir, 'map.mjs')).href);
const ser = await import(pathToFileURL(path.join(outDir, 'serializer.mjs')).href);
const steps = await import(pathToFileURL(path.join(outDir, 'steps.mjs')).href);
await steps.loadPipelineSteps();
process.on('exit', () => fs.rmSync(outDir, { recursive: true, force: true }));

const parts = ['# Latency document', ''];
for (let i = 1; parts.join('\n').length < 200_000; i++) {
  parts.push(`## Section ${i}`, '', `Paragraph ${i} with **bold**, *emphasis*, \`code\` and a [link](https://example.com/${i}) in it. `.repeat(3), '');
  parts.push(`- item one of ${i}`, `- item two of ${i}`, '', '```js', `const value${i} = ${i} * 2;`, '```', '');
}
let text = parts.join('\n');

const t0 = performance.now();
const spans = map.blockSourceMap(text);
const firstParse = performance.now() - t0;
const paragraphs = spans.filter((s) => s.type === 'paragraph').map((s) => s.index);
const times = [];
for (let k = 0; k < commits; k++) {
  const index = paragraphs[Math.floor((k + 0.5) * (paragraphs.length / commits))];
  const el = document.createElement('p');
  el.innerHTML = `Paragraph edited ${k} with <strong>bold</strong> and <em>more</em> words.`;
  const start = performance.now();
  const { md, faithful } = ser.serializeBlock(el, 'paragraph');
  if (!faithful) throw new Error('unfaithful');
  const next = map.replaceBlockSource(text, index, md);
  map.blockSourceMap(next); // the map the next commit works on
  times.push(performance.now() - start);
  text = next;
}
times.sort((a, b) => a - b);
const r = (v) => Math.round(v * 10) / 10;
console.log(`document: ${Math.round(text.length / 1024)} KB, ${spans.length} blocks`);
console.log(`first map (whole parse, once per document): ${r(firstParse)} ms`);
console.log(`commit (serialize, splice, next map): median ${r(times[times.length >> 1])} ms, max ${r(times[times.length - 1])} ms over ${times.length}`);
