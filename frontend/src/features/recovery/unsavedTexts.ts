// The unsaved text of open documents, handed to the back end shortly after each change so
// that a crashed page (or program) gives it back, and the tabs brought back at start-up.

import { backendCommands } from '../../core/channel/backendCommands';
import { diskHashOf, noteDiskHash } from '../../core/documents/diskBase';
import { isEmptyDraft } from '../../core/documents/documents';
import type { UnsavedText } from '../../core/channel/commandTypes';
import { isCloudDocPath } from '../../core/frontmatter';
import { useAppStore } from '../../core/store/appStore';
import type { Tab } from '../../core/store/types';

/** How long typing may pause before the text is handed over. */
export const KEEP_DELAY_MS = 400;

type Commands = Pick<typeof backendCommands, 'keepUnsavedText' | 'dropUnsavedText' | 'listUnsavedTexts'>;
type Store = Pick<typeof useAppStore, 'getState' | 'subscribe'>;

export interface UnsavedTextKeeper {
  /** Hands over every pending text now and waits until the back end has them. */
  flush(): Promise<void>;
  /** Forgets kept texts of tabs that no longer exist. */
  dropStale(tabIds: string[]): Promise<void>;
  stop(): void;
}

function keptEntries(tabs: Tab[]): Map<string, UnsavedText> {
  const entries = new Map<string, UnsavedText>();
  tabs.forEach((tab, position) => {
    if (tab.kind !== 'doc' || !tab.docDirty || isCloudDocPath(tab.path) || isEmptyDraft(tab)) return;
    entries.set(tab.id, { tabId: tab.id, position, path: tab.path, name: tab.name, text: tab.rawMarkdown });
  });
  return entries;
}

const sameEntry = (a: UnsavedText, b: UnsavedText): boolean =>
  a.text === b.text && a.path === b.path && a.name === b.name && a.position === b.position;

export function startUnsavedTextKeeper(
  store: Store = useAppStore,
  commands: Commands = backendCommands,
  delayMs = KEEP_DELAY_MS,
): UnsavedTextKeeper {
  const sent = new Map<string, UnsavedText>();
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  // One chain per tab: a drop never overtakes the keep before it.
  const chains = new Map<string, Promise<void>>();

  const queue = (tabId: string, work: () => Promise<unknown>): Promise<void> => {
    const next = (chains.get(tabId) ?? Promise.resolve()).then(work).then(
      () => undefined,
      (err) => console.error('[recovery] keeping unsaved text failed', tabId, err),
    );
    chains.set(tabId, next);
    return next;
  };

  const sendNow = (tabId: string): void => {
    clearTimeout(timers.get(tabId));
    timers.delete(tabId);
    const entry = keptEntries(store.getState().tabs).get(tabId);
    if (!entry) return;
    sent.set(tabId, entry);
    // What the file held goes with the text, so that a save after a restart still sees an
    // outside change made meanwhile.
    void queue(tabId, async () => {
      const diskSha256 = await diskHashOf(tabId);
      return commands.keepUnsavedText(diskSha256 ? { ...entry, diskSha256 } : entry);
    });
  };

  const sync = (tabs: Tab[]): void => {
    const wanted = keptEntries(tabs);
    for (const [tabId, entry] of wanted) {
      const last = sent.get(tabId);
      if (last && sameEntry(last, entry)) continue;
      clearTimeout(timers.get(tabId));
      timers.set(
        tabId,
        setTimeout(() => sendNow(tabId), delayMs),
      );
    }
    for (const tabId of [...timers.keys()]) {
      if (wanted.has(tabId)) continue;
      clearTimeout(timers.get(tabId));
      timers.delete(tabId);
    }
    for (const tabId of [...sent.keys()]) {
      if (wanted.has(tabId)) continue;
      sent.delete(tabId);
      void queue(tabId, () => commands.dropUnsavedText(tabId));
    }
  };

  const unsubscribe = store.subscribe((state, prev) => {
    if (state.tabs !== prev.tabs) sync(state.tabs);
  });
  sync(store.getState().tabs);

  return {
    async flush() {
      for (const tabId of [...timers.keys()]) sendNow(tabId);
      await Promise.all(chains.values());
    },
    async dropStale(tabIds) {
      const open = new Set(store.getState().tabs.map((t) => t.id));
      await Promise.all(
        tabIds.filter((id) => !open.has(id)).map((id) => queue(id, () => commands.dropUnsavedText(id))),
      );
    },
    stop() {
      unsubscribe();
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
    },
  };
}

/**
 * Reopens the documents whose unsaved text the back end kept (after a crash), dirty and
 * with that text, then keeps them under their new tabs before the old records go.
 */
export async function restoreUnsavedTabs(
  keeper: UnsavedTextKeeper,
  store: Store = useAppStore,
  commands: Commands = backendCommands,
): Promise<number> {
  const kept = await commands.listUnsavedTexts();
  if (kept.length === 0) return 0;
  for (const entry of kept) {
    const state = store.getState();
    const tabId = state.addTab(entry.path, entry.text, entry.name);
    state.updateDocTabMarkdown(tabId, entry.text);
    state.setDocDirty(tabId, true);
    noteDiskHash(tabId, entry.diskSha256 ?? null);
  }
  await keeper.flush();
  await keeper.dropStale(kept.map((entry) => entry.tabId));
  return kept.length;
}
