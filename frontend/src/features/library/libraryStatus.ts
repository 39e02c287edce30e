// Three small stores beside the library index: the running library
// operation's progress, every sub-folder of the roots (so the tree can show
// empty folders) and the set of read-protected documents.

import { backendCommands } from '../../core/channel/backendCommands';
import { listen } from '../../core/channel/ipc';
import { trimTrailingSeparators } from '../../core/paths/paths';
import { zephStore, type ZephIndex } from './zephIndex';

export interface ProgressEvent {
  op: string;
  done: number;
  total: number;
}

type Listener = () => void;

function listenerSet() {
  const listeners = new Set<Listener>();
  return {
    subscribe(listener: Listener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    notify: () => [...listeners].forEach((l) => l()),
  };
}

/** A refresh that never runs twice at once: requests meanwhile fold into one re-run after it. */
function singleFlight(run: () => Promise<void>) {
  let running = false;
  let rerun = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const refresh = async (): Promise<void> => {
    if (running) {
      rerun = true;
      return;
    }
    running = true;
    try {
      await run();
    } finally {
      running = false;
      if (rerun) {
        rerun = false;
        void refresh();
      }
    }
  };
  const schedule = (delayMs = 500) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void refresh();
    }, delayMs);
  };
  return { refresh, schedule };
}

// ----- progress -----

const DONE_CLEAR_MS = 1200;
const STALE_CLEAR_MS = 120_000;

let progress: ProgressEvent | null = null;
let clearTimer: ReturnType<typeof setTimeout> | null = null;
let progressListening = false;
const progressListeners = listenerSet();

function cancelClear(): void {
  if (clearTimer !== null) clearTimeout(clearTimer);
  clearTimer = null;
}

export const getLibraryProgress = (): ProgressEvent | null => progress;
export const subscribeLibraryProgress = progressListeners.subscribe;

export function beginLibraryProgress(op: string): () => void {
  cancelClear();
  progress = { op, done: 0, total: 0 };
  progressListeners.notify();
  return () => {
    if (progress?.op !== op) return;
    progress = null;
    progressListeners.notify();
  };
}

export function applyProgressEvent(event: ProgressEvent): void {
  cancelClear();
  progress = event;
  progressListeners.notify();
  clearTimer = setTimeout(
    () => {
      clearTimer = null;
      progress = null;
      progressListeners.notify();
    },
    event.done >= event.total ? DONE_CLEAR_MS : STALE_CLEAR_MS,
  );
}

export function listenLibraryProgress(): void {
  if (progressListening) return;
  progressListening = true;
  listen<ProgressEvent>('zeph:progress', applyProgressEvent).catch((err) =>
    console.warn('[zeph] cannot listen to zeph:progress', err),
  );
}

export function libraryProgressText(): string | null {
  if (!progress) return null;
  const label = progress.op === 'reindex' ? 'Rescanning' : 'Charting';
  const n = (value: number) => value.toLocaleString();
  if (progress.total === 0) return `${label}…`;
  if (progress.done >= progress.total) return `${label} — done (${n(progress.total)})`;
  return `${label} ${n(progress.done)}/${n(progress.total)}…`;
}

// ----- folder list -----

export const SKIPPED_FOLDER_NAMES = ['node_modules', 'target', 'dist', 'build', '__pycache__'];

let folders: string[] = [];
const folderListeners = listenerSet();
let foldersIndex: ZephIndex = zephStore;

async function walkRoots(): Promise<void> {
  const roots = foldersIndex.roots();
  const rootSet = new Set(roots.map(trimTrailingSeparators));
  const found: string[] = [];
  const walk = async (folder: string): Promise<void> => {
    let entries;
    try {
      entries = await backendCommands.listDir(folder);
    } catch {
      return;
    }
    for (const entry of entries) {
      if (!entry.is_dir || entry.name.startsWith('.') || SKIPPED_FOLDER_NAMES.includes(entry.name)) continue;
      if (rootSet.has(trimTrailingSeparators(entry.path))) continue;
      found.push(entry.path);
      await walk(entry.path);
    }
  };
  for (const root of roots) await walk(root);
  folders = found;
  folderListeners.notify();
}

const folderRefresh = singleFlight(walkRoots);

export const libraryFolders = (): string[] => folders;
export const subscribeLibraryFolders = folderListeners.subscribe;
export const refreshLibraryFolders = (): Promise<void> => folderRefresh.refresh();
export const scheduleLibraryFoldersRefresh = (delayMs = 500): void => folderRefresh.schedule(delayMs);

// ----- protected set -----

let protectedDocs = new Set<string>();
const protectedListeners = listenerSet();

async function reloadProtected(): Promise<void> {
  let paths: unknown[];
  try {
    paths = await backendCommands.zephProtected();
  } catch {
    return;
  }
  const next = new Set(paths.filter((p): p is string => typeof p === 'string'));
  const changed = next.size !== protectedDocs.size || [...next].some((p) => !protectedDocs.has(p));
  protectedDocs = next;
  if (changed) protectedListeners.notify();
}

const protectedRefresh = singleFlight(reloadProtected);

export const isProtectedDoc = (path: string): boolean => protectedDocs.has(path);
export const subscribeProtectedDocs = protectedListeners.subscribe;
export const refreshProtectedDocs = (): Promise<void> => protectedRefresh.refresh();
export const scheduleProtectedDocsRefresh = (delayMs = 500): void => protectedRefresh.schedule(delayMs);

/** Back to the first state, walking the given index's roots; for tests. */
export function resetLibraryStatusForTests(index: ZephIndex = zephStore): void {
  cancelClear();
  progress = null;
  progressListening = false;
  folders = [];
  foldersIndex = index;
  protectedDocs = new Set();
}
