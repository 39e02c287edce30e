// A rendering worker for the benches: the front end's worker side of the rendering workers, in a
// Node thread, fed by the pool through the adapter in incremental.mjs.
import { parentPort, workerData } from 'node:worker_threads';

const { serveChunkJobs } = await import(workerData.module);
const scope = { onmessage: null, postMessage: (message) => parentPort.postMessage(message) };
serveChunkJobs(scope);
parentPort.on('message', (data) => scope.onmessage?.({ data }));
