import { afterEach, expect, it, vi } from 'vitest';
import { newNode, type CanvasModel } from '../model/canvasModel';
import { mountCanvasView } from '../view/mountCanvasView';
import { canvasTestHost } from '../view/testHost';
import { autoPlaceCanvas } from './canvasLayouts';
import { arrange, type LayoutReply, type LayoutRequest } from './layoutWorkerMain';
import { OFF_THREAD_FROM, provideLayoutWorker } from './offThreadLayout';

afterEach(() => provideLayoutWorker(null));

const ring = (count: number): CanvasModel => ({
  viewport: null,
  nodes: Array.from({ length: count }, (_, i) => newNode(`n${i}`, `Node ${i}`)),
  edges: Array.from({ length: count }, (_, i) => ({
    from: `n${i}`,
    to: `n${(i + 1) % count}`,
    fromSide: null,
    toSide: null,
    arrow: 'to' as const,
    label: null,
    color: null,
  })),
});

/** A worker that answers in a later task, as a real one does. */
function fakeWorker(sent: LayoutRequest[]) {
  const worker = {
    onmessage: null as ((event: MessageEvent<LayoutReply>) => void) | null,
    onerror: null,
    postMessage(request: LayoutRequest) {
      sent.push(request);
      setTimeout(() => worker.onmessage?.({ data: arrange(structuredClone(request)) } as MessageEvent<LayoutReply>), 0);
    },
    terminate() {},
  };
  return worker;
}

it('a large canvas shows at once and takes the same arrangement from the worker', async () => {
  const sent: LayoutRequest[] = [];
  provideLayoutWorker(() => fakeWorker(sent));
  const count = OFF_THREAD_FROM + 10;
  const model = ring(count);
  const expected = ring(count);
  autoPlaceCanvas(expected);
  const host = canvasTestHost();
  const view = mountCanvasView(host, model);
  expect(sent).toHaveLength(1);
  expect(sent[0].model.nodes.every((n) => n.x === null)).toBe(true);
  expect(host.querySelectorAll('.qn-canvas-node')).toHaveLength(count);
  await vi.waitFor(() => expect(model.nodes.map((n) => [n.x, n.y])).toEqual(expected.nodes.map((n) => [n.x, n.y])));
  const drawn = host.querySelector('[data-node-id="n3"]')!.outerHTML;
  expect(drawn).toContain(String(expected.nodes[3].x));
  view.destroy();
  host.remove();
});

it('a small canvas is arranged on the page before it is drawn', () => {
  const sent: LayoutRequest[] = [];
  provideLayoutWorker(() => fakeWorker(sent));
  const model = ring(5);
  const host = canvasTestHost();
  const view = mountCanvasView(host, model);
  expect(sent).toHaveLength(0);
  expect(model.nodes.every((n) => n.x !== null)).toBe(true);
  view.destroy();
  host.remove();
});
