// The canvas layout worker: runs one arrangement over the model it is sent and answers with the
// positions and edge sides it chose.

import type { CanvasModel, CanvasSide } from '../model/canvasModel';
import { autoPlaceCanvas, relayoutCanvas } from './canvasLayouts';

export interface LayoutRequest {
  model: CanvasModel;
  /** "auto" places the unplaced nodes as a mount does; any other text is a relayout kind. */
  kind: string;
}

export interface LayoutReply {
  positions: [number | null, number | null][];
  sides: [CanvasSide | null, CanvasSide | null][];
}

export function arrange({ model, kind }: LayoutRequest): LayoutReply {
  if (kind === 'auto') autoPlaceCanvas(model);
  else relayoutCanvas(model, kind);
  return {
    positions: model.nodes.map((n) => [n.x, n.y]),
    sides: model.edges.map((e) => [e.fromSide ?? null, e.toSide ?? null]),
  };
}

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<LayoutRequest>) => void) | null;
  postMessage(reply: LayoutReply): void;
};
if (typeof window === 'undefined' && 'postMessage' in scope) {
  scope.onmessage = (event) => scope.postMessage(arrange(event.data));
}
