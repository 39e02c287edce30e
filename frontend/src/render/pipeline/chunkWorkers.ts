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
  /** Characters of text it has rendered since it started. */
  rendered: number;
  /** Sent once it is ready, when no chunks wait: compiles the pipeline's code in it. */
  warmUp?: ChunkRequest;
}

// Requests a worker holds at once: its answer reaches the page only when the page's thread is
// free, and with one request the worker stood idle until then, for up to a slice of the page's.
const REQUESTS_PER_WORKER = 2;

/** Workers are let go after this long without work, giving their memory back. */
const IDLE_MS = 30_000;
// Only workers that have rendered this much are let go at a rest: a worker started afresh
// compiles the pipeline's code again as it renders, and a note's chunks took it 2-4 times as
// long as in one that had rendered a few notes before. One that rendered a long document holds
// much of its memory until it goes.
const RECYCLE_CHARS = 512 * 1024;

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
    private readonly recycleChars = RECYCLE_CHARS,
  ) {}

  /**
   * Starts every worker not running yet; each, once loaded, renders `jobs` and forgets the
   * result, so that the first chunks it is sent run compiled code. Skipped by a worker that has
   * chunks waiting when it is ready.
   */
  warmUp(options: DocProcessorOptions, jobs: ChunkJob[]): void {
    if (this.failed) return;
    while (this.slots.length < this.size && !this.failed) this.startWorker();
    for (const slot of this.slots) if (!slot.ready && slot.rendered === 0) slot.warmUp = { id: 0, options, jobs };
  }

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
    const slot: Slot = { worker, ready: false, sent: [], rendered: 0 };
    worker.onmessage = (event) => this.answer(slot, event.data as ChunkReply);
    worker.onerror = (event) => this.fail(event);
    this.slots.push(slot);
  }

  private answer(slot: Slot, reply: ChunkReply): void {
    if ('ready' in reply) {
      slot.ready = true;
      const warm = slot.warmUp;
      slot.warmUp = undefined;
      if (warm && this.queue.length === 0) {
        const request = { ...warm, id: this.nextId++ };
        slot.sent.push({ request, owner: slot, resolve: () => undefined });
        slot.worker.postMessage(request);
      }
    } else {
      const at = slot.sent.findIndex((queued) => queued.request.id === reply.id);
      if (at < 0) return;
      const [job] = slot.sent.splice(at, 1);
      slot.rendered += job.request.jobs.reduce((chars, chunk) => chars + chunk.text.length, 0);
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
    if (this.slots.every((s) => s.rendered < this.recycleChars)) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.queue.length > 0 || this.slots.some((s) => s.sent.length > 0)) return;
      for (let i = this.slots.length - 1; i >= 0; i--) {
        if (this.slots[i].rendered < this.recycleChars) continue;
        this.slots[i].worker.terminate();
        this.slots.splice(i, 1);
      }
    }, this.idleMs);
  }
}

let pool: ChunkWorkerPool | null = null;

/** Installs the rendering workers; `size` is how many may run at once. */
export function installChunkWorkers(
  create: () => WorkerLike,
  size: number,
  idleMs?: number,
  recycleChars?: number,
): void {
  pool = size > 0 ? new ChunkWorkerPool(create, size, idleMs, recycleChars) : null;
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
