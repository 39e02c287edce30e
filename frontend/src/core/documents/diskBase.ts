// What each document tab's file held when this program last read or wrote it, as a SHA-256,
// so that a save can tell another program's change (a sync pull, a git pull, another editor)
// from the tab's own; which texts the cloud sync wrote itself; and which tabs' files are gone
// from their place. Page thread only.

import { create } from 'zustand';
import { pathKey } from '../paths/paths';
import { useAppStore } from '../store/appStore';

/** Hex SHA-256 of the UTF-8 bytes of `text`, as the back end hashes a file's bytes. */
export async function textSha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

// A promise, set at once when noted: a save that starts before the hash is done waits for it,
// and a later note always wins over an earlier one still hashing.
const bases = new Map<string, Promise<string | null>>();

function forgetClosedTabs(): void {
  const open = new Set(useAppStore.getState().tabs.map((t) => t.id));
  for (const tabId of bases.keys()) if (!open.has(tabId)) bases.delete(tabId);
}

/** The tab's file now holds `text` (it was just read or written). */
export function noteDiskText(tabId: string, text: string): void {
  forgetClosedTabs();
  bases.set(
    tabId,
    textSha256Hex(text).catch((err) => {
      console.error('[save] hashing the text on disk failed', err);
      return null;
    }),
  );
}

/** The tab's file held the text of this hash (a kept record says so); null: unknown. */
export function noteDiskHash(tabId: string, hash: string | null): void {
  forgetClosedTabs();
  bases.set(tabId, Promise.resolve(hash));
}

/** The hash of the text the tab's file held when last read or written here; null when unknown. */
export function diskHashOf(tabId: string): Promise<string | null> {
  return bases.get(tabId) ?? Promise.resolve(null);
}

// The texts the cloud sync last wrote into files, so that a change it made is told as its own.
const syncedWrites = new Map<string, Promise<string | null>>();

/** The cloud sync is about to write `text` into `path` (a pull, a conflicted copy). */
export function noteSyncedWrite(path: string, text: string): void {
  syncedWrites.set(
    pathKey(path),
    textSha256Hex(text).catch(() => null),
  );
}

/** Whether `text` in `path` is what the cloud sync last wrote there. */
export async function wasWrittenBySync(path: string, text: string): Promise<boolean> {
  const noted = syncedWrites.get(pathKey(path));
  if (!noted) return false;
  const [sha, now] = await Promise.all([noted, textSha256Hex(text)]);
  return sha !== null && sha === now;
}

interface MissingFiles {
  /** Tab id → the path its file was last seen missing at. */
  missing: Record<string, string>;
}

/** The tabs whose files were found gone from their place (moved, renamed or deleted outside). */
export const useMissingFiles = create<MissingFiles>(() => ({ missing: {} }));

export function noteFileMissing(tabId: string, path: string, gone: boolean): void {
  const { missing } = useMissingFiles.getState();
  if (gone === (missing[tabId] === path)) return;
  const next = { ...missing };
  if (gone) next[tabId] = path;
  else delete next[tabId];
  useMissingFiles.setState({ missing: next });
}

/** Whether the tab's file was last seen missing at `path`. */
export const isFileMissing = (tabId: string, path: string): boolean =>
  useMissingFiles.getState().missing[tabId] === path;
