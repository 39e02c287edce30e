// A note opened in a running window (under xvfb-run): milliseconds from the open command to the
// note's last block on the page, for a note of real READMEs of SIZE KB (default 20) against a
// one-line note, in interleaved pairs of opens in one window (the first pair is the pipeline's
// cold start), with how long the page's thread was busy meanwhile and the page's own marks of
// the last open. markdown-it's render of the same text in the page is the yardstick.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/render/open_note.mjs [SIZE] [PAIRS]
//
// GAP_MS (default 500) is the rest before each open; SETTLE_MS (default 6000) the wait after
// start-up before the first; EACH=1 prints every pair.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp } from '../../tests/e2e/app.mjs';
import { frontend, realDocuments } from './loadPipeline.mjs';

const sizeKb = Number(process.argv[2] ?? 20);
const pairs = Number(process.argv[3] ?? 7);
const gapMs = Number(process.env.GAP_MS ?? 500);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-open-note-'));
// A text of its own for every open (and for the yardstick), cut from the corpus at blank lines:
// reopening one text would be served by the kept chunks of the last rendering.
const corpus = realDocuments(sizeKb * 1024 * (pairs + 2)).text;
const textAt = (i) => {
  const from = i === 0 ? 0 : corpus.indexOf('\n\n', i * sizeKb * 1024) + 2;
  const text = corpus.slice(from, corpus.indexOf('\n\n', from + sizeKb * 1024));
  // A cut inside a fence would put the note's last line in it.
  return (text.match(/^ {0,3}(```|~~~)/gm) ?? []).length % 2 ? `${text}\n\`\`\`\n` : text;
};
const longText = textAt(pairs);
const markdownIt = fs.readFileSync(
  path.join(frontend, 'node_modules/markdown-it/dist/browser/markdown-it.umd.min.js'),
  'utf8',
);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;

/** Opens `file` and resolves with the milliseconds until its last line is on the page, and the marks since the open. */
function openAndTime(app, file, lastLine) {
  return app.run(
    async (file, lastLine) => {
      const start = performance.now();
      // The page's thread is busy for what a 1 ms timer waits past its time.
      let busy = 0;
      let beat = performance.now();
      let beating = true;
      const tick = () => {
        const now = performance.now();
        if (now - beat > 4) busy += now - beat;
        beat = now;
        if (beating) setTimeout(tick, 1);
      };
      setTimeout(tick, 1);
      await new Promise((resolve, reject) => {
        const look = () => {
          const body = document.querySelector('.markdown-body');
          // The note's own HTML may leave an element open (a <details>), so its last line is read from the text.
          const last = body;
          if (body?.textContent.trimEnd().endsWith(lastLine)) resolve();
          else if (performance.now() - start > 30_000) reject(new Error(`not drawn in 30 s: the page ends ${JSON.stringify(last?.outerHTML?.slice(0, 200))}`));
          else requestAnimationFrame(look);
        };
        void window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path: file })}`);
        look();
      });
      const drawn = performance.now() - start;
      beating = false;
      const marks = performance
        .getEntriesByType('mark')
        .filter((m) => m.startTime >= start)
        .map((m) => `${m.name.replace(/^kova:/, '')} ${Math.round(m.startTime - start)}`);
      return { drawn, marks, busy };
    },
    file,
    lastLine,
  );
}

const app = await launchApp({});
try {
  await app.skipFirstRun();
  // Start-up's later work (the plugins, the faces, the pipeline's warm-up) is over before the first open.
  await new Promise((resolve) => setTimeout(resolve, Number(process.env.SETTLE_MS ?? 6000)));
  const short = [];
  const long = [];
  const busyLong = [];
  const files = [];
  for (let i = 0; i < pairs; i++) {
    // A new file each open, so that no rendering is kept from the last.
    const one = path.join(dir, `one-${i}.md`);
    const big = path.join(dir, `long-${i}.md`);
    fs.writeFileSync(one, `The last line of note ${i}.\n`);
    fs.writeFileSync(big, `${textAt(i)}\n\nThe last line of long note ${i}.\n`);
    files.push(one, big);
    // GAP_MS: how long the window rests before each open (a user reads a while between notes).
    await new Promise((resolve) => setTimeout(resolve, gapMs));
    short.push((await openAndTime(app, one, `The last line of note ${i}.`)).drawn);
    await new Promise((resolve) => setTimeout(resolve, gapMs));
    const timed = await openAndTime(app, big, `The last line of long note ${i}.`);
    long.push(timed.drawn);
    busyLong.push(timed.busy);
    if (process.env.EACH) console.log(`pair ${i}: one-line ${short[i].toFixed(0)} ms, ${sizeKb} KB ${long[i].toFixed(0)} ms`);
    if (i === pairs - 1) console.log(`the page's marks of the last ${sizeKb} KB open: ${timed.marks.join(', ')}`);
  }
  const reference = await app.session.executeAsync(
    `${markdownIt}
     ;const done = arguments[arguments.length - 1];
     const md = window.markdownit({ html: true, linkify: true });
     md.render(arguments[0]);
     const times = [];
     for (let i = 0; i < 9; i++) { const t = performance.now(); md.render(arguments[0]); times.push(performance.now() - t); }
     done(times.sort((a, b) => a - b)[4]);`,
    [`${longText}\n\nThe last line of long note.\n`],
  );
  console.log(
    `the page's thread busy during the long note's open: ${median(busyLong).toFixed(0)} ms (${spread(busyLong)})`,
  );
  const beyond = long.map((ms, i) => ms - short[i]);
  console.log(
    `one-line note: ${median(short).toFixed(0)} ms (${spread(short)}); ${sizeKb} KB note: ${median(long).toFixed(0)} ms (${spread(long)})`,
  );
  console.log(
    `beyond the one-line note: ${median(beyond).toFixed(0)} ms (${spread(beyond)}) = ${(median(beyond) / reference).toFixed(1)}x markdown-it's render in the page (${reference.toFixed(1)} ms); ${pairs} pairs`,
  );
} finally {
  await app.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
