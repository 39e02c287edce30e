// What a document's chart may make: Vega's generating steps (sequences, crossings,
// folds, flattening, pivots, imputing, density curves and grids, force layouts) are
// checked before they run, every step's output is counted (its rows and the length of
// its text), and the expression functions that make arrays or text count what they
// made in the whole chart, so a chart of a few bytes cannot fill the memory
// of the worker that draws it. A chart past a bound fails with a message its block
// shows instead of the chart.

export const MAX_CHART_ROWS = 100_000;
export const MAX_CHART_GRID_CELLS = 1_000_000;
export const MAX_FORCE_ITERATIONS = 10_000;
/** Values the sequence functions of a chart's expressions may make in all, over every row. */
export const MAX_EXPRESSION_VALUES = 1_000_000;
/** Characters of text a chart's padding may make in all, and one step's output rows may hold. */
export const MAX_CHART_TEXT = 10_000_000;

type Params = Record<string, unknown>;
interface PulseLike {
  dataflow?: object;
  source?: unknown[];
  add?: unknown[];
}
type Accessor = (row: unknown) => unknown;
interface TransformClass {
  prototype: { transform(this: unknown, params: Params, pulse: PulseLike): unknown };
}
export interface VegaBoundHooks {
  transforms: Record<string, unknown>;
  expressionFunction(name: string, fn?: (...args: unknown[]) => unknown): unknown;
}

// The message of the first bound a view ran past, kept until its embedding looks.
const failures = new WeakMap<object, string>();

/** The bound the chart's view ran past while it was drawn, if any. */
export function chartBoundFailure(view: object): string | undefined {
  return failures.get(view);
}

export class ChartBoundError extends Error {}

function fail(dataflow: object | undefined, message: string): never {
  if (dataflow && !failures.has(dataflow)) failures.set(dataflow, message);
  throw new ChartBoundError(message);
}

/** How many values `sequence(start, stop, step)` makes (Infinity when it never ends). */
export function sequenceLength(start: unknown, stop: unknown, step: unknown = 1): number {
  const count = Math.ceil((Number(stop) - Number(start)) / (Number(step) || 1));
  return Number.isNaN(count) ? 0 : Math.max(0, count);
}

const rowsMessage = (what: string, count: number) =>
  `chart: ${what} of ${Number.isFinite(count) ? count : 'unbounded'} rows is more than the limit of ${MAX_CHART_ROWS}`;

function inputRows(pulse: PulseLike): number {
  return (pulse.source ?? pulse.add ?? []).length;
}

const accessors = (value: unknown): Accessor[] =>
  (Array.isArray(value) ? value : value ? [value] : []).filter((f): f is Accessor => typeof f === 'function');

/** Distinct values of `key` over the input rows, and distinct groups of `groupby`. */
function distinctCounts(pulse: PulseLike, key: unknown, groupby: unknown): { keys: number; groups: number } {
  const keyOf = accessors(key)[0];
  const groupOf = accessors(groupby);
  const keys = new Set<unknown>();
  const groups = new Set<string>();
  for (const row of pulse.source ?? pulse.add ?? []) {
    if (keyOf) keys.add(keyOf(row));
    groups.add(groupOf.map((f) => String(f(row))).join('\u0001'));
  }
  return { keys: keys.size, groups: Math.max(1, groups.size) };
}

/** Characters of text in the fields of the rows (each row's own strings, counted where they stand). */
function textLength(rows: unknown[], limit: number): number {
  let total = 0;
  for (const row of rows) {
    if (!row || typeof row !== 'object') continue;
    for (const value of Object.values(row as Record<string, unknown>)) {
      if (typeof value === 'string') total += value.length;
      if (total > limit) return total;
    }
  }
  return total;
}

function gridCells(size: unknown): number {
  if (!Array.isArray(size) || size.length < 2) return 0;
  return Math.abs(Number(size[0])) * Math.abs(Number(size[1]));
}

/** Checks that run on a step's parameters and input before the step makes anything. */
const beforeRun: Record<string, (params: Params, pulse: PulseLike) => string | null> = {
  sequence: (p) => {
    const count = sequenceLength(p.start, p.stop, p.step);
    return count > MAX_CHART_ROWS ? rowsMessage('a sequence', count) : null;
  },
  cross: (_p, pulse) => {
    const count = inputRows(pulse) ** 2;
    return count > MAX_CHART_ROWS ? rowsMessage('a cross product', count) : null;
  },
  fold: (p, pulse) => {
    const count = inputRows(pulse) * (Array.isArray(p.fields) ? p.fields.length : 1);
    return count > MAX_CHART_ROWS ? rowsMessage('a fold', count) : null;
  },
  flatten: (p, pulse) => {
    const fields = accessors(p.fields);
    let count = 0;
    for (const row of pulse.source ?? []) {
      let longest = 0;
      for (const f of fields) {
        const value = f(row);
        longest = Math.max(longest, Array.isArray(value) ? value.length : 0);
      }
      count += longest;
      if (count > MAX_CHART_ROWS) return rowsMessage('a flattening', count);
    }
    return null;
  },
  pivot: (p, pulse) => {
    const { keys, groups } = distinctCounts(pulse, p.field, p.groupby);
    const limit = Number(p.limit) > 0 ? Math.min(keys, Number(p.limit)) : keys;
    return grid({ size: [limit, groups] }, 'a pivot');
  },
  impute: (p, pulse) => {
    const given = Array.isArray(p.keyvals) ? p.keyvals.length : 0;
    const { keys, groups } = distinctCounts(pulse, p.key, p.groupby);
    const count = (keys + given) * groups;
    return count > MAX_CHART_ROWS ? rowsMessage('an imputation', count) : null;
  },
  kde: (p) => curveSteps(p),
  density: (p) => curveSteps(p),
  kde2d: (p) => grid(p),
  contour: (p) => grid(p),
  force: (p) => {
    const iterations = Number(p.iterations ?? 0);
    return iterations > MAX_FORCE_ITERATIONS
      ? `chart: a force layout of ${iterations} iterations is more than the limit of ${MAX_FORCE_ITERATIONS}`
      : null;
  },
};

