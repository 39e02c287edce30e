// Hostile documents opened in the window (under xvfb-run): for each, the milliseconds until its
// last line is on the page and its chart has drawn or shown its error, the slowest answer of the
// page's scripts meanwhile, and the web processes' peak resident memory (from /proc). A case that
// has not finished after LIMIT_S seconds (default 100), or past 3 GB, is reported as not done and ended.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/render/hostile_documents.mjs [case ...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchApp, webProcessMb } from "../../tests/e2e/app.mjs";
import {
  chartOf,
  emphasisLine,
  hostileCharts,
} from "../../tests/e2e/hostileDocuments.mjs";

const cases = {
  "a* 10 KB": emphasisLine(10_000),
  "a* 20 KB": emphasisLine(20_000),
  "a* 40 KB": emphasisLine(40_000),
  "a* 100 KB": emphasisLine(100_000),
  "plain 100 KB": `# Line\n\n${"word ".repeat(20_000)}\n\nThe last line.\n`,
  ...Object.fromEntries(
    Object.entries(hostileCharts).map(([name, [spec]]) => [
      name.replace(/\.md$/, ""),
      chartOf(spec),
    ]),
  ),
};

const limitMs = Number(process.env.LIMIT_S ?? 100) * 1000;
const wanted = process.argv.slice(2);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kova-hostile-"));
try {
  for (const [name, text] of Object.entries(cases)) {
    if (wanted.length && !wanted.some((w) => name.startsWith(w))) continue;
    const file = path.join(dir, `${name.replace(/[^a-z0-9]+/gi, "-")}.md`);
    fs.writeFileSync(file, text);
    const app = await launchApp({ args: [file] });
    try {
      const t0 = Date.now();
      let peak = 0;
      let slowest = 0;
      let state = null;
      const sampler = setInterval(
        () => (peak = Math.max(peak, webProcessMb(app))),
        100,
      );
      // Past 3 GB the case is ended: the machine is shared.
      while (Date.now() - t0 < limitMs && peak < 3000) {
        const asked = Date.now();
        state = await Promise.race([
          app.run(() => {
            let last =
              document.querySelector(".markdown-body")?.lastElementChild;
            while (last?.matches(".kova-group, .kova-piece"))
              last = last.lastElementChild;
            const body = document.querySelector(".markdown-body");
            return {
              last: last?.textContent === "The last line.",
              chart: !!body?.querySelector(".vega-chart svg"),
              error:
                body
                  ?.querySelector("pre.vega-error")
                  ?.textContent.split("\n")[1] ?? null,
              pending: !!body?.querySelector(
                "code.language-vega-lite, code.language-vega",
              ),
              notice: !!body?.querySelector(".qn-render-bound"),
            };
          }),
          new Promise((resolve) => {
            const watch = setInterval(() => {
              if (peak >= 3000 || Date.now() - t0 >= limitMs) {
                clearInterval(watch);
                resolve(null);
              }
            }, 100);
          }),
        ]);
        slowest = Math.max(slowest, Date.now() - asked);
        if (
          state?.last &&
          !state.pending &&
          (state.chart || state.error || !text.includes("```vega"))
        )
          break;
        state = state && { ...state, unfinished: true };
        await new Promise((r) => setTimeout(r, 100));
      }
      clearInterval(sampler);
      const ms = Date.now() - t0;
      const done = state && !state.unfinished;
      console.log(
        `${name.padEnd(34)} ${done ? `${ms} ms` : `not done after ${ms} ms`}, slowest answer ${slowest} ms, peak ${peak.toFixed(0)} MB` +
          (state?.error
            ? `, error: ${state.error}`
            : state?.chart
              ? ", chart drawn"
              : "") +
          (state?.notice ? ", bound notice" : ""),
      );
    } finally {
      await app.close().catch(() => undefined);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
