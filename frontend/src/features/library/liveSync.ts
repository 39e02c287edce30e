// Following the disk: the root watcher's events are collected, and after a
// quiet moment replayed on the library (moves first, then changed files) in
// one queue with the relinks of moved roots, so no two steps overlap.

import { backendCommands } from '../../core/channel/backendCommands';
import { listen } from '../../core/channel/ipc';

export interface PathMove {
  from: string;
  to: string;
}

/** What live synchronisation uses of the persistence gateway. */
export interface LiveSyncHost {
  isPersistent(): boolean;
  applyMove(from: string, to: string): Promise<void>;
  ingestPaths(paths: string[], root?: string | null, force?: boolean): Promise<number>;
  removeFromIndex(paths: string[]): Promise<number>;
  refreshConcepts(): Promise<void>;
  relinkRoot(from: string, to: string): Promise<void>;
  armWatcher(): Promise<void>;
  disarmWatcher(): Promise<void>;
}

export const QUIET_MS = 300;
/** How often a changed file that could not be settled is tried again before it waits for its next event. */
export const MAX_CHANGE_RETRIES = 3;

const exists = (path: string) => backendCommands.pathExists(path).catch(() => false);

export function createLiveSync(host: LiveSyncHost) {
  let started = false;
  let instance: Instance | null = null;

  class Instance {
    changed = new Set<string>();
    moves: PathMove[] = [];
    retries = new Map<string, number>();
    chain: Promise<void> = Promise.resolve();
    timer: ReturnType<typeof setTimeout> | null = null;
    stops: (() => void)[] = [];
    live = true;

    enqueue(step: () => Promise<void>, onError: (err: unknown) => void): void {
      this.chain = this.chain.then(step).catch(onError);
    }

    restartTimer(): void {
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = setTimeout(() => {
        this.timer = null;
        this.enqueue(
          () => this.flush(),
          (err) => console.warn('Zeph live-sync flush chain error', err),
        );
      }, QUIET_MS);
    }

    onChange(path: string): void {
      if (typeof path !== 'string' || path === '') return;
      this.changed.add(path);
      this.retries.delete(path);
      this.restartTimer();
    }

    onRename(move: PathMove): void {
      if (!move || typeof move.from !== 'string' || typeof move.to !== 'string') return;
      this.moves.push({ from: move.from, to: move.to });
      this.restartTimer();
    }

    onRootMoved(move: PathMove): void {
      if (!move || typeof move.from !== 'string' || typeof move.to !== 'string') return;
      const { from, to } = move;
      this.enqueue(
        async () => {
          await host.relinkRoot(from, to);
          console.warn(`[zeph] root renamed outside the app: ${from} → ${to} (followed)`);
        },
        (err) => console.warn('Zeph root relink failed', move, err),
      );
    }

    /** Changes that this flush could not settle go back for the next one, a few times each. */
    retry(paths: string[]): void {
      if (!this.live) return;
      let queued = false;
      for (const path of paths) {
        const tries = (this.retries.get(path) ?? 0) + 1;
        if (tries > MAX_CHANGE_RETRIES) {
          this.retries.delete(path);
          console.warn('Zeph live-sync gave up on a change until its next event', path);
          continue;
        }
        this.retries.set(path, tries);
        this.changed.add(path);
        queued = true;
      }
      if (queued) this.restartTimer();
    }

    async flush(): Promise<void> {
      const moves = this.moves;
      this.moves = [];
      const handled = new Set<string>();
      for (const move of moves) {
        const key = JSON.stringify([move.from, move.to]);
        if (handled.has(key)) continue;
        handled.add(key);
        try {
          await host.applyMove(move.from, move.to);
        } catch (err) {
          console.warn('Zeph live-sync move failed', move, err);
        }
      }
      const paths = [...this.changed];
      this.changed.clear();
      if (paths.length === 0) return;
      const existing: string[] = [];
      const missing: string[] = [];
      for (const path of paths) ((await exists(path)) ? existing : missing).push(path);
      try {
        if (existing.length > 0) await host.ingestPaths(existing, null, true);
        if (missing.length > 0) {
          const gone: string[] = [];
          const back: string[] = [];
          for (const path of missing) ((await exists(path)) ? back : gone).push(path);
          if (gone.length > 0) await host.removeFromIndex(gone);
          // A file written again between the two checks is settled by the next flush.
          this.retry(back);
        }
        await host.refreshConcepts();
        for (const path of existing) this.retries.delete(path);
      } catch (err) {
        console.warn('Zeph live-sync dispatch failed', err);
        this.retry(paths);
      }
    }

    stop(): void {
      this.live = false;
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = null;
      for (const stop of this.stops) {
        try {
          stop();
        } catch {
          // already ended
        }
      }
      this.stops = [];
    }
  }

  function subscribe<P>(target: Instance, event: string, handler: (payload: P) => void): void {
    let stop: (() => void) | null = null;
    let ended = false;
    target.stops.push(() => {
      ended = true;
      stop?.();
    });
    listen<P>(event, handler)
      .then((unlisten) => {
        if (ended) unlisten();
        else stop = unlisten;
      })
      .catch((err) => console.warn(`[zeph] cannot listen to ${event}`, err));
  }

  return {
    async start(): Promise<void> {
      if (!host.isPersistent() || started) return;
      started = true;
      const current = new Instance();
      instance = current;
      subscribe<string>(current, 'zeph-fs-change', (path) => current.onChange(path));
      subscribe<PathMove>(current, 'zeph-fs-rename', (move) => current.onRename(move));
      subscribe<PathMove>(current, 'zeph-root-moved', (move) => current.onRootMoved(move));
      await host.armWatcher();
    },

    async stop(): Promise<void> {
      instance?.stop();
      instance = null;
      started = false;
      await host.disarmWatcher();
    },
  };
}