function curveSteps(p: Params): string | null {
  const steps = Math.max(Number(p.steps ?? 0), Number(p.maxsteps ?? 0), Number(p.minsteps ?? 0));
  return steps > MAX_CHART_ROWS ? rowsMessage('a density curve', steps) : null;
}

function grid(p: Params, what = 'a grid'): string | null {
  const cells = gridCells(p.size);
  return cells > MAX_CHART_GRID_CELLS
    ? `chart: ${what} of ${cells} cells is more than the limit of ${MAX_CHART_GRID_CELLS}`
    : null;
}

function guardTransform(name: string, type: TransformClass): void {
  const run = type.prototype.transform;
  const check = beforeRun[name];
  type.prototype.transform = function boundedTransform(this: unknown, params: Params, pulse: PulseLike) {
    const refused = check?.(params, pulse);
    if (refused) fail(pulse?.dataflow, refused);
    const out = run.call(this, params, pulse) as PulseLike | undefined;
    const rows = out && Array.isArray(out.source) ? out.source.length : 0;
    if (rows > MAX_CHART_ROWS) fail(pulse?.dataflow, rowsMessage(`a data set`, rows));
    const added = out && Array.isArray(out.add) ? out.add : [];
    const text = textLength(added, MAX_CHART_TEXT);
    if (text > MAX_CHART_TEXT)
      fail(
        pulse?.dataflow,
        `chart: a data set holding ${text} characters of text is more than the limit of ${MAX_CHART_TEXT}`,
      );
    return out;
  };
}

// Milliseconds in one step of each time unit (a month and a year at their shortest).
const UNIT_MS: Record<string, number> = {
  millisecond: 1,
  second: 1e3,
  minute: 6e4,
  hour: 36e5,
  day: 864e5,
  date: 864e5,
  dayofyear: 864e5,
  week: 6048e5,
  month: 2419e6,
  quarter: 7776e6,
  year: 31536e6,
};

interface FunctionThis {
  context?: { dataflow?: object };
}

const expressionValues = (total: number) =>
  `chart: sequences of ${total} values in all are more than the limit of ${MAX_EXPRESSION_VALUES}`;
const paddedText = (total: number) =>
  `chart: padding to ${Number.isFinite(total) ? total : 'unbounded'} characters in all is more than the limit of ${MAX_CHART_TEXT}`;

// What the expression functions of each chart's view have made so far.
const made = new WeakMap<object, { values: number; text: number }>();

/** Adds to what a chart's expressions made; past the limit the chart fails. */
function spend(self: FunctionThis, what: 'values' | 'text', amount: number, message: (total: number) => string): void {
  const dataflow = self?.context?.dataflow;
  const key = dataflow ?? made;
  let spent = made.get(key);
  if (!spent) made.set(key, (spent = { values: 0, text: 0 }));
  spent[what] += amount;
  const limit = what === 'values' ? MAX_EXPRESSION_VALUES : MAX_CHART_TEXT;
  if (spent[what] > limit) fail(dataflow, message(spent[what]));
}

let installed = false;

/** Installs the bounds into the charting library once; every later chart runs with them. */
export function installChartBounds(vega: VegaBoundHooks): void {
  if (installed) return;
  installed = true;
  for (const [name, type] of Object.entries(vega.transforms)) {
    const candidate = type as Partial<TransformClass> | undefined;
    if (typeof candidate?.prototype?.transform === 'function') guardTransform(name, candidate as TransformClass);
  }
  const sequence = vega.expressionFunction('sequence') as (...args: unknown[]) => unknown;
  vega.expressionFunction('sequence', function boundedSequence(this: FunctionThis, ...args: unknown[]) {
    const count = args.length < 2 ? sequenceLength(0, args[0]) : sequenceLength(args[0], args[1], args[2]);
    if (count > MAX_CHART_ROWS) fail(this?.context?.dataflow, rowsMessage('a sequence', count));
    spend(this, 'values', count, expressionValues);
    return sequence.apply(this, args);
  });
  const pad = vega.expressionFunction('pad') as (...args: unknown[]) => unknown;
  vega.expressionFunction('pad', function boundedPad(this: FunctionThis, ...args: unknown[]) {
    const length = Number(args[1]);
    if (Number.isFinite(length) && length > 0) spend(this, 'text', length, paddedText);
    else if (!Number.isNaN(length) && length > 0) fail(this?.context?.dataflow, paddedText(Infinity));
    return pad.apply(this, args);
  });
  for (const name of ['timeSequence', 'utcSequence']) {
    const timeSequence = vega.expressionFunction(name) as (...args: unknown[]) => unknown;
    vega.expressionFunction(name, function boundedTimeSequence(this: FunctionThis, ...args: unknown[]) {
      const unit = UNIT_MS[String(args[0]).toLowerCase()] ?? 1;
      const count = sequenceLength(Number(args[1]), Number(args[2]), unit * (Number(args[3]) || 1));
      if (count > MAX_CHART_ROWS) fail(this?.context?.dataflow, rowsMessage('a time sequence', count));
      spend(this, 'values', count, expressionValues);
      return timeSequence.apply(this, args);
    });
  }
}
