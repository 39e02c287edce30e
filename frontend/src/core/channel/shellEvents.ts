// Everything that brings a document in or changes one from outside the page:
// the back end's events, drops, deep links, the keyboard, leaving the page and
// the window's close button. Each installer returns its removal.

import { keymapRegistry, commandRegistry } from '../registries/registries';
import { useAppStore } from '../store/appStore';
import { appAlert, appConfirm } from '../host/confirm';
import {
  followFileOnDisk,
  isEmptyDraft,
  isMarkdownPath,
  openFile,
  type OutsideChangeKept,
  readUri,
  rewatch,
  saveDocTab,
} from '../documents/documents';
import { invokePlugin, listen } from './ipc';
import { isUri } from '../paths/paths';
import { isCloudDocPath } from '../frontmatter';
import { isTabDirty } from '../registries/tabKinds';
import { completeCloudSignIn, openCloudDoc } from '../seams';
import { DEEP_LINK_CALLBACK } from '../host/cloudConfig';
import { offerFileDrop } from '../host/fileDrops';

const store = useAppStore.getState;

type Cleanup = () => void;

/** Subscribes through the bridge; a failure is logged and that source stays silent. */
function subscribe<P>(
  event: string,
  handler: (payload: P) => void,
  area: string,
  warning = `[${area}] cannot listen to ${event}`,
): Cleanup {
  let stop: Cleanup | null = null;
  let stopped = false;
  listen<P>(event, handler)
    .then((unlisten) => {
      if (stopped) unlisten();
      else stop = unlisten;
    })
    .catch((err) => console.warn(warning, err));
  return () => {
    stopped = true;
    stop?.();
  };
}

/** As subscribe, and tells the shell that the page listens, for events the shell waits on. */
function subscribeAnnounced<P>(event: string, handler: (payload: P) => void, area: string): Cleanup {
  const stop = subscribe(event, handler, area);
  const id = invokePlugin<number>('event', 'listen', { event }).catch((err) => {
    console.warn(`[${area}] cannot announce ${event}`, err);
    return null;
  });
  return () => {
    stop();
    void id.then((eventId) => {
      if (eventId !== null) invokePlugin('event', 'unlisten', { event, eventId }).catch(() => {});
    });
  };
}

function isQuiet(tabId: string, path: string): boolean {
  const tab = store().tabs.find((t) => t.id === tabId);
  return Boolean(tab && tab.path === path && !tab.editMode && !tab.docDirty);
}

/** The watched file changed on disk (or went): its tab follows it when it has nothing unsaved. */
export async function reloadChangedFile(path: string): Promise<void> {
  const s = store();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  if (tab?.path === path) await followFileOnDisk(tab.id);
}

export function installFileEvents(): Cleanup {
  const stops = [
    subscribe<string>('file-changed', (path) => void reloadChangedFile(path), 'watch'),
    subscribe<string>(
      'file-association-open',
      (path) => {
        if (typeof path === 'string' && isMarkdownPath(path.toLowerCase())) void openFile(path);
      },
      'second-launch',
    ),
    subscribe<{ paths?: string[] }>(
      'window:file-drop',
      (drop) => {
        const paths = (drop?.paths ?? []).filter((path) => typeof path === 'string');
        const first = paths[0];
        if (!first) return;
        if (isMarkdownPath(first)) void openFile(first);
        else offerFileDrop(paths);
      },
      'drop',
    ),
  ];
  return () => stops.forEach((stop) => stop());
}

