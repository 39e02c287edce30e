// A long real document opened in the program's window (under xvfb-run): when its first screen
// and its last line are on the page, the longest the page went without answering meanwhile (a
// 10 ms heartbeat in the page), and the web process's peak memory. Medians of RUNS launches.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/render/window.mjs [size in KB, default 1024]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, programPids } from '../../tests/e2e/app.mjs';
import { frontend } from './loadPipeline.mjs';

const sizeKb = Number(process.argv[2] ?? 1024);
const runs = Number(process.env.RUNS ?? 3);

// Real READMEs and change logs, as in incremental.mjs, ending on a line the bench looks for.
function corpus(limit) {
  let text = '';
  const folders = [
    ...fs
      .readdirSync('/usr/share/doc')
      .sort()
      .map((d) => path.join('/usr/share/doc', d)),
    ...fs
      .readdirSync(path.join(frontend, 'node_modules'))
      .sort()
      .map((d) => path.join(frontend, 'node_modules', d)),
  ];
  for (const full of folders) {
    let names = [];
    try {
      names = fs.readdirSync(full).sort();
    } catch {
      continue;
    }
    for (const name of names) {
      if (text.length >= limit) break;
      if (/^(README|CHANGELOG|NEWS|HISTORY)[^/]*\.(md|markdown)$/i.test(name))
        text += fs.readFileSync(path.join(full, name), 'utf8') + '\n\n';
    }
  }
  return `${text}\n\nThe last line of the bench.\n`;
}

function webProcessMb(app) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  let kb = 0;
  const visit = (pid) => {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess'))
        kb += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
    (children.get(pid) ?? []).forEach(visit);
  };
  programPids(app).forEach(visit);
  return kb / 1024;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-render-window-'));
const file = path.join(dir, 'long.md');
fs.writeFileSync(file, corpus(sizeKb * 1024));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figures = { first: [], last: [], gap: [], mb: [] };
try {
  for (let r = 0; r < runs; r++) {
    const app = await launchApp({ args: [file] });
    try {
      // The heartbeat starts as soon as the page answers; the document is on its way by then.
      await app.run(async () => {
        const beat = { last: performance.now(), longest: 0, first: null, done: null };
        window.__benchBeat = beat;
        const tick = () => {
          const now = performance.now();
          beat.longest = Math.max(beat.longest, now - beat.last);
          beat.last = now;
          const body = document.querySelector('.markdown-body');
          if (beat.first === null && body?.firstElementChild) beat.first = now;
          if (beat.done === null && body?.lastElementChild?.textContent === 'The last line of the bench.')
            beat.done = now;
          if (beat.done === null) setTimeout(tick, 10);
        };
        tick();
      });
      let peak = 0;
      let beat;
      const t0 = Date.now();
      do {
        await new Promise((resolve) => setTimeout(resolve, 200));
        peak = Math.max(peak, webProcessMb(app));
        beat = await app.run(async () => ({ ...window.__benchBeat }));
        if (Date.now() - t0 > 300_000) throw new Error('the document was not drawn within five minutes');
      } while (beat.done === null);
      figures.first.push(beat.first);
      figures.last.push(beat.done);
      figures.gap.push(beat.longest);
      figures.mb.push(peak);
      console.log(
        `run ${r + 1}: first screen at ${beat.first.toFixed(0)} ms, last line at ${beat.done.toFixed(0)} ms of the page's clock; longest gap ${beat.longest.toFixed(0)} ms; peak ${peak.toFixed(0)} MB`,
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
  `${sizeKb} KB in the window (median of ${runs}): first screen ${ms(figures.first)}, last line ${ms(figures.last)} of the page's clock; longest gap ${ms(figures.gap)}; web process peak ${median(figures.mb).toFixed(0)} MB; ${os.cpus().length} cores`,
);
