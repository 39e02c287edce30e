// Library sync and the synchronisation round as a whole: the library file goes up as one blob
// naming the hash and generation this device last saw; a newer cloud library is downloaded and
// merged first; then the documents are synced. One round at a time; the last outcome is kept
// for the account panel, with a progress state while a round runs.

import { invoke, invokePlugin, listen } from '../../core/channel/ipc';
import { workspace } from '../../core/host/hostServices';
import { followFileOnDisk } from '../../core/documents/documents';
import { pathKey } from '../../core/paths/paths';
import { isMobile, useAppStore } from '../../core/store/appStore';
import { zephPersist } from '../library/zephPersist';
import { zephStore } from '../library/zephIndex';
import { cloudApi, isCloudError } from './cloudApi';
import { getSession } from './cloudAuth';
import { deviceId } from './cloudDevice';
import { clearDocsyncState, runDocsSync, type DocsSyncCounters, type MassDeleteDecision } from './docsSync';
import { cachedProfile } from './profile';

export const SYNC_RECORDED_EVENT = 'kova:cloud-sync-recorded';
const LAST_KEY = 'kova-cloud-sync-last';
const STREAK_KEY = 'kova-cloud-corrupt-streak';
const shaKey = (uid: string) => `kova-cloud-sync-sha:${uid}`;
const genKey = (uid: string) => `kova-cloud-sync-gen:${uid}`;
const pendingKey = (uid: string) => `kova-cloud-sync-gen:${uid}:pending`;
const resetPendingKey = (uid: string) => `kova-cloud-reset-pending:${uid}`;

export type SyncOutcome =
  | {
      ok: true;
      action: 'pushed' | 'pulled' | 'merged' | 'noop' | 'already-running';
      sha?: string;
      docs?: DocsSyncCounters;
    }
  | { ok: false; reason: string };

export interface SyncRecord {
  at: number;
  label: string;
  ok: boolean;
  docs?: number;
  removed?: number;
  deferred?: number;
  warn?: string;
}

export type SyncProgress =
  { kind: 'idle' } | { kind: 'running'; phase: string; loaded: number; total: number; since: number };

// ----- progress -----

let progress: SyncProgress = { kind: 'idle' };
const progressListeners = new Set<() => void>();

export const syncProgress = {
  get: (): SyncProgress => progress,
  subscribe(callback: () => void): () => void {
    progressListeners.add(callback);
    return () => progressListeners.delete(callback);
  },
};

function setProgress(next: SyncProgress): void {
  progress = next;
  for (const listener of [...progressListeners]) listener();
}

export function setSyncPhase(phase: string, loaded = 0, total = 0): void {
  const since = progress.kind === 'running' ? progress.since : Date.now();
  setProgress({ kind: 'running', phase, loaded, total, since });
}

let blobListener: Promise<unknown> | null = null;
function listenBlobProgress(): void {
  blobListener ??= listen<{ phase: string; loaded: number; total: number }>('cloud:blob-progress', (event) => {
    if (progress.kind !== 'running') return;
    setSyncPhase(event.phase === 'upload' ? 'Uploading library' : 'Downloading library', event.loaded, event.total);
  }).catch(() => null);
}

// ----- paths and keys -----

async function libraryFolder(): Promise<string> {
  const base = await invokePlugin<string>('path', 'resolve_directory', {
    directory: isMobile ? 'AppLocalData' : 'Home',
  });
  return `${base.replace(/[\\/]+$/, '')}/.orrery/kova-md-zeph`;
}

export const localLibraryPath = async () => `${await libraryFolder()}/memory.orrery`;
const incomingPath = async () => `${await libraryFolder()}/incoming-remote.orrery`;

function quietGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}
function quietSet(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // the streak and the last outcome are conveniences
  }
}
function quietRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // as above
  }
}

export function syncGeneration(uid: string): number {
  const n = Number(localStorage.getItem(genKey(uid)));
  return Number.isFinite(n) && n > 0 ? n : 1;
}