/** The log's view of a link: never its query or fragment, which may carry a sign-in code. */
export function deepLinkForLog(url: string): string {
  return url.split(/[?#]/, 1)[0].slice(0, 60);
}

async function openDeepLink(url: string): Promise<void> {
  console.error('[cloud] deep link received:', deepLinkForLog(url));
  if (isUri(url)) await openFile(url);
  else if (url.startsWith(DEEP_LINK_CALLBACK)) await completeCloudSignIn(url);
  else if (url.startsWith('kova://open')) await openCloudDoc(url);
}

/** Every link of a list, in order, each after the one before it is done. */
export async function openDeepLinks(urls: unknown): Promise<void> {
  if (!Array.isArray(urls)) return;
  for (const url of urls) {
    if (typeof url !== 'string') continue;
    await openDeepLink(url).catch((err) => console.error('[deep-link] link failed', err));
  }
}

let deepLinksReadThisPage = false;

export function installDeepLinks(): Cleanup {
  if (!deepLinksReadThisPage) {
    deepLinksReadThisPage = true;
    invokePlugin<string[] | null>('deep-link', 'get_current')
      .then(openDeepLinks)
      .catch((err) => console.warn('[cloud] deep-link listener unavailable:', err));
  }
  return subscribe<string[]>(
    'deep-link:new-url',
    (urls) => void openDeepLinks(urls),
    'deep-link',
    '[cloud] deep-link listener unavailable:',
  );
}

/** The open-document watcher follows the active tab. */
export function installWatcherHandOver(): Cleanup {
  return useAppStore.subscribe((s, prev) => {
    if (s.activeTabId === prev.activeTabId) return;
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    const watched = tab && tab.kind === 'doc' && tab.path && !isUri(tab.path) ? tab.path : null;
    void rewatch(watched);
    // Its file went unwatched while another tab was shown; a tab just opened has just read it.
    if (watched && tab && prev.tabs.some((t) => t.id === tab.id)) void followFileOnDisk(tab.id);
  });
}

export function installResumeCheck(): Cleanup {
  const onVisible = async () => {
    if (document.visibilityState !== 'visible') return;
    const s = store();
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    if (!tab || !isUri(tab.path) || tab.editMode || tab.docDirty) return;
    try {
      const text = await readUri(tab.path);
      if (text !== tab.rawMarkdown && isQuiet(tab.id, tab.path)) store().updateDocTabMarkdown(tab.id, text);
    } catch (err) {
      console.debug('[resume-reload] URI read failed (grant may have expired):', err);
    }
  };
  document.addEventListener('visibilitychange', onVisible);
  return () => document.removeEventListener('visibilitychange', onVisible);
}

export function handleKeyDown(e: KeyboardEvent): void {
  const binding = keymapRegistry.lookup(e);
  if (binding) {
    e.preventDefault();
    const run =
      binding.args !== undefined
        ? commandRegistry.execute(binding.command, binding.args)
        : commandRegistry.execute(binding.command);
    run.catch((err) => console.error(`keybinding ${binding.key} → ${binding.command} failed:`, err));
    return;
  }
  if (e.key === 'Escape' && store().searchVisible) {
    store().setSearchVisible(false);
    store().setSearchQuery('');
    store().setSearchMatches(0);
    store().setCurrentMatch(0);
  }
}

export function installKeyboard(): Cleanup {
  window.addEventListener('keydown', handleKeyDown);
  return () => window.removeEventListener('keydown', handleKeyDown);
}

const anyUnsaved = () => store().tabs.some((tab) => isTabDirty(tab) && !isEmptyDraft(tab));

export function installLeavePrompt(): Cleanup {
  const onBeforeUnload = (e: BeforeUnloadEvent) => {
    if (!anyUnsaved()) return;
    e.preventDefault();
    e.returnValue = '';
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  return () => window.removeEventListener('beforeunload', onBeforeUnload);
}

function blurEditable(): void {
  const focused = document.activeElement as HTMLElement | null;
  if (focused?.isContentEditable || focused?.tagName === 'TEXTAREA' || focused?.tagName === 'INPUT') focused.blur();
}

function changedBy(kept: OutsideChangeKept[]): string {
  const bySync = kept.filter((one) => one.bySync).length;
  if (bySync === kept.length) return 'on another device (the cloud sync brought the other version in)';
  return bySync === 0 ? 'by another program' : 'by another program or on another device';
}

/** Saves what can be saved; true when the window may close. */
export async function prepareToClose(): Promise<boolean> {
  blurEditable();
  const dirty = store().tabs.filter(
    (t) => t.kind === 'doc' && t.docDirty && !isCloudDocPath(t.path) && !isEmptyDraft(t),
  );
  const kept: OutsideChangeKept[] = [];
  for (const tab of dirty) {
    try {
      // A file gone from its place is not asked about here: the close question below says what stays unsaved.
      await saveDocTab(tab.id, undefined, (one) => kept.push(one), false);
    } catch (err) {
      console.error('auto-save on close failed', tab.path || tab.name, err);
    }
  }
  // The window stays until the reader has seen where the other versions went.
  if (kept.length > 0) {
    await appAlert(
      'Changed on disk',
      `${kept.length === 1 ? 'A document' : `${kept.length} documents`} had been changed ${changedBy(kept)} while you had unsaved changes here. Both versions are kept: yours under the document's name, the other one beside it as a conflicted copy.`,
      kept.map((one) => one.copy).join('\n'),
    );
  }
  if (!anyUnsaved()) return true;
  return appConfirm({
    title: 'Unsaved Changes',
    message: 'Some changes could not be auto-saved and will be lost if you close now.',
    confirmLabel: 'Close Anyway',
    cancelLabel: 'Keep Editing',
    danger: true,
  });
}

export function installCloseGuard(): Cleanup {
  let closing = false;
  return subscribeAnnounced(
    'window:close-requested',
    () => {
      if (closing) return;
      closing = true;
      prepareToClose()
        .then((close) => (close ? invokePlugin('window', 'destroy') : undefined))
        .catch((err) => console.error('[close] close failed', err))
        .finally(() => {
          closing = false;
        });
    },
    'close',
  );
}

/** The page's own context menu only where text is edited. */
export function installContextMenuSuppression(): Cleanup {
  const onContextMenu = (e: MouseEvent) => {
    const target = e.target as HTMLElement | null;
    if (target?.closest?.('input, textarea, [contenteditable="true"], .cm-editor')) return;
    e.preventDefault();
  };
  window.addEventListener('contextmenu', onContextMenu);
  return () => window.removeEventListener('contextmenu', onContextMenu);
}
