// A long real document opened in the program's window (under xvfb-run): when its first screen
// and its last line are on the page after the open (the first screen also after the text reached
// the page), the page's longest pause meanwhile and for SETTLE_MS (10 s) after the last line,
// how many of its pauses passed 50 and 150 ms and which passed 250 ms (a 10 ms heartbeat in the
// page), and the web process's peak memory. Medians of RUNS launches. PROFILE=1 also lists the
// page's own marks (`kova:`) and its measures over 60 ms, and the pauses over 150 ms.
// SIDEBAR=hidden opens it with the side bar closed, the document area wider. DIAGRAMS=off turns
// the text's diagram fences into plain code.
// READMES=all opens every README of the front end's packages, nested ones too (about 4.5 MB),
// instead of SIZE KB of READMEs and change logs.
// REFERENCE=markdown-it also times, in a launch of its own after each run, markdown-it's HTML of
// the same text set into the page's document body and laid out, and tells the ratio.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/render/window.mjs [size in KB, default 1024]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, webProcessMb } from '../../tests/e2e/app.mjs';
import { allReadmes, frontend, realDocuments } from './loadPipeline.mjs';

const sizeKb = Number(process.argv[2] ?? 1024);
const runs = Number(process.env.RUNS ?? 3);
// How long the beat goes on after the last line is in, and the pauses it lists.
const settleMs = Number(process.env.SETTLE_MS ?? 10_000);
const gapMs = process.env.PROFILE ? 150 : 250;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-render-window-'));
const file = path.join(dir, 'long.md');
// Real READMEs and change logs, ending on a line the bench looks for.
let corpus = process.env.READMES === 'all' ? allReadmes().text : realDocuments(sizeKb * 1024).text;
// DIAGRAMS=off: the same text with its diagrams as plain code blocks, to time the rest alone.
if (process.env.DIAGRAMS === 'off') corpus = corpus.replace(/^(\s*(?:`{3,}|~{3,})\s*)mermaid\b/gm, '$1text');
fs.writeFileSync(file, `${corpus}\n\nThe last line of the bench.\n`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figures = { first: [], fromText: [], last: [], gap: [], over: [], over150: [], mb: [], reference: [], ratio: [] };
const reference = process.env.REFERENCE === 'markdown-it';
const markdownIt = reference
  ? fs.readFileSync(path.join(frontend, 'node_modules/markdown-it/dist/browser/markdown-it.umd.min.js'), 'utf8')
  : '';

/** Milliseconds from markdown-it's render of `text` to its HTML laid out in the page's document body and drawn. */
async function markdownItInPage(app, text) {
  const script = `${markdownIt}
    ;const done = arguments[arguments.length - 1];
    const started = performance.now();
    const html = window.markdownit({ html: true, linkify: true }).render(arguments[0]);
    const body = document.querySelector('.markdown-body') ?? document.body.appendChild(document.createElement('div'));
    body.innerHTML = html;
    void body.offsetHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));`;
  // Laying out megabytes of HTML at once takes longer than a test's script may.
  await app.session.setScriptTimeout(600_000);
  return app.session.executeAsync(script, [text]);
}
try {
  for (let r = 0; r < runs; r++) {
    const app = await launchApp({});
    try {
      // Let the start-up's own work settle before the open.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      if (process.env.SIDEBAR === 'hidden')
        await app.execute('kova.core.toggleSidebar');
      await app.run(async (path, settleMs, gapMs) => {
        const beat = {
          start: performance.now(),
          last: performance.now(),
          longest: 0,
          overTarget: 0,
          over150: 0,
          gaps: [],
          first: null,
          done: null,
          settled: false,
        };
        window.__benchBeat = beat;
        // The page the window shows before the open (the welcome page) is not the document.
        const before = document.querySelector('.markdown-body')?.firstElementChild ?? null;
        const tick = () => {
          const now = performance.now();
          const since = (t) => Math.round(t - beat.start);
          const pause = now - beat.last;
          beat.longest = Math.max(beat.longest, pause);
          if (pause > 50) beat.overTarget++;
          if (pause > 150) beat.over150++;
          if (pause > gapMs) beat.gaps.push(`${Math.round(pause)} ms at ${since(beat.last)}`);
          beat.last = now;
          const body = document.querySelector('.markdown-body');
          if (beat.first === null && body?.firstElementChild && body.firstElementChild !== before)
            beat.first = since(now);
          // The last text, also when the body holds its blocks in pieces and groups of them, or a
          // README left an element open around the rest.
          let last = body;
          while (last?.lastChild) last = last.lastChild;
          if (beat.done === null && last?.textContent.trim() === 'The last line of the bench.')
            beat.done = since(now);
          // The beat goes on for a while after the last line is in: what the page does then
          // (diagrams drawn, the last pass's corrections) holds it as much.
          if (beat.done === null || now - beat.start < beat.done + settleMs) setTimeout(tick, 10);
          else beat.settled = true;
        };
        tick();
        void window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path })}`);
      }, file, settleMs, gapMs);
      let peak = 0;
      let beat;
      const t0 = Date.now();
      do {
        await new Promise((resolve) => setTimeout(resolve, 200));
        peak = Math.max(peak, webProcessMb(app));
        beat = await app.run(async () => {
          const beat = window.__benchBeat;
          const read = performance.getEntriesByName('kova:document-read').at(-1)?.startTime;
          return { ...beat, read: read === undefined || read < beat.start ? null : Math.round(read - beat.start) };
        });
        if (Date.now() - t0 > 300_000) throw new Error('the document was not drawn within five minutes');
      } while (!beat.settled);
      figures.first.push(beat.first);
      if (beat.read !== null) figures.fromText.push(beat.first - beat.read);
      figures.last.push(beat.done);
      figures.gap.push(beat.longest);
      figures.over.push(beat.overTarget);
      figures.over150.push(beat.over150);
      if (process.env.PROFILE) {
        // What the page measured of its own work (long steps), on the beat's clock.
        const steps = await app.run(async () => {
          const start = window.__benchBeat.start;
          return performance
            .getEntries()
            .filter((e) => e.name.startsWith('kova:') && e.startTime >= start && (e.entryType === 'mark' || e.duration > 60))
            .map((e) => `${e.name} at ${Math.round(e.startTime - start)}${e.duration ? ` for ${Math.round(e.duration)} ms` : ''}`);
        });
        console.log(steps.join('\n'));
      }
      figures.mb.push(peak);
      const settledMb = webProcessMb(app);
      if (reference) {
        await app.close();
        const again = await launchApp({});
        try {
          await new Promise((resolve) => setTimeout(resolve, 1000));
          let referencePeak = webProcessMb(again);
          const sampler = setInterval(() => (referencePeak = Math.max(referencePeak, webProcessMb(again))), 200);
          const ms = await markdownItInPage(again, fs.readFileSync(file, 'utf8')).finally(() => clearInterval(sampler));
          figures.reference.push(ms);
          figures.ratio.push(beat.done / ms);
          console.log(
            `run ${r + 1}: markdown-it's HTML set into the page and drawn in ${Math.round(ms)} ms: ${(beat.done / ms).toFixed(1)}x; peak ${referencePeak.toFixed(0)} MB`,
          );
        } finally {
          await again.close();
        }
      }
      console.log(
        `run ${r + 1}: first screen ${beat.first} ms (${beat.read === null ? '?' : beat.first - beat.read} after the text), last line ${beat.done} ms after the open; longest pause ${Math.round(beat.longest)} ms, ${beat.over150} over 150 ms, ${beat.overTarget} over 50 ms; pauses over ${gapMs} ms: ${beat.gaps.join(', ') || 'none'}; peak ${peak.toFixed(0)} MB, ${settledMb.toFixed(0)} MB at the end`,
      );
    } finally {
      await app.close();
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
const ms = (xs) => `${median(xs).toFixed(0)} ms`;
console.log(
  `${sizeKb} KB in the window${process.env.SIDEBAR === 'hidden' ? ', side bar closed' : ''} (median of ${runs}): first screen ${ms(figures.first)} (${figures.fromText.length ? ms(figures.fromText) : '?'} after its text reached the page), last line ${ms(figures.last)} after the open; longest pause ${ms(figures.gap)}, ${median(figures.over150)} over 150 ms, ${median(figures.over)} over 50 ms; web process peak ${median(figures.mb).toFixed(0)} MB; ${os.availableParallelism()} cores`,
);
if (reference) {
  const spread = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;
  console.log(
    `markdown-it's HTML set into the page: ${ms(figures.reference)}; last line over it ${median(figures.ratio).toFixed(1)}x (${spread(figures.ratio)})`,
  );
}
