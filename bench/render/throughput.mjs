// Rendering throughput of a 1 MB GFM document through the whole local pipeline, beside markdown-it
// on the same text in the same run.
import { frontendImport, loadPipeline } from './loadPipeline.mjs';

const { localDocProcessor, runDocPipeline } = await loadPipeline();
const MarkdownIt = (await frontendImport('markdown-it')).default;
const md = new MarkdownIt({ html: true, linkify: true });
const { unified } = await frontendImport('unified');
const plainRemark = unified()
  .use((await frontendImport('remark-parse')).default)
  .use((await frontendImport('remark-gfm')).default)
  .use((await frontendImport('remark-rehype')).default)
  .use((await frontendImport('rehype-stringify')).default);

function section(i) {
  return `## Section ${i}: notes on \`item_${i}\`

A paragraph with *emphasis*, **strong text**, ~~struck~~ words, a [link](https://example.invalid/${i}) and
a second line that wraps, plus an autolink www.example.invalid/p${i} and some \`inline code\` pieces.

- [ ] open task ${i}
- [x] done task ${i}
- plain item with **bold**
  - nested item

1. first
2. second

> A quote that spans
> two lines of text.

| Name | Value | Note |
|------|------:|------|
| a${i} | ${i * 3} | *x* |
| b${i} | ${i * 7} | \`y\` |

\`\`\`js
function f${i}(x) {
  return x * ${i}; // comment
}
\`\`\`

`;
}

let text = '# Throughput document\n\n';
for (let i = 0; text.length < 1024 * 1024; i++) text += section(i);
const mb = text.length / (1024 * 1024);

async function timeIt(fn, runs) {
  await fn();
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const runs = Number(process.env.RUNS ?? 3);
const ours = await timeIt(() => runDocPipeline(localDocProcessor, text, true), runs);
const theirs = await timeIt(() => md.render(text), runs);
const parserOnly = await timeIt(() => plainRemark.process(text), runs);
console.log(`document: ${text.length} characters (${mb.toFixed(2)} MB), ${runs} timed runs each, median`);
console.log(`local pipeline: ${ours.toFixed(0)} ms (${(mb / (ours / 1000)).toFixed(2)} MB/s)`);
console.log(`markdown-it:    ${theirs.toFixed(0)} ms (${(mb / (theirs / 1000)).toFixed(2)} MB/s)`);
console.log(`remark + GFM alone (no steps of ours): ${parserOnly.toFixed(0)} ms (${(parserOnly / theirs).toFixed(1)}x markdown-it)`);
console.log(`ratio: ${(ours / theirs).toFixed(1)}x markdown-it's time (target: within 5x)`);
