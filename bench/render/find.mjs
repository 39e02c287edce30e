// Typing into the find bar over a long document (under xvfb-run): every README of the front
// end's packages, nested ones too (about 4.5 MB), opened in the window; once it is drawn, the
// find bar opened with Ctrl+F and QUERIES (default "e" and "the") typed through xdotool, a key
// every 150 ms. Per query: from each key to the find bar's count changing after it, from the last
// key to the count it ends on, and the page's longest pause (a 10 ms heartbeat) from the first
// key until the count has settled. A page that gives no answer within CAP_S (60) seconds is
// reported as frozen. With NEXT=n, after each query n presses of Enter (next match), 400 ms
// apart: from each press to the count changing, and the longest pause. Builds given as
// BINARY:FRONTEND_DIST pairs are launched in turn, RUNS (2) rounds.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c 1-4 node bench/render/find.mjs \
//     /work/main/build/src/kova-md:/work/main/build/frontend-dist build/src/kova-md:build/frontend-dist
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp } from "../../tests/e2e/app.mjs";
import { allReadmes } from "./loadPipeline.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const builds = process.argv.slice(2).map((pair) => {
  const [bin, dist] = pair.split(":");
  return { bin: path.resolve(bin), dist: path.resolve(dist) };
});
if (builds.length === 0) {
  console.error(
    "usage: find.mjs BINARY:FRONTEND_DIST [BINARY:FRONTEND_DIST ...]",
  );
  process.exit(2);
}
const rounds = Number(process.env.RUNS ?? 2);
const queries = (process.env.QUERIES ?? "e,the").split(",");
const capMs = Number(process.env.CAP_S ?? 60) * 1000;
const presses = Number(process.env.NEXT ?? 0);
const KEY_GAP_MS = 150;
const SETTLED_MS = 2000;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kova-find-bench-"));
const file = path.join(dir, "readmes.md");
fs.writeFileSync(file, `${allReadmes().text}\n\nThe last line of the bench.\n`);

/** `promise`, or null once `ms` pass without it. */
const within = (promise, ms) =>
  Promise.race([promise, sleep(ms).then(() => null)]);

async function pageLog(app) {
  return app.run(async () => {
    const log = window.__findBench;
    return { pauses: log.pauses, counts: log.counts };
  });
}

/** NEXT presses of Enter (next match), a press every 400 ms: from each press to the count changing, and the longest pause. */
async function nextPresses(app, presses) {
  await app.run(async () => {
    const log = window.__findBench;
    log.pauses = [];
    log.counts = [];
  });
  const sent = [];
  for (let i = 0; i < presses; i++) {
    sent.push(Date.now());
    await run("xdotool", ["key", "Return"]);
    await sleep(400);
  }
  await sleep(SETTLED_MS);
  const log = await within(pageLog(app), capMs);
  if (!log) return { frozen: true };
  const perPress = sent.map((t, i) => {
    const next = log.counts.find(
      (c) => c.at >= t && (i + 1 === sent.length || c.at < sent[i + 1]),
    );
    return next ? Math.round(next.at - t) : null;
  });
  const longest = Math.max(
    0,
    ...log.pauses.filter((p) => p.at + p.ms >= sent[0]).map((p) => p.ms),
  );
  return {
    perPress,
    text: log.counts.at(-1)?.text,
    longest: Math.round(longest),
  };
}

async function oneQuery(app, query) {
  await app.run(async () => {
    const log = window.__findBench;
    log.pauses = [];
    log.counts = [];
  });
  const sent = [];
  for (const key of query) {
    sent.push(Date.now());
    await run("xdotool", ["key", key]);
    await sleep(KEY_GAP_MS);
  }
  const started = Date.now();
  for (;;) {
    const log = await within(
      pageLog(app),
      Math.max(1000, capMs - (Date.now() - started)),
    );
    if (!log || Date.now() - started > capMs) return { frozen: true };
    const lastCount = log.counts.at(-1);
    const quiet = Date.now() - Math.max(lastCount?.at ?? 0, sent.at(-1));
    if (quiet > SETTLED_MS && lastCount && lastCount.at > sent.at(-1)) {
      const perKey = sent.map((t, i) => {
        const next = log.counts.find(
          (c) =>
            c.at >= t && (i + 1 === sent.length || c.at < sent[i + 1] + capMs),
        );
        return next ? Math.round(next.at - t) : null;
      });
      const longest = Math.max(
        0,
        ...log.pauses.filter((p) => p.at + p.ms >= sent[0]).map((p) => p.ms),
      );
      return {
        perKey,
        final: Math.round(lastCount.at - sent.at(-1)),
        text: lastCount.text,
        longest: Math.round(longest),
      };
    }
    await sleep(200);
  }
}

