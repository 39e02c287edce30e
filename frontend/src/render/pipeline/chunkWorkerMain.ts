// The worker's side of the rendering workers: answers each chunk request with the chunk run
// through the same pipeline the page would use. The worker's entry fills the pipeline's slots
// first (as the features do on the page), then calls `serveChunkJobs`. Worker thread only.
import { createDocProcessor, type DocProcessor, type DocProcessorOptions } from './createDocProcessor';
import { runChunkJob } from './chunkJob';
import { loadPipelineSteps } from './loadedSteps';
import type { ChunkReply, ChunkRequest } from './chunkWorkers';

/** What the worker needs of its global scope. */
export interface WorkerScope {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

function optionsKey(options: DocProcessorOptions): string {
  return `${options.dangerousHtml ? 'h' : ''}${options.interactiveTasks ? 't' : ''}${options.wikilinks ? 'w' : ''}`;
}

export function serveChunkJobs(scope: WorkerScope): void {
  const processors = new Map<string, DocProcessor>();
  // The page sends nothing before this: chunks wait for a loaded worker there, not here. A load
  // that failed shows in the answers, which the page then renders itself.
  const ready = () => scope.postMessage({ ready: true } satisfies ChunkReply);
  void loadPipelineSteps().then(ready, ready);
  // One request at a time, in order: the page sends the next before this answer, so that the
  // worker has it at hand while the answer waits for the page's thread.
  let queue = Promise.resolve();
  scope.onmessage = (event) => {
    const { id, options, jobs } = event.data as ChunkRequest;
    queue = queue.then(async () => {
      let reply: ChunkReply;
      try {
        const key = optionsKey(options);
        let processor = processors.get(key);
        if (!processor) processors.set(key, (processor = createDocProcessor(options)));
        await processor.ready();
        const loaded = processor;
        reply = { id, results: jobs.map((job) => runChunkJob(loaded, job)) };
      } catch (error) {
        reply = { id, error: error instanceof Error ? error.message : String(error) };
      }
      scope.postMessage(reply);
    });
  };
}
