// Documents that are big or nested without end open with the window answering: the page
// answers scripts while they render (its slowest answer is printed, a figure), the parts past the nesting and formula bounds show as
// text under a notice with the rest of the document drawn, and the page stays under 500 MB
// (1,000 MB for a long real document).

import assert from "node:assert/strict";
import {
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { chartOf, emphasisLine, hostileCharts } from "./hostileDocuments.mjs";
import { pollUntil } from "./webdriver.mjs";

import {
  frontendDist,
  launchApp,
  webProcessMb,
  webProcessPids,
} from "./app.mjs";

function section(i) {
  const math = i % 25 === 0 ? ` and $x_{${i}}^2$` : "";
  return `## Section ${i}\n\nA paragraph with *emphasis*, **strong text**, a [link](#section-${i})${math}.\n\n- [ ] task ${i}\n- [x] done ${i}\n\n| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n\`\`\`js\nconst v${i} = ${i};\n\`\`\`\n\n`;
}

let big = "# Big document\n\n";
for (let i = 0; big.length < 256 * 1024; i++) big += section(i);
// A block in the last part: it is bound once its pieces are on the page, after the write.
big += '```modal trigger="Open the notes"\nThe notes.\n```\n\nThe last line.\n';

const quotes = (n) =>
  `# Quotes\n\n${">".repeat(n)} deep text\n\nThe last line.\n`;
const tableMath = (n) =>
  `# Table math\n\n<table><tr><td>${"$x$ ".repeat(n)}</td></tr></table>\n\nThe last line.\n`;
// Each level one line indented further: a megabyte of text.
const nestedList = (n) =>
  `# Nested list\n\n${Array.from({ length: n }, (_v, i) => `${"  ".repeat(i)}- item ${i}`).join("\n")}\n\nThe last line.\n`;
// A few bytes of chart that ask for hundreds of millions of rows.
const sequenceChart = (stop) =>
  `# Chart\n\n\`\`\`vega-lite\n${JSON.stringify({ data: { sequence: { start: 0, stop, as: "x" } }, mark: "point", encoding: { x: { field: "x", type: "quantitative" } } })}\n\`\`\`\n\nThe last line.\n`;
// The same asked for by an interact block's slider.
const sliderChart = (stop) =>
  `# Scene\n\n\`\`\`interact\nslider n range=1..${stop} default=${stop}\ntemplate vega-lite: {"data": {"sequence": {"start": 0, "stop": {n}}}, "mark": "point"}\n\`\`\`\n\nThe last line.\n`;
const files = {
  "list-nested-1000.md": nestedList(1000),
  "emphasis-line-100k.md": emphasisLine(100_000),
  "interact-sequence-2e8.md": sliderChart(200_000_000),
  "vega-sequence-2e8.md": sequenceChart(2e8),
  "vega-sequence-4e7.md": sequenceChart(4e7),
  "quotes-10000.md": quotes(10_000),
  "quotes-40000.md": quotes(40_000),
  "table-math-20000.md": tableMath(20_000),
  "table-math-80000.md": tableMath(80_000),
  "big.md": big,
  ...Object.fromEntries(Object.entries(hostileCharts).map(([name, [spec]]) => [name, chartOf(spec)])),
};

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), "kova-big-e2e-"));
  for (const [name, text] of Object.entries(files))
    writeFileSync(join(dir, name), text);
});
after(() => dir && rmSync(dir, { recursive: true, force: true }));

