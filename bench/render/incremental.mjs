// Chunked rendering against markdown-it on real documents, all figures from one run (medians):
// a 1 MB document's whole render, its first screen and its longest slice on the page's thread;
// a 20 KB note rendered cold; a one-character edit of a 100 KB note rendered again and patched
// into a body (the patch in jsdom, slower than a web view).
//
//   node bench/render/incremental.mjs        (RUNS=5 by default)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import { frontendImport, loadPipeline, realDocuments } from './loadPipeline.mjs';

console.warn = () => undefined; // the view's notes on blocked images
const workerSide = 'src/render/pipeline/chunkWorkerMain.ts';
const pipeline = await loadPipeline({
  entries: ['src/render/view/patchBody.ts', 'src/render/pipeline/chunkWorkers.ts', workerSide],
});
const { createDocProcessor, forgetChunks, renderChunked, runDocPipeline, writeDocumentBody } = pipeline;
const { installChunkWorkers, workerCountFor } = pipeline;

/** A Node thread as the rendering workers' pool takes a web worker. */
function threadWorker() {
  const thread = new Worker(new URL('./chunkWorkerThread.mjs', import.meta.url), {
    workerData: { module: pipeline.modules[workerSide] },
  });
  const worker = { onmessage: null, onerror: null, postMessage: (m) => thread.postMessage(m), terminate: () => thread.terminate() };
  thread.on('message', (data) => worker.onmessage?.({ data }));
  thread.on('error', (error) => worker.onerror?.(error));
  return worker;
}
const MarkdownIt = (await frontendImport('markdown-it')).default;
const md = new MarkdownIt({ html: true, linkify: true });
const options = { dangerousHtml: true, interactiveTasks: true, wikilinks: true };

/** The text cut at the first blank line past the size. */
function note(text, size) {
  const cut = text.indexOf('\n\n', size);
  return cut < 0 ? text : text.slice(0, cut + 2);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
async function timeIt(fn, runs) {
  await fn();
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  return median(times);
}

const runs = Number(process.env.RUNS ?? 5);
const { text: big, files } = realDocuments(1024 * 1024);
const note20 = note(big, 20 * 1024);
const note100 = note(big, 100 * 1024);
console.log(`corpus: ${files} files, ${big.length} characters; notes of ${note20.length} and ${note100.length}`);

// 1 MB: whole render, first screen, longest slice (a fresh chunk cache each run).
const whole = [];
const first = [];
const longest = [];
const bigProcessor = createDocProcessor(options);
for (let r = 0; r <= runs; r++) {
  const processor = bigProcessor;
  forgetChunks(processor);
  let firstAt = null;
  const slices = [];
  const t0 = performance.now();
  await renderChunked(processor, big, true, {
    firstScreen: () => (firstAt ??= performance.now() - t0),
    sliceDone: (ms) => slices.push(ms),
  });
  if (r === 0) continue; // warm-up
  whole.push(performance.now() - t0);
  first.push(firstAt ?? whole.at(-1));
  longest.push(Math.max(...slices));
}
const mdBig = await timeIt(() => md.render(big), runs);
const oldBig = await timeIt(() => runDocPipeline(createDocProcessor(options), big, true), Math.min(runs, 2));

// 20 KB cold.
const coldProcessor = createDocProcessor(options);
const cold20 = await timeIt(() => {
  forgetChunks(coldProcessor);
  return renderChunked(coldProcessor, note20, true);
}, runs);
const md20 = await timeIt(() => md.render(note20), runs * 4);

// 100 KB: one character typed in the middle, rendered again and patched.
const warm = createDocProcessor(options);
const body = globalThis.window.document.createElement('div');
globalThis.window.document.body.appendChild(body);
writeDocumentBody(body, (await renderChunked(warm, note100, true)).html);
const edits = [];
const patches = [];
let current = note100;
const middle = note100.indexOf(' ', Math.floor(note100.length / 2));
for (let r = 0; r < runs * 4; r++) {
  current = current.slice(0, middle) + String.fromCharCode(97 + (r % 26)) + current.slice(middle + 1);
  const t0 = performance.now();
  const out = await renderChunked(warm, current, true);
  const t1 = performance.now();
  writeDocumentBody(body, out.html);
  const t2 = performance.now();
  edits.push(t1 - t0);
  patches.push(t2 - t1);
}
const md100 = await timeIt(() => md.render(note100), runs * 4);

// 1 MB again, with the rendering workers the window would start on this machine (started and
// warmed by the first run).
const workerCount = workerCountFor(os.availableParallelism());
installChunkWorkers(threadWorker, workerCount, 60_000);
const pooled = [];
const pooledLongest = [];
for (let r = 0; r <= runs; r++) {
  forgetChunks(bigProcessor);
  const slices = [];
  const t0 = performance.now();
  await renderChunked(bigProcessor, big, true, { sliceDone: (ms) => slices.push(ms) });
  if (r === 0) continue;
  pooled.push(performance.now() - t0);
  pooledLongest.push(Math.max(...slices));
}
const pooledCold20 = await timeIt(() => {
  forgetChunks(coldProcessor);
  return renderChunked(coldProcessor, note20, true);
}, runs);
installChunkWorkers(threadWorker, 0);

const f = (ms) => `${ms.toFixed(1)} ms`;
console.log(`1 MB whole render: ${f(median(whole))} = ${(median(whole) / mdBig).toFixed(1)}x markdown-it (${f(mdBig)}); one run of the pipeline before: ${f(oldBig)}`);
console.log(`1 MB first screen: ${f(median(first))}; longest slice on the page's thread: ${f(median(longest))}`);
console.log(
  `1 MB whole render with ${workerCount} rendering workers: ${f(median(pooled))} = ${(median(pooled) / mdBig).toFixed(1)}x markdown-it; longest slice on the page's thread: ${f(median(pooledLongest))}`,
);
console.log(
  `20 KB note cold: ${f(cold20)} = ${(cold20 / md20).toFixed(1)}x markdown-it (${f(md20)}); with the workers: ${f(pooledCold20)} = ${(pooledCold20 / md20).toFixed(1)}x`,
);
console.log(`100 KB one-character edit: render ${f(median(edits))} + patch ${f(median(patches))} = ${f(median(edits.map((e, i) => e + patches[i])))}; markdown-it full render ${f(md100)}`);
// The pool's workers are let go after a rest; the figures are out.
process.exit(0);