const results = builds.map(() =>
  Object.fromEntries(
    queries.flatMap((q) => [
      [q, []],
      [`${q} next`, []],
    ]),
  ),
);
try {
  for (let r = 0; r < rounds; r++) {
    for (const [b, build] of builds.entries()) {
      process.env.KOVA_MD_BIN = build.bin;
      process.env.KOVA_FRONTEND_DIST = build.dist;
      const app = await launchApp({});
      try {
        await sleep(1000);
        await app.execute("kova.core.openFile", { path: file });
        const opened = Date.now();
        for (;;) {
          const done = await within(
            app.run(async () => {
              let last = document.querySelector(".markdown-body");
              while (last?.lastChild) last = last.lastChild;
              return last?.textContent.trim() === "The last line of the bench.";
            }),
            30_000,
          );
          if (done) break;
          if (Date.now() - opened > 400_000)
            throw new Error("the document was not drawn within 400 s");
          await sleep(1000);
        }
        // Let the drawing's own work end before the find.
        await sleep(5000);
        await app.run(async () => {
          const log = { pauses: [], counts: [] };
          window.__findBench = log;
          const epoch = () => performance.timeOrigin + performance.now();
          let last = epoch();
          const beat = () => {
            const now = epoch();
            if (now - last > 20) log.pauses.push({ at: last, ms: now - last });
            last = now;
            setTimeout(beat, 10);
          };
          beat();
          let seen = null;
          new MutationObserver(() => {
            const text =
              document.querySelector(".kova-find-count")?.textContent ?? null;
            if (text !== seen) log.counts.push({ at: epoch(), text });
            seen = text;
          }).observe(document.body, {
            subtree: true,
            childList: true,
            characterData: true,
          });
        });
        await run("xdotool", ["key", "ctrl+f"]);
        await sleep(1000);
        for (const query of queries) {
          const figures = await oneQuery(app, query);
          results[b][query].push(figures);
          console.log(
            `round ${r + 1}, ${build.bin}: "${query}": ${JSON.stringify(figures)}`,
          );
          if (figures.frozen) break;
          if (presses > 0) {
            const next = await nextPresses(app, presses);
            results[b][`${query} next`].push(next);
            console.log(
              `round ${r + 1}, ${build.bin}: "${query}" next: ${JSON.stringify(next)}`,
            );
            if (next.frozen) break;
          }
          await run("xdotool", ["key", "ctrl+a", "BackSpace"]);
          await sleep(3000);
        }
      } finally {
        await app.close();
      }
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const span = (xs) =>
  xs.length
    ? `${median(xs)} ms (${Math.min(...xs)}-${Math.max(...xs)})`
    : "none";
for (const [b, build] of builds.entries()) {
  for (const query of queries) {
    if (presses > 0) {
      const all = results[b][`${query} next`].filter((f) => !f.frozen);
      const each = all.flatMap((f) => f.perPress.filter((x) => x !== null));
      const missed = all.flatMap((f) => f.perPress.filter((x) => x === null));
      console.log(
        `${build.bin} "${query}" next: press to its count ${span(each)}${missed.length ? ` (${missed.length} presses changed nothing)` : ""}, longest pause ${span(all.map((f) => f.longest))}`,
      );
    }
    const all = results[b][query];
    const ok = all.filter((f) => !f.frozen);
    const frozen = all.length - ok.length;
    console.log(
      `${build.bin} "${query}": last key to its count ${span(ok.map((f) => f.final))}, longest pause ${span(ok.map((f) => f.longest))}${frozen ? `; ${frozen} of ${all.length} gave no answer within ${capMs / 1000} s` : ""}`,
    );
  }
}
