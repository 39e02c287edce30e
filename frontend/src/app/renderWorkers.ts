// Starts the document renderer's workers, which render a long document's chunks off the page.
import { installChunkWorkers, workerCountFor } from '../render/pipeline/chunkWorkers';

export function installRenderWorkers(): void {
  if (typeof Worker === 'undefined') return;
  installChunkWorkers(
    () => new Worker(new URL('./renderWorker.ts', import.meta.url), { type: 'module', name: 'kova-render' }),
    workerCountFor(navigator.hardwareConcurrency),
  );
}
