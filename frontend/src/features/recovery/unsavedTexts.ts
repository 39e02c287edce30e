// The unsaved text of open documents, handed to the back end shortly after each change so
// that a crashed page (or program) gives it back, and the tabs brought back at start-up.

import { backendCommands } from '../../core/channel/backendCommands';
import { diskHashOf, noteDiskHash } from '../../core/documents/diskBase';
import { isEmptyDraft, textWithUncommittedTyping } from '../../core/documents/documents';
import type { UnsavedText } from '../../core/channel/commandTypes';
import { isCloudDocPath } from '../../core/frontmatter';
import { useAppStore } from '../../core/store/appStore';
import type { Tab } from '../../core/store/types';

/** How long typing may pause before the text is handed over. */
export const KEEP_DELAY_MS = 400;
/** Typing that never pauses is still handed over this long after its first change. */
export const KEEP_MAX_WAIT_MS = 1500;

type Commands = Pick<typeof backendCommands, 'keepUnsavedText' | 'dropUnsavedText' | 'listUnsavedTexts'>;
type Store = Pick<typeof useAppStore, 'getState' | 'subscribe'>;
/** The active tab's text with the typing its editor has not written back yet; null: none. */
type TypingReader = (tabId: string) => string | null;

export interface UnsavedTextKeeper {
  /** Hands over every pending text now and waits until the back end has them. */
  flush(): Promise<void>;
  /** Forgets kept texts of tabs that no longer exist. */
  dropStale(tabIds: string[]): Promise<void>;
  stop(): void;
}

function keptEntries(tabs: Tab[], typed: TypingReader): Map<string, UnsavedText> {
  const entries = new Map<string, UnsavedText>();
  tabs.forEach((tab, position) => {
    if (tab.kind !== 'doc' || isCloudDocPath(tab.path)) return;
    const withTyping = typed(tab.id);
    const text = withTyping ?? tab.rawMarkdown;
    const unsaved = tab.docDirty || (withTyping !== null && withTyping !== tab.rawMarkdown);
    if (!unsaved || isEmptyDraft({ ...tab, rawMarkdown: text })) return;
    entries.set(tab.id, { tabId: tab.id, position, path: tab.path, name: tab.name, text });
  });
  return entries;
}

const sameEntry = (a: UnsavedText, b: UnsavedText): boolean =>
  a.text === b.text && a.path === b.path && a.name === b.name && a.position === b.position;

export function startUnsavedTextKeeper(
  store: Store = useAppStore,
  commands: Commands = backendCommands,
  delayMs = KEEP_DELAY_MS,
  typed: TypingReader = textWithUncommittedTyping,
  maxWaitMs = KEEP_MAX_WAIT_MS,
): UnsavedTextKeeper {
  const sent = new Map<string, UnsavedText>();
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  // When the oldest change not handed over yet came, per tab with a timer.
  const waitingSince = new Map<string, number>();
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
    waitingSince.delete(tabId);
    const entry = keptEntries(store.getState().tabs, typed).get(tabId);
    if (!entry) return;
    const last = sent.get(tabId);
    if (last && sameEntry(last, entry)) return;
    sent.set(tabId, entry);
    // What the file held goes with the text, so that a save after a restart still sees an
    // outside change made meanwhile.
    void queue(tabId, async () => {
      const diskSha256 = await diskHashOf(tabId);
      return commands.keepUnsavedText(diskSha256 ? { ...entry, diskSha256 } : entry);
    });
  };

  // A pause in the typing hands the text over; typing without one waits no longer than maxWaitMs.
  const schedule = (tabId: string): void => {
    const since = waitingSince.get(tabId);
    const now = Date.now();
    if (since !== undefined && now - since + delayMs > maxWaitMs) return;
    if (since === undefined) waitingSince.set(tabId, now);
    clearTimeout(timers.get(tabId));
    timers.set(
      tabId,
      setTimeout(() => sendNow(tabId), delayMs),
    );
  };

  const sync = (tabs: Tab[]): void => {
    const wanted = keptEntries(tabs, typed);
    for (const [tabId, entry] of wanted) {
      const last = sent.get(tabId);
      if (last && sameEntry(last, entry)) continue;
      schedule(tabId);
    }
    for (const tabId of [...timers.keys()]) {
      if (wanted.has(tabId)) continue;
      clearTimeout(timers.get(tabId));
      timers.delete(tabId);
      waitingSince.delete(tabId);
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
  // Typing into a block reaches the tab's text only when the block is left: each key only
  // restarts the timer, and the text is read when it runs.
  const onInput = () => {
    const tabId = store.getState().activeTabId;
    if (tabId) schedule(tabId);
  };
  const page = typeof window === 'undefined' ? null : window;
  page?.addEventListener('input', onInput, true);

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
      page?.removeEventListener('input', onInput, true);
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
      waitingSince.clear();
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