/** Threads of the page's web workers (the web view names each "WebCore: Worker"). */
function workerThreads(app) {
  let count = 0;
  for (const pid of webProcessPids(app)) {
    try {
      for (const task of readdirSync(`/proc/${pid}/task`))
        if (
          readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").startsWith(
            "WebCore: Worker",
          )
        )
          count++;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

for (const name of Object.keys(files)) {
  test(`${name} opens with the window answering`, async () => {
    const app = await launchApp({ args: [join(dir, name)] });
    try {
      const t0 = Date.now();
      let slowest = 0;
      let peakMb = 0;
      let done = false;
      while (!done) {
        // A limit for a rendering that never ends; how long it took is a figure, reported below.
        assert.ok(
          Date.now() - t0 < 300_000,
          "the document did not finish rendering within five minutes",
        );
        const asked = Date.now();
        done = await app.run(async () => {
          // The last block, also when the body holds its blocks in pieces and groups of them.
          let last = document.querySelector(".markdown-body")?.lastElementChild;
          while (last?.matches(".kova-group, .kova-piece"))
            last = last.lastElementChild;
          return last?.textContent === "The last line.";
        });
        slowest = Math.max(slowest, Date.now() - asked);
        peakMb = Math.max(peakMb, webProcessMb(app));
        if (!done) await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const seen = await app.run(async () => {
        const body = document.querySelector(".markdown-body");
        let depth = 0;
        for (
          let q = body.querySelector("blockquote");
          q;
          q = q.querySelector("blockquote")
        )
          depth++;
        let lists = 0;
        for (let l = body.querySelector("ul"); l; l = l.querySelector("ul")) lists++;
        return {
          lists,
          heading: body.querySelector("h1")?.textContent ?? null,
          notice: body.querySelector(".qn-render-bound")?.textContent ?? null,
          depth,
          formulas: body.querySelectorAll(".katex").length,
          text: body.textContent.length,
        };
      });
      console.log(
        `${name}: drawn in ${Date.now() - t0} ms, slowest page answer ${slowest} ms, peak ${peakMb.toFixed(0)} MB`,
      );
      // The hostile files stay under 500 MB; a long real document peaks at 820-890 MB today (its
      // rendered page, the chunk cache, the parts shown while it renders and the rendering
      // workers' pipelines), so it gets a looser bound that still catches a runaway.
      // The nested list is a megabyte of text, four times the long document, and peaks at 500-570 MB.
      const boundMb = name === "big.md" || name.startsWith("list-nested") ? 1000 : 500;
      assert.ok(peakMb < boundMb, `the program took ${peakMb.toFixed(0)} MB`);
      assert.ok(seen.heading);
      if (name.startsWith("quotes")) {
        assert.equal(seen.depth, 32);
        assert.match(seen.notice ?? "", /shown as text/);
      }
      if (name.startsWith("list-nested")) {
        assert.ok(seen.lists <= 33, `lists nested ${seen.lists} deep`);
        assert.match(seen.notice ?? "", /shown as text/);
      }
      if (name.startsWith("interact-sequence")) {
        const error = await pollUntil(
          () =>
            app.run(
              () => document.querySelector(".markdown-body .qn-interact-vega-error")?.textContent ?? null,
            ),
          { timeoutMs: 20_000, what: "the scene's chart error" },
        );
        assert.match(error, /chart: a sequence of 200000000 rows is more than the limit/);
        assert.ok(webProcessMb(app) < 500, "the chart took the page's memory");
      }
      if (name.startsWith("vega-sequence")) {
        const rows = name.includes("2e8") ? 200_000_000 : 40_000_000;
        const error = await pollUntil(
          () =>
            app.run(
              () => document.querySelector(".markdown-body pre.vega-error")?.textContent ?? null,
            ),
          { timeoutMs: 20_000, what: "the chart's error block" },
        );
        assert.match(error, new RegExp(`chart: a sequence of ${rows} rows is more than the limit`));
        assert.ok(webProcessMb(app) < 500, "the chart took the page's memory");
      }
      if (hostileCharts[name]) {
        const error = await pollUntil(
          () =>
            app.run(
              () => document.querySelector(".markdown-body pre.vega-error")?.textContent ?? null,
            ),
          { timeoutMs: 60_000, what: "the chart's error block" },
        );
        assert.match(error, hostileCharts[name][1]);
        assert.equal(
          await app.run(async () => document.querySelector(".markdown-body h1")?.textContent),
          "Chart",
        );
        assert.ok(webProcessMb(app) < 500, "the chart took the page's memory");
      }
      if (name.startsWith("emphasis-line")) {
        assert.match(seen.notice ?? "", /shown as text/);
        assert.ok(seen.text > 99_000, `${seen.text} characters shown`);
      }
      if (name.startsWith("table-math")) {
        assert.equal(seen.formulas, 250);
        assert.match(seen.notice ?? "", /shown as text/);
      }
      if (name === "big.md") {
        assert.equal(seen.notice, null);
        assert.ok(seen.formulas > 40);
        // Bound by the pass that follows the last pieces onto the page, a render later.
        await pollUntil(
          () =>
            app.run(
              () =>
                document.querySelectorAll(
                  ".markdown-body .qn-modal-trigger[data-qn-modal-bound]",
                ).length === 1,
            ),
          { timeoutMs: 5_000, what: "the dialog block to be bound" },
        );
        // A long document's chunks go to the rendering workers, which stay a while after.
        assert.ok(workerThreads(app) > 0, "no rendering worker ran");
      }
    } finally {
      await app.close();
    }
  });
}

test("a list nested 600 deep opened to the side keeps the bounds of the main view", async () => {
  writeFileSync(join(dir, "short.md"), "# Short\n\nA short one.\n");
  writeFileSync(join(dir, "side-nested-600.md"), nestedList(600));
  const app = await launchApp({ args: [join(dir, "short.md")] });
  try {
    await app.skipFirstRun();
    await pollUntil(
      () => app.run(async () => document.querySelector(".markdown-body h1")?.textContent === "Short"),
      { timeoutMs: 20_000, what: "the launch document" },
    );
    // Timed from the command: a pane that holds the page holds the command's answer too.
    const t0 = Date.now();
    await app.execute("kova.core.openToSide", { path: join(dir, "side-nested-600.md") });
    let slowest = Date.now() - t0;
    let seen = null;
    while (!seen) {
      assert.ok(Date.now() - t0 < 300_000, "the side pane did not finish rendering within five minutes");
      const asked = Date.now();
      seen = await app.run(async () => {
        const pane = document.querySelector(".kova-side-pane .markdown-body");
        if (pane?.lastElementChild?.textContent !== "The last line.") return null;
        let lists = 0;
        for (let l = pane.querySelector("ul"); l; l = l.querySelector("ul")) lists++;
        return { lists, notice: pane.querySelector(".qn-render-bound")?.textContent ?? null };
      });
      slowest = Math.max(slowest, Date.now() - asked);
      if (!seen) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    console.log(`side pane: drawn in ${Date.now() - t0} ms, slowest page answer ${slowest} ms`);
    assert.ok(seen.lists <= 33, `lists nested ${seen.lists} deep`);
    assert.match(seen.notice ?? "", /shown as text/);
  } finally {
    await app.close();
  }
});

test("a rendering worker in the window renders a chunk without a DOM, with the Tessel blocks", async () => {
  const script = readdirSync(join(frontendDist(), "assets")).find((f) =>
    /^renderWorker-.*\.js$/.test(f),
  );
  assert.ok(script, "no rendering worker in the built front end");
  const app = await launchApp({});
  try {
    const reply = await app.run(async (url) => {
      const text =
        "# Title\n\nFish &amp; chips &copy; $x^2$\n\n> [!NOTE]\n> A callout.\n";
      const worker = new Worker(url, { type: "module" });
      try {
        return await new Promise((resolve, reject) => {
          worker.onerror = (event) => reject(new Error(event.message || "the worker failed"));
          worker.onmessage = ({ data }) => {
            if (data.ready)
              worker.postMessage({
                id: 1,
                options: { dangerousHtml: true, interactiveTasks: true, wikilinks: true },
                jobs: [
                  {
                    text,
                    ownLength: text.length,
                    softBreaks: true,
                    htmlAsText: false,
                  },
                ],
              });
            else resolve(data);
          };
        });
      } finally {
        worker.terminate();
      }
    }, `/assets/${script}`);
    assert.equal(reply.error, undefined);
    const [chunk] = reply.results;
    assert.match(chunk.html, /Fish &#x26; chips © /);
    assert.match(chunk.html, /class="katex"/);
    assert.match(chunk.html, /callout/);
    assert.deepEqual(chunk.headings.map((h) => h.text), ["Title"]);
  } finally {
    await app.close();
  }
});

test("a long tab switched back to comes back where it was read", async () => {
  writeFileSync(join(dir, "short.md"), "# Short\n\nA short one.\n");
  const app = await launchApp({ args: [join(dir, "big.md")] });
  try {
    const open = (path) => app.execute("kova.core.openFile", { path });
    const scrollTop = () =>
      app.run(async () => document.querySelector(".kova-doc-scroller").scrollTop);
    const waitFor = (check, what) => pollUntil(check, { timeoutMs: 60_000, what });
    await waitFor(
      () =>
        app.run(async () => document.querySelector(".kova-doc-scroller").scrollHeight > 20_000),
      "the long document grew past 20,000 px",
    );
    await app.run(async () => {
      document.querySelector(".kova-doc-scroller").scrollTop = 15_000;
    });
    await waitFor(async () => (await scrollTop()) === 15_000, "the scroll reached 15,000 px");
    await new Promise((resolve) => setTimeout(resolve, 300));
    await open(join(dir, "short.md"));
    await waitFor(
      () => app.run(async () => document.querySelector(".markdown-body h1")?.textContent === "Short"),
      "the short document showed",
    );
    await app.run(async () => document.querySelector('.kova-tab[title$="big.md"]').click());
    // The long document is written again a batch at a time; the place follows it down.
    await waitFor(async () => (await scrollTop()) === 15_000, "the long tab came back at 15,000 px");
  } finally {
    await app.close();
  }
});

test("a tab of a document long enough to skip its parts off screen comes back to the block that was read, and the outline jumps onto its heading", async () => {
  let long = "# Long document\n\n";
  for (let i = 0; long.length < 700 * 1024; i++) long += section(i);
  writeFileSync(join(dir, "long.md"), `${long}The last line.\n`);
  writeFileSync(join(dir, "short.md"), "# Short\n\nA short one.\n");
  const app = await launchApp({ args: [join(dir, "long.md")] });
  try {
    const open = (path) => app.execute("kova.core.openFile", { path });
    const waitFor = (check, what) => pollUntil(check, { timeoutMs: 120_000, what });
    // The block whose box holds the view's top edge, found by walking the drawn parts only.
    const blockAtTop = () =>
      app.run(async () => {
        const top = document.querySelector(".kova-doc-scroller").getBoundingClientRect().top;
        const group = [...document.querySelectorAll(".markdown-body > .kova-group")].find(
          (g) => g.getBoundingClientRect().bottom > top,
        );
        const at = [...(group?.querySelectorAll("[data-block-index]") ?? [])].find(
          (b) => b.getBoundingClientRect().bottom > top,
        );
        return at ? Number(at.getAttribute("data-block-index")) : null;
      });
    await waitFor(
      () => app.run(async () => document.querySelector(".markdown-body[data-kova-long]")?.textContent.includes("The last line.")),
      "the long document was drawn whole, its parts off screen skipped",
    );
    await app.run(async () => {
      document.querySelector(".kova-doc-scroller").scrollTop = 120_000;
    });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const read = await blockAtTop();
    assert.ok(read !== null && read > 100, `a block far down is at the top (${read})`);
    await open(join(dir, "short.md"));
    await waitFor(
      () => app.run(async () => document.querySelector(".markdown-body h1")?.textContent === "Short"),
      "the short document showed",
    );
    await app.run(async () => document.querySelector('.kova-tab[title$="long.md"]').click());
    await waitFor(async () => (await blockAtTop()) === read, `the long tab came back at block ${read}`);

    // A jump by the outline lands on its heading, however many parts off screen lie between.
    const target = await app.run(async () => {
      const rows = [...document.querySelectorAll(".kova-outline a")];
      const row = rows[Math.min(5, rows.length - 1)];
      row?.click();
      return row?.getAttribute("href")?.slice(1) ?? null;
    });
    assert.ok(target, "the outline shows rows");
    await waitFor(
      () =>
        app.run(async (target) => {
          const heading = document.getElementById(target);
          const scroller = document.querySelector(".kova-doc-scroller");
          return Boolean(heading) && Math.abs(heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top) < 40;
        }, target),
      `the outline's jump put ${target} at the top`,
    );
  } finally {
    await app.close();
  }
});
