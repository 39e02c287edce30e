// Rendering workers: a long document's chunks are rendered off the page's thread, several at a
// time, while the page joins, cleans and shows them. The composition installs the pool with the
// way to start a worker (see `serveChunkJobs`); without one, or once a worker fails, every
// chunk renders on the page as before. Page thread only.
import type { DocProcessorOptions } from './createDocProcessor';
import type { ChunkJob, ChunkJobResult } from './chunkJob';

/** What the pool needs of a worker: the web's `Worker`, or a stand-in in tests and benches. */
export type WorkerLike = Pick<Worker, 'postMessage' | 'onmessage' | 'onerror' | 'terminate'>;

/** Several chunks in one request: a message per chunk cost more than many of the chunks. */
export interface ChunkRequest {
  id: number;
  options: DocProcessorOptions;
  jobs: ChunkJob[];
}

/** A worker says `ready` once its pipeline is loaded, then answers each request. */
export type ChunkReply = { ready: true } | { id: number; results: ChunkJobResult[] } | { id: number; error: string };

/** Chunks handed to the pool. */
export interface PoolJob {
  /** Their results in order; null when no worker rendered them. */
  results: Promise<ChunkJobResult[] | null>;
  /** Takes the chunks back if no worker has started them: true, and `results` answers null. */
  reclaim(): boolean;
}

interface Queued {
  request: ChunkRequest;
  owner: object;
  resolve: (results: ChunkJobResult[] | null) => void;
}

interface Slot {
  worker: WorkerLike;
  ready: boolean;
  /** Requests sent and not answered yet, oldest first. */
  sent: Queued[];
}

// Requests a worker holds at once: its answer reaches the page only when the page's thread is
// free, and with one request the worker stood idle until then, for up to a slice of the page's.
const REQUESTS_PER_WORKER = 2;

/** Workers are let go after this long without work, giving their memory back. */
const IDLE_MS = 30_000;

export class ChunkWorkerPool {
  private readonly slots: Slot[] = [];
  private readonly queue: Queued[] = [];
  private nextId = 1;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private failed = false;

  constructor(
    private readonly create: () => WorkerLike,
    /** Workers at most. */
    readonly size: number,
    private readonly idleMs = IDLE_MS,
  ) {}

  /** False once a worker failed: rendering stays on the page from then on. */
  get usable(): boolean {
    return !this.failed;
  }

  /**
   * Renders chunks in a worker once one is ready. A worker that is still loading gets nothing,
   * so the caller can take queued chunks back and render them itself rather than wait; it also
   * renders chunks no worker did, which reports a real error.
   */
  render(options: DocProcessorOptions, jobs: ChunkJob[], owner: object): PoolJob {
    if (this.failed) return { results: Promise.resolve(null), reclaim: () => false };
    let queued: Queued | undefined;
    const results = new Promise<ChunkJobResult[] | null>((resolve) => {
      queued = { request: { id: this.nextId++, options, jobs }, owner, resolve };
    });
    this.queue.push(queued!);
    this.pump();
    return { results, reclaim: () => this.unqueue((q) => q === queued) > 0 };
  }

  /** Forgets an owner's chunks that no worker has started; they answer null. */
  drop(owner: object): void {
    this.unqueue((q) => q.owner === owner);
  }

  private unqueue(which: (queued: Queued) => boolean): number {
    let taken = 0;
    for (let i = this.queue.length - 1; i >= 0; i--) {
      if (!which(this.queue[i])) continue;
      this.queue[i].resolve(null);
      this.queue.splice(i, 1);
      taken++;
    }
    this.settleIdle();
    return taken;
  }

  private pump(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    // A worker more only for chunks that no started worker is free for.
    while (
      this.slots.length < this.size &&
      this.queue.length > this.slots.filter((s) => s.sent.length === 0).length &&
      !this.failed
    )
      this.startWorker();
    // Each ready worker gets one request more while it has room, the least loaded first.
    for (let held = 0; held < REQUESTS_PER_WORKER; held++) {
      for (const slot of this.slots) {
        if (this.queue.length === 0 || this.failed) break;
        if (!slot.ready || slot.sent.length > held) continue;
        const next = this.queue.shift()!;
        slot.sent.push(next);
        slot.worker.postMessage(next.request);
      }
    }
    this.settleIdle();
  }

  private startWorker(): void {
    let worker: WorkerLike;
    try {
      worker = this.create();
    } catch (error) {
      this.fail(error);
      return;
    }
    const slot: Slot = { worker, ready: false, sent: [] };
    worker.onmessage = (event) => this.answer(slot, event.data as ChunkReply);
    worker.onerror = (event) => this.fail(event);
    this.slots.push(slot);
  }

  private answer(slot: Slot, reply: ChunkReply): void {
    if ('ready' in reply) {
      slot.ready = true;
    } else {
      const at = slot.sent.findIndex((queued) => queued.request.id === reply.id);
      if (at < 0) return;
      const [job] = slot.sent.splice(at, 1);
      job.resolve('results' in reply ? reply.results : null);
    }
    this.pump();
  }

  private fail(reason: unknown): void {
    if (this.failed) return;
    this.failed = true;
    const message = (reason as { message?: unknown } | null)?.message;
    console.warn(
      `[render] a rendering worker failed${message ? ` (${String(message)})` : ''}; chunks render on the page`,
    );
    for (const slot of this.slots.splice(0)) {
      for (const job of slot.sent) job.resolve(null);
      slot.worker.terminate();
    }
    for (const job of this.queue.splice(0)) job.resolve(null);
  }

  private settleIdle(): void {
    if (this.idleTimer || this.queue.length > 0 || this.slots.length === 0) return;
    if (this.slots.some((s) => s.sent.length > 0)) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.queue.length > 0 || this.slots.some((s) => s.sent.length > 0)) return;
      for (const slot of this.slots.splice(0)) slot.worker.terminate();
    }, this.idleMs);
  }
}

let pool: ChunkWorkerPool | null = null;

/** Installs the rendering workers; `size` is how many may run at once. */
export function installChunkWorkers(create: () => WorkerLike, size: number, idleMs?: number): void {
  pool = size > 0 ? new ChunkWorkerPool(create, size, idleMs) : null;
}

/** The installed pool while it works. */
export function chunkWorkers(): ChunkWorkerPool | null {
  return pool?.usable ? pool : null;
}

// The page's own work on a long document (joining, cleaning, putting parts on the page) keeps
// its thread busy: two workers already keep ahead of it, and each holds a pipeline in memory.
/** Rendering workers for this machine: one core stays with the page, at most two. */
export function workerCountFor(cores: number | undefined): number {
  return Math.min(2, Math.max(1, (cores || 2) - 1));
}