export function classifySyncError(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  if (/merge refused incoming|integrity check failed|disk image is malformed/i.test(text)) return 'remote_corrupt';
  if (/error sending request|failed to fetch|load failed|networkerror/i.test(text)) return 'network';
  return text;
}

const reasonOf = (err: unknown) => (isCloudError(err) ? err.code : classifySyncError(err));

async function sessionUser(): Promise<string | null> {
  return (await getSession())?.user?.id ?? null;
}

// ----- one round -----

let running = false;

function storeLibraryResult(uid: string, sha: string, generation: number): void {
  localStorage.setItem(shaKey(uid), sha);
  localStorage.setItem(genKey(uid), String(generation));
}

async function syncLibraryBlob(uid: string): Promise<SyncOutcome> {
  try {
    const file = await localLibraryPath();
    const exists = await invoke('path_exists', { path: file });
    const last = localStorage.getItem(shaKey(uid));
    if (!exists) {
      const got = await cloudApi.syncGetToFile(file, deviceId());
      localStorage.setItem(genKey(uid), String(got.generation));
      if (!got.sha) return { ok: true, action: 'noop' };
      localStorage.setItem(shaKey(uid), got.sha);
      return { ok: true, action: 'pulled', sha: got.sha };
    }
    const sent = await cloudApi.syncPutFile(file, last, deviceId(), syncGeneration(uid));
    if ('generationBehind' in sent) {
      localStorage.setItem(pendingKey(uid), String(sent.generation));
      return { ok: false, reason: 'generation_behind' };
    }
    if ('conflict' in sent) {
      const incoming = await incomingPath();
      const got = await cloudApi.syncGetToFile(incoming, deviceId());
      if (!got.sha) return { ok: false, reason: 'conflict_but_pull_failed' };
      setSyncPhase('Merging library');
      await invoke('zeph_persist_merge', { incoming });
      const again = await cloudApi.syncPutFile(file, got.sha, deviceId(), syncGeneration(uid));
      if ('generationBehind' in again) {
        localStorage.setItem(pendingKey(uid), String(again.generation));
        return { ok: false, reason: 'generation_behind' };
      }
      if ('conflict' in again) return { ok: false, reason: 'conflict_after_merge' };
      storeLibraryResult(uid, again.sha, again.generation);
      return { ok: true, action: 'merged', sha: again.sha };
    }
    storeLibraryResult(uid, sent.sha, sent.generation);
    return { ok: true, action: 'pushed', sha: sent.sha };
  } catch (err) {
    return { ok: false, reason: reasonOf(err) };
  }
}

async function syncRound(decision?: MassDeleteDecision): Promise<SyncOutcome> {
  const uid = await sessionUser();
  if (!uid) return { ok: false, reason: 'not_signed_in' };
  if (localStorage.getItem(resetPendingKey(uid))) {
    try {
      const reply = await cloudApi.syncReset();
      localStorage.removeItem(resetPendingKey(uid));
      localStorage.setItem(genKey(uid), String(reply.generation));
      localStorage.removeItem(shaKey(uid));
    } catch {
      return { ok: false, reason: 'reset_pending' };
    }
  }
  const library = await syncLibraryBlob(uid);
  if (!library.ok) return library;

  setSyncPhase('Syncing documents');
  let counters: DocsSyncCounters | undefined;
  let failure: SyncOutcome | null = null;
  try {
    counters = await runDocsSync(
      await localLibraryPath(),
      deviceId(),
      uid,
      (done, total) => setSyncPhase('Syncing documents', done, total),
      decision,
    );
  } catch (err) {
    failure = { ok: false, reason: reasonOf(err) };
  }

  if (library.action === 'pulled' || library.action === 'merged') {
    setSyncPhase('Refreshing library view');
    try {
      await zephPersist.rehydrate();
    } catch (err) {
      console.error('[cloud-sync] post-sync rehydrate failed (tree may need a restart):', err);
    }
  }
  if (counters?.movedPaths?.length) {
    try {
      for (const { from, to } of counters.movedPaths) await workspace.pathMoved(from, to);
    } catch (err) {
      console.error('[cloud-sync] tab re-point after move failed:', err);
    }
  }
  if (counters?.pulledPaths?.length) await followPulledTabs(counters.pulledPaths);
  if (counters?.pulledPaths?.length || counters?.adoptedRoots?.length) {
    try {
      if (counters.adoptedRoots?.length) await zephPersist.armWatcher();
      const unknown = (counters.pulledPaths ?? []).filter((p) => !zephStore.meta(p));
      if (unknown.length > 0) {
        setSyncPhase('Indexing pulled documents', 0, unknown.length);
        await zephPersist.ingestPaths(unknown);
      }
    } catch (err) {
      console.error('[cloud-sync] post-pull index failed (Rescan the folder to recover):', err);
    }
  }
  return failure ?? { ...library, docs: counters };
}

