// Arrangements that visit every pair of a large canvas's nodes hold the page for seconds: they run
// in a worker, which sends back the same positions the page would have computed.

import { isPlaced, type CanvasModel } from '../model/canvasModel';
import type { LayoutReply, LayoutRequest } from './layoutWorkerMain';

/** From this many nodes a force arrangement (250 steps over all pairs) takes tens of milliseconds. */
export const OFF_THREAD_FROM = 120;

/** Whether the arrangement `kind` ("auto" for a mount's placement) of this model goes to the worker. */
export function arrangesOffThread(model: CanvasModel, kind: string): boolean {
  if (model.nodes.length < OFF_THREAD_FROM || !makeWorker) return false;
  if (kind === 'auto') return !model.nodes.some(isPlaced);
  return kind !== 'tree-h' && kind !== 'tree-v' && kind !== 'radial';
}

type WorkerLike = Pick<Worker, 'postMessage' | 'terminate'> & {
  onmessage: ((event: MessageEvent<LayoutReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
};

// Without workers (a test's DOM) every arrangement runs on the page.
let makeWorker: (() => WorkerLike) | null =
  typeof Worker === 'undefined'
    ? null
    : () =>
        new Worker(new URL('./layoutWorkerMain.ts', import.meta.url), { type: 'module', name: 'kova-canvas-layout' });

/** For tests: the worker that the next arrangements start, or none. */
export function provideLayoutWorker(factory: (() => WorkerLike) | null): void {
  makeWorker = factory;
}

/** The model as the worker needs it: nodes and edges, without the view's own fields. */
function request(model: CanvasModel, kind: string): LayoutRequest {
  return {
    model: JSON.parse(JSON.stringify({ viewport: model.viewport, nodes: model.nodes, edges: model.edges })),
    kind,
  };
}

/**
 * Runs the arrangement in a worker of its own and gives its reply, or null when the model's
 * nodes or edges changed in number meanwhile (the reply no longer fits them).
 */
export function arrangeOffThread(
  model: CanvasModel,
  kind: string,
): { result: Promise<LayoutReply | null>; cancel(): void } {
  const worker = makeWorker!();
  const counts = [model.nodes.length, model.edges.length];
  let settle: (reply: LayoutReply | null) => void = () => undefined;
  const result = new Promise<LayoutReply | null>((resolve, reject) => {
    settle = resolve;
    worker.onmessage = (event) => {
      worker.terminate();
      resolve(model.nodes.length === counts[0] && model.edges.length === counts[1] ? event.data : null);
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(`canvas layout failed: ${event.message}`));
    };
  });
  worker.postMessage(request(model, kind));
  return {
    result,
    cancel() {
      worker.terminate();
      settle(null);
    },
  };
}

/** Writes a reply into the model: node positions in model order, edge sides likewise. */
export function applyArrangement(model: CanvasModel, reply: LayoutReply): void {
  reply.positions.forEach(([x, y], i) => {
    model.nodes[i].x = x;
    model.nodes[i].y = y;
  });
  reply.sides.forEach(([from, to], i) => {
    model.edges[i].fromSide = from;
    model.edges[i].toSide = to;
  });
}
