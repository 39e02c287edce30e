// Rendering workers: a long document's chunks are rendered off the page's thread, several at a
// time, while the page joins, cleans and shows them. The composition installs the pool with the
// way to start a worker (see `serveChunkJobs`); without one, or once a worker fails, every
// chunk renders on the page as before. Page thread only.
import type { DocProcessorOptions } from './createDocProcessor';
import type { ChunkJob, ChunkJobResult } from './chunkJob';

/** What the pool needs of a worker: the web's `Worker`, or a stand-in in tests and benches. */
export type WorkerLike = Pick<Worker, 'postMessage' | 'onmessage' | 'onerror' | 'terminate'>;

export interface ChunkRequest {
  id: number;
  options: DocProcessorOptions;
  job: ChunkJob;
}

export type ChunkReply = { id: number; result: ChunkJobResult } | { id: number; error: string };

interface Queued {
  request: ChunkRequest;
  owner: object;
  resolve: (result: ChunkJobResult | null) => void;
}

interface Slot {
  worker: WorkerLike;
  busy: Queued | null;
}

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
   * Renders a chunk in a worker. Null when no worker did it (the pool failed, or the owner
   * dropped the job): the caller renders the chunk itself, which also reports a real error.
   */
  render(options: DocProcessorOptions, job: ChunkJob, owner: object): Promise<ChunkJobResult | null> {
    if (this.failed) return Promise.resolve(null);
    return new Promise((resolve) => {
      this.queue.push({ request: { id: this.nextId++, options, job }, owner, resolve });
      this.pump();
    });
  }

  /** Forgets an owner's jobs that no worker has started; they answer null. */
  drop(owner: object): void {
    for (let i = this.queue.length - 1; i >= 0; i--) {
      if (this.queue[i].owner !== owner) continue;
      this.queue[i].resolve(null);
      this.queue.splice(i, 1);
    }
    this.settleIdle();
  }

  private pump(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    while (this.queue.length > 0 && !this.failed) {
      const slot = this.slots.find((s) => !s.busy) ?? this.startWorker();
      if (!slot) break;
      const next = this.queue.shift()!;
      slot.busy = next;
      slot.worker.postMessage(next.request);
    }
    this.settleIdle();
  }

  private startWorker(): Slot | null {
    if (this.slots.length >= this.size) return null;
    let worker: WorkerLike;
    try {
      worker = this.create();
    } catch (error) {
      this.fail(error);
      return null;
    }
    const slot: Slot = { worker, busy: null };
    worker.onmessage = (event) => this.answer(slot, event.data as ChunkReply);
    worker.onerror = (event) => this.fail(event);
    this.slots.push(slot);
    return slot;
  }

  private answer(slot: Slot, reply: ChunkReply): void {
    const job = slot.busy;
    if (!job || job.request.id !== reply.id) return;
    slot.busy = null;
    job.resolve('result' in reply ? reply.result : null);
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
      slot.busy?.resolve(null);
      slot.worker.terminate();
    }
    for (const job of this.queue.splice(0)) job.resolve(null);
  }

  private settleIdle(): void {
    if (this.idleTimer || this.queue.length > 0 || this.slots.length === 0) return;
    if (this.slots.some((s) => s.busy)) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.queue.length > 0 || this.slots.some((s) => s.busy)) return;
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

/** Rendering workers for this machine: one core stays with the page, at most four. */
export function workerCountFor(cores: number | undefined): number {
  return Math.min(4, Math.max(1, (cores || 2) - 1));
}
