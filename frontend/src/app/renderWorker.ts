// A rendering worker's entry: the pipeline steps the features fill on the page, then the chunk
// requests of the document renderer (render/pipeline/chunkWorkers.ts).
import { serveChunkJobs, type WorkerScope } from '../render/pipeline/chunkWorkerMain';
import { installTesselWorkerSteps } from '../features/tessel/workerSteps';

installTesselWorkerSteps();
serveChunkJobs(self as unknown as WorkerScope);