/** Open tabs of pulled documents take the pulled text when they hold nothing unsaved. */
async function followPulledTabs(pulled: string[]): Promise<void> {
  const keys = new Set(pulled.map(pathKey));
  const tabs = useAppStore.getState().tabs.filter((t) => t.kind === 'doc' && t.path && keys.has(pathKey(t.path)));
  for (const tab of tabs) {
    await followFileOnDisk(tab.id).catch((err) => console.error('[cloud-sync] open tab did not follow its pull', err));
  }
}

const docActivity = (docs: DocsSyncCounters | undefined) =>
  docs
    ? docs.pushed +
      docs.pulled +
      docs.conflicts +
      docs.failed +
      docs.skipped +
      (docs.removed ?? 0) +
      (docs.deletedRemote ?? 0)
    : 0;

function updateCorruptStreak(outcome: SyncOutcome): void {
  if (!outcome.ok && outcome.reason === 'remote_corrupt') {
    const n = Number(quietGet(STREAK_KEY));
    quietSet(STREAK_KEY, String((Number.isFinite(n) ? n : 0) + 1));
  } else quietRemove(STREAK_KEY);
}

export async function syncNow(options: { massDeleteDecision?: MassDeleteDecision } = {}): Promise<SyncOutcome> {
  if (running) return { ok: true, action: 'already-running' };
  running = true;
  setSyncPhase('Starting');
  listenBlobProgress();
  let outcome: SyncOutcome;
  try {
    try {
      outcome = await syncRound(options.massDeleteDecision);
    } catch (err) {
      outcome = { ok: false, reason: reasonOf(err) };
    }
    if (!(outcome.ok && outcome.action === 'noop' && docActivity(outcome.docs) === 0)) await recordSyncOutcome(outcome);
    updateCorruptStreak(outcome);
    if (!outcome.ok && outcome.reason !== 'not_signed_in') console.error('[cloud-sync] round failed:', outcome.reason);
  } finally {
    running = false;
    setProgress({ kind: 'idle' });
  }
  return outcome;
}

export async function awaitSyncIdle(ms = 60_000): Promise<void> {
  const start = Date.now();
  while (running && Date.now() - start < ms) await new Promise((r) => setTimeout(r, 250));
}

export async function overwriteCloudWithLocal(): Promise<SyncOutcome> {
  if (running) return { ok: true, action: 'already-running' };
  running = true;
  setSyncPhase('Replacing cloud library');
  listenBlobProgress();
  let outcome: SyncOutcome;
  try {
    outcome = await (async (): Promise<SyncOutcome> => {
      const uid = await sessionUser();
      if (!uid) return { ok: false, reason: 'not_signed_in' };
      try {
        const file = await localLibraryPath();
        if (!(await invoke('path_exists', { path: file }))) return { ok: false, reason: 'no_local_library' };
        const g = syncGeneration(uid);
        let sent = await cloudApi.syncPutFile(file, localStorage.getItem(shaKey(uid)), deviceId(), g);
        if ('conflict' in sent) sent = await cloudApi.syncPutFile(file, sent.currentSha, deviceId(), g);
        if ('generationBehind' in sent) {
          localStorage.setItem(pendingKey(uid), String(sent.generation));
          return { ok: false, reason: 'generation_behind' };
        }
        if ('conflict' in sent) return { ok: false, reason: 'conflict_after_overwrite' };
        storeLibraryResult(uid, sent.sha, sent.generation);
        return { ok: true, action: 'pushed', sha: sent.sha };
      } catch (err) {
        return { ok: false, reason: reasonOf(err) };
      }
    })();
  } finally {
    running = false;
    setProgress({ kind: 'idle' });
  }
  updateCorruptStreak(outcome);
  await recordSyncOutcome(outcome);
  if (!outcome.ok) console.error('[cloud-sync] overwrite failed:', outcome.reason);
  return outcome;
}

