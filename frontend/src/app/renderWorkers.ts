// Starts the document renderer's workers, which render a long document's chunks off the page,
// and once start-up has settled warms the pipeline's code on the page.
import { installChunkWorkers, workerCountFor } from '../render/pipeline/chunkWorkers';
import { localDocProcessor } from '../render/pipeline/createDocProcessor';
import { warmUpRendering } from '../render/pipeline/warmUp';
import { startUpSettled } from '../frame/commands/bootstrap';

// After the plugins' panels and the later faces: the warm-up takes the page's thread for a few
// tasks of 10-40 ms each.
const WARM_UP_PAUSE_MS = 2500;

export function installRenderWorkers(): void {
  if (typeof Worker === 'undefined') return;
  installChunkWorkers(
    () => new Worker(new URL('./renderWorker.ts', import.meta.url), { type: 'module', name: 'kova-render' }),
    workerCountFor(navigator.hardwareConcurrency),
  );
  void startUpSettled()
    .then(() => new Promise((resolve) => setTimeout(resolve, WARM_UP_PAUSE_MS)))
    .then(() => warmUpRendering(localDocProcessor))
    .catch((error: unknown) => console.warn('[render] warming the pipeline failed', error));
}
