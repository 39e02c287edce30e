// What each document tab's file held when this program last read or wrote it, as a SHA-256,
// so that a save can tell another program's change (a sync pull, a git pull, another editor)
// from the tab's own. Page thread only.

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