function takePendingGeneration(uid: string): void {
  const pending = localStorage.getItem(pendingKey(uid));
  if (pending) localStorage.setItem(genKey(uid), pending);
  localStorage.removeItem(pendingKey(uid));
  localStorage.removeItem(shaKey(uid));
}

export async function applyGenerationReset(): Promise<SyncOutcome> {
  const uid = await sessionUser();
  if (!uid) return { ok: false, reason: 'not_signed_in' };
  await awaitSyncIdle();
  try {
    setSyncPhase('Resetting library');
    await zephPersist.resetLibrary('trash-files');
  } catch (err) {
    setProgress({ kind: 'idle' });
    throw err;
  }
  takePendingGeneration(uid);
  return syncNow();
}

export async function mergeIntoNewGeneration(): Promise<SyncOutcome> {
  const uid = await sessionUser();
  if (!uid) return { ok: false, reason: 'not_signed_in' };
  await awaitSyncIdle();
  try {
    setSyncPhase('Merging into the new library');
    takePendingGeneration(uid);
    await clearDocsyncState(await localLibraryPath(), uid);
  } catch (err) {
    setProgress({ kind: 'idle' });
    throw err;
  }
  return syncNow();
}

export async function resetCloudAfterLocalReset(): Promise<void> {
  const uid = await sessionUser();
  if (!uid) return;
  try {
    const reply = await cloudApi.syncReset();
    localStorage.setItem(genKey(uid), String(reply.generation));
    localStorage.removeItem(pendingKey(uid));
    localStorage.removeItem(shaKey(uid));
  } catch (err) {
    quietSet(resetPendingKey(uid), '1');
    console.error('[cloud-sync] cloud-side reset failed — will retry before next round:', err);
  }
}

async function touchLibraryRecord(action: string): Promise<void> {
  try {
    const uid = await sessionUser();
    if (!uid) return;
    const profile = cachedProfile();
    await zephPersist.touchLibrary({
      account: { uid, handle: profile?.handle ?? null },
      device: { id: deviceId() },
      generation: syncGeneration(uid),
      action,
    });
  } catch (err) {
    console.warn('[cloud-sync] library record touch failed (non-fatal)', err);
  }
}

export async function recordSyncOutcome(outcome: SyncOutcome): Promise<void> {
  if (outcome.ok && outcome.action !== 'already-running') void touchLibraryRecord(outcome.action);
  const record: SyncRecord = { at: Date.now(), label: outcome.ok ? outcome.action : outcome.reason, ok: outcome.ok };
  if (outcome.ok && outcome.docs) {
    const d = outcome.docs;
    record.docs = d.pushed + d.pulled + d.conflicts;
    if (d.removed) record.removed = d.removed;
    if (d.deferredRemovals) record.deferred = d.deferredRemovals;
    if (d.warn) record.warn = d.warn;
  }
  quietSet(LAST_KEY, JSON.stringify(record));
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(SYNC_RECORDED_EVENT));
}

export function cloudLooksCorrupt(): boolean {
  const n = Number(quietGet(STREAK_KEY));
  return Number.isFinite(n) && n >= 2;
}

export function lastSync(): SyncRecord | null {
  try {
    const raw = quietGet(LAST_KEY);
    return raw ? (JSON.parse(raw) as SyncRecord) : null;
  } catch {
    return null;
  }
}

export function forgetLastSync(): void {
  quietRemove(LAST_KEY);
}
