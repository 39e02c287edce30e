// Diagrams in a long document (under xvfb-run): 1 MB (--kb) of real READMEs with 20 Mermaid fences spread
// through it (one of them broken), opened as File > Open does. For each build in interleaved
// launches: when the last diagram is drawn after the open and the page's longest pause while a
// diagram pass holds its claims (a 10 ms heartbeat in the page); then, with the document drawn,
// a theme switch: the time until every diagram is drawn again and the longest pause meanwhile.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c 4-6 node bench/render/diagrams.mjs \
//     [--pairs N] [--kb KB] A_BINARY [B_BINARY]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp } from '../../tests/e2e/app.mjs';
import { realDocuments } from './loadPipeline.mjs';
import { benchArgs } from '../benchArgs.mjs';

const args = benchArgs();
const pairs = args.number('--pairs', 3);
const kb = args.number('--kb', 1024);
const binaries = args.rest.length > 0 ? args.rest : [path.resolve('build/src/kova-md')];

const templates = [
  (i) =>
    `flowchart TD\n  A${i}[Start ${i}] --> B{Is it ready?}\n  B -->|Yes| C[Ship it]\n  B -->|No| D[Fix it]\n  D --> B`,
  (i) =>
    `sequenceDiagram\n  participant U as User ${i}\n  participant S as Server\n  U->>S: Open the file\n  S-->>U: Its text\n  U->>S: Save\n  Note over U,S: Round ${i}`,
  (i) =>
    `classDiagram\n  class Tab${i} {\n    +String name\n    +open()\n  }\n  class Document {\n    +String text\n  }\n  Tab${i} --> Document`,
  (i) =>
    `stateDiagram-v2\n  [*] --> Reading\n  Reading --> Editing: edit ${i}\n  Editing --> Reading: done\n  Reading --> [*]`,
  (i) => `pie title Share ${i}\n  "Text" : 60\n  "Code" : 25\n  "Diagrams" : 15`,
  (i) =>
    `gantt\n  title Plan ${i}\n  dateFormat YYYY-MM-DD\n  section Work\n  Write :a1, 2024-01-01, 10d\n  Review :after a1, 5d`,
  (i) =>
    `erDiagram\n  NOTE${i} ||--o{ LINK : has\n  NOTE${i} {\n    string title\n  }\n  LINK {\n    string target\n  }`,
];
/** The line that closes a fence left open at the end of `markdown`, or nothing. */
function closingFence(markdown) {
  let open = null;
  for (const line of markdown.split('\n')) {
    const fence = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line);
    if (!fence) continue;
    if (!open) open = fence[1];
    else if (fence[1][0] === open[0] && fence[1].length >= open.length && !fence[2].trim()) open = null;
  }
  return open ? `\n${open}\n` : '';
}
const DIAGRAMS = 20;
const BROKEN = 13;
const corpus = realDocuments(kb * 1024).text;
const paragraphs = corpus.split(/\n{2,}/);
let text = '';
for (let d = 0; d < DIAGRAMS; d++) {
  const part = paragraphs.slice(
    Math.floor((d * paragraphs.length) / DIAGRAMS),
    Math.floor(((d + 1) * paragraphs.length) / DIAGRAMS),
  );
  // A fence a README leaves open at the part's end is closed, so it does not swallow the diagram.
  text += part.join('\n\n') + closingFence(part.join('\n\n')) + '\n\n';
  const source = d === BROKEN ? 'flowchart TD\n  A --> --> B((' : templates[d % templates.length](d);
  text += `\`\`\`mermaid\n${source}\n\`\`\`\n\n`;
}
text += 'The last line of the bench.\n';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-render-diagrams-'));
const file = path.join(dir, 'diagrams.md');
fs.writeFileSync(file, text);
if (process.env.DUMP) fs.writeFileSync(process.env.DUMP, text);

