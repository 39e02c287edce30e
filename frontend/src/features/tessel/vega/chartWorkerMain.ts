// The chart worker's entry: draws each requested chart to SVG text and posts it back, or the
// message of its failure. The page ends the worker when a chart takes past its time.
import { drawChart, type ChartRequest } from './chartDrawing';

interface Scope {
  onmessage: ((event: MessageEvent<{ id: number; request: ChartRequest }>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as Scope;
scope.onmessage = ({ data }) => {
  drawChart(data.request).then(
    (drawing) => scope.postMessage({ id: data.id, drawing }),
    (error: unknown) =>
      scope.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) }),
  );
};
