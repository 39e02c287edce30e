// Hostile documents shared by the big-documents test and the hostile-documents bench: a few
// bytes each that once asked the page for gigabytes or hours, with the error each now shows.

// A chart block (a Vega spec when it names its schema, Vega-Lite otherwise) between a heading
// and the line a reader waits for.
export const chartOf = (spec) =>
  `# Chart\n\n\`\`\`${spec.$schema ? "vega" : "vega-lite"}\n${JSON.stringify(spec)}\n\`\`\`\n\nThe last line.\n`;

// One line of emphasis marks: the parser matched each closing mark by walking back over the line.
export const emphasisLine = (chars) =>
  `# Line\n\n${"a*".repeat(chars / 2)}\n\nThe last line.\n`;

const seqRows = (stop) => ({ sequence: { start: 0, stop, as: "i" } });
const points = {
  mark: "point",
  encoding: { x: { field: "i", type: "quantitative" } },
};

// Charts whose few bytes asked the page for gigabytes, and one that never ends: each shows its
// error block (the message beside it) while the page stays small and answers.
export const hostileCharts = {
  "vega-flatten.md": [
    {
      data: seqRows(1000),
      transform: [
        { calculate: "sequence(0, 100000)", as: "s" },
        { flatten: ["s"] },
      ],
      ...points,
    },
    /chart: sequences of \d+ values in all are more than the limit/,
  ],
  "vega-pivot.md": [
    {
      data: seqRows(60_000),
      transform: [
        { calculate: "1", as: "v" },
        { pivot: "i", value: "v", groupby: ["i"] },
      ],
      ...points,
    },
    /chart: a pivot of 3600000000 cells is more than the limit/,
  ],
  "vega-aggregate-values.md": [
    {
      data: seqRows(100_000),
      transform: [
        { calculate: "datum.i % 1000", as: "g" },
        {
          aggregate: [{ op: "values", field: "i", as: "vals" }],
          groupby: ["g"],
        },
        { calculate: "sequence(0, 100000)", as: "s" },
      ],
      mark: "point",
      encoding: { x: { field: "g", type: "quantitative" } },
    },
    /chart: sequences of \d+ values in all are more than the limit/,
  ],
  "vega-pad.md": [
    {
      data: seqRows(10),
      transform: [{ calculate: "pad('', 1e8, 'x')", as: "p" }],
      ...points,
    },
    /chart: padding to 100000000 characters in all is more than the limit/,
  ],
  "vega-impute.md": [
    {
      data: seqRows(100_000),
      transform: [
        { calculate: "datum.i", as: "k" },
        { impute: "v", key: "k", groupby: ["i"], value: 0 },
      ],
      ...points,
    },
    /chart: an imputation of 10000000000 rows is more than the limit/,
  ],
  // Little memory, but an hour of work (20 of its 10,000 steps of many-body forces take seconds):
  // ended by the chart's time limit.
  "vega-endless-force.md": [
    {
      $schema: "https://vega.github.io/schema/vega/v5.json",
      data: [
        {
          name: "d",
          transform: [
            { type: "sequence", start: 0, stop: 50_000 },
            {
              type: "force",
              iterations: 10_000,
              static: true,
              forces: [{ force: "nbody" }],
            },
          ],
        },
      ],
      marks: [
        {
          type: "symbol",
          from: { data: "d" },
          encode: { update: { x: { field: "x" }, y: { field: "y" } } },
        },
      ],
    },
    /chart: drawing it took longer than the limit of \d+ seconds/,
  ],
};