/** Starts the page's heartbeat; `tag` marks the diagrams on the page now, so only new ones count. */
function startBeat(app, tag) {
  return app.run(
    (count, tag) => {
      const beat = {
        start: performance.now(),
        last: performance.now(),
        longest: 0,
        drawing: 0,
        over: 0,
        done: null,
        lastLine: null,
      };
      window.__diagramBeat = beat;
      // An error block stays as it is through a theme switch: it is not marked, and counts as drawn.
      if (tag) document.querySelectorAll('.mermaid-diagram').forEach((el) => el.setAttribute('data-bench-old', ''));
      // The page is looked over every 100 ms: a walk of a long body on every beat would make
      // pauses of its own. The drawing starts when a pass first holds claims.
      let checked = 0;
      const tick = () => {
        const now = performance.now();
        const pause = now - beat.last;
        beat.longest = Math.max(beat.longest, pause);
        if (beat.drawingFrom !== undefined) beat.drawing = Math.max(beat.drawing, pause);
        if (pause > 50) beat.over++;
        beat.last = now;
        if (now - checked >= 100) {
          checked = now;
          const body = document.querySelector('.markdown-body');
          if (beat.drawingFrom === undefined && (tag || body?.querySelector('[data-mermaid-claimed]')))
            beat.drawingFrom = Math.round(now - beat.start);
          let last = body;
          while (last?.lastChild) last = last.lastChild;
          if (beat.lastLine === null && last?.textContent.trim() === 'The last line of the bench.')
            beat.lastLine = Math.round(now - beat.start);
          const drawn =
            body?.querySelectorAll('.mermaid-diagram:not([data-bench-old]), .mermaid-error:not([data-bench-old])')
              .length ?? 0;
          if (drawn >= count && !body.querySelector('code.language-mermaid')) beat.done = Math.round(now - beat.start);
        }
        if (beat.done === null) setTimeout(tick, 10);
      };
      tick();
    },
    DIAGRAMS,
    tag,
  );
}

async function waitBeat(app) {
  const t0 = Date.now();
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    const beat = await app.run(async () => window.__diagramBeat);
    if (beat.done !== null) return beat;
    if (Date.now() - t0 > Number(process.env.LIMIT_S ?? 300) * 1000) {
      const seen = await app.run(async () => {
        const body = document.querySelector('.markdown-body');
        const count = (s) => body.querySelectorAll(s).length;
        return {
          drawn: count('.mermaid-diagram'),
          errors: count('.mermaid-error'),
          code: count('code.language-mermaid'),
          claimed: count('[data-mermaid-claimed]'),
        };
      });
      throw new Error(
        `the diagrams were not drawn within the limit: ${JSON.stringify({ ...seen, lastLine: beat.lastLine })}`,
      );
    }
  }
}

async function measureOnce() {
  const app = await launchApp({});
  try {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await startBeat(app, false);
    await app.run(
      async (path) => void window.__kovaAgentExecute(`kova.core.openFile ${JSON.stringify({ path })}`),
      file,
    );
    const open = await waitBeat(app);
    // The document whole and the page quiet before the switch.
    await app.run(async () => {
      for (;;) {
        let last = document.querySelector('.markdown-body');
        while (last?.lastChild) last = last.lastChild;
        if (last?.textContent.trim() === 'The last line of the bench.') return;
        await new Promise((r) => setTimeout(r, 100));
      }
    });
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await startBeat(app, true);
    await app.execute('kova.core.toggleTheme');
    const theme = await waitBeat(app);
    return { open, theme };
  } finally {
    await app.close();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `${Math.round(median(xs))} [${Math.round(Math.min(...xs))}-${Math.round(Math.max(...xs))}]`;
const runs = binaries.map(() => ({
  openDone: [],
  openDrawing: [],
  openLongest: [],
  themeDone: [],
  themeLongest: [],
}));
try {
  console.log(`${(text.length / 1e6).toFixed(2)} M characters, ${DIAGRAMS} diagrams; ${pairs} interleaved rounds`);
  for (let i = 0; i < pairs; i++) {
    for (const [b, binary] of binaries.entries()) {
      process.env.KOVA_MD_BIN = binary;
      const { open, theme } = await measureOnce();
      const r = runs[b];
      r.openDone.push(open.done);
      r.openDrawing.push(open.drawing);
      r.openLongest.push(open.longest);
      r.themeDone.push(theme.done);
      r.themeLongest.push(theme.longest);
      console.log(
        `${String.fromCharCode(65 + b)} round ${i + 1}: open: last line ${open.lastLine} ms, diagrams drawn ${open.done} ms, longest pause while drawing ${Math.round(open.drawing)} ms (any ${Math.round(open.longest)} ms); theme switch: redrawn ${theme.done} ms, longest pause ${Math.round(theme.longest)} ms, ${theme.over} over 50 ms`,
      );
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
console.log('median [min-max] in ms');
for (const [b, binary] of binaries.entries()) {
  const r = runs[b];
  console.log(`${String.fromCharCode(65 + b)} ${binary}`);
  console.log(
    `  open: diagrams drawn ${fmt(r.openDone)}, longest pause while drawing ${fmt(r.openDrawing)} (any ${fmt(r.openLongest)}); theme switch: redrawn ${fmt(r.themeDone)}, longest pause ${fmt(r.themeLongest)}`,
  );
}
