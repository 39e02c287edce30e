// Charts are drawn in a worker of their own, where a chart can be stopped: one that takes past
// `CHART_TIME_LIMIT_MS` ends the worker with everything it made, and its block shows the error;
// the next chart starts a new worker, as does one after 30 s without charts. Where workers are
// missing (the tests) charts draw in place.

import { drawChart, type ChartDrawing, type ChartRequest } from './chartDrawing';

/** How long one chart may take to draw. */
export const CHART_TIME_LIMIT_MS = 10_000;

export const chartTimeMessage = `chart: drawing it took longer than the limit of ${CHART_TIME_LIMIT_MS / 1000} seconds`;

interface Pending {
  id: number;
  request: ChartRequest;
  resolve: (drawing: ChartDrawing) => void;
  reject: (error: Error) => void;
}

type WorkerFactory = () => Worker;

const defaultFactory: WorkerFactory = () =>
  new Worker(new URL('./chartWorkerMain.ts', import.meta.url), { type: 'module', name: 'kova-charts' });

let factory: WorkerFactory | null = typeof Worker === 'undefined' ? null : defaultFactory;
let worker: Worker | null = null;
let nextId = 0;
let current: (Pending & { timer: ReturnType<typeof setTimeout> }) | null = null;
const queue: Pending[] = [];
// Like the rendering workers, the chart worker gives its memory back after a while without charts.
const IDLE_STOP_MS = 30_000;
let idle: ReturnType<typeof setTimeout> | null = null;

/** Replaces how the worker is made (tests); null draws in place. */
export function setChartWorkerFactory(make: WorkerFactory | null): void {
  stopWorker();
  factory = make;
}

function stopWorker(): void {
  worker?.terminate();
  worker = null;
}

function settle(id: number, outcome: { drawing?: ChartDrawing; error?: string }): void {
  if (!current || current.id !== id) return;
  const done = current;
  clearTimeout(done.timer);
  current = null;
  if (outcome.drawing) done.resolve(outcome.drawing);
  else done.reject(new Error(outcome.error ?? 'chart: the chart could not be drawn'));
  startNext();
}

function workerNow(): Worker {
  if (worker) return worker;
  const made = factory!();
  made.onmessage = ({ data }: MessageEvent<{ id: number; drawing?: ChartDrawing; error?: string }>) =>
    settle(data.id, data);
  made.onerror = (event) => {
    event.preventDefault?.();
    // A worker that failed as a whole (it ran out of memory, say) is started again for the next chart.
    if (worker === made) worker = null;
    made.terminate();
    if (current) settle(current.id, { error: `chart: ${event.message || 'the chart worker failed'}` });
  };
  worker = made;
  return made;
}

function startNext(): void {
  if (idle) clearTimeout(idle);
  idle = null;
  if (current) return;
  if (queue.length === 0) {
    if (worker) idle = setTimeout(stopWorker, IDLE_STOP_MS);
    return;
  }
  const next = queue.shift()!;
  const timer = setTimeout(() => {
    // Past its time the chart's worker ends, and with it all that the chart made.
    stopWorker();
    settle(next.id, { error: chartTimeMessage });
  }, CHART_TIME_LIMIT_MS);
  current = { ...next, timer };
  try {
    workerNow().postMessage({ id: next.id, request: next.request });
  } catch (error) {
    settle(next.id, { error: error instanceof Error ? error.message : String(error) });
  }
}

/** Starts the chart worker, so that its libraries load while the page gets its charts ready. */
export async function prepareChartWorker(): Promise<void> {
  if (!factory) return;
  workerNow();
  startNext();
}

/** The chart's SVG text, drawn in the chart worker within its time. */
export function drawChartInWorker(request: ChartRequest): Promise<ChartDrawing> {
  if (!factory) return drawChart(request);
  return new Promise((resolve, reject) => {
    queue.push({ id: ++nextId, request, resolve, reject });
    startNext();
  });
}
