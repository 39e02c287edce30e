// The host API that plugins, commands and views use: the shell's document
// operations (provided once the application component mounts), the files of
// the workspace, plugin settings, dialogs, notifications and theme values.

import { tabKindOf } from '../registries/tabKinds';
import type { Disposable, ThemeTokens } from '../registries/registries';
import { type AppState, isMobile, mobilePageForView, useAppStore, useMobileUiStore } from '../store/appStore';
import { backendCommands } from '../channel/backendCommands';
import type { DirEntryInfo } from '../channel/commandTypes';
import { appAlert, appConfirm, type ConfirmOptions } from './confirm';
import { invoke, invokePlugin } from '../channel/ipc';
import { cachedStore, unwrapValue } from '../channel/kvStore';
import { canonicalizeParent, pathKey, trimTrailingSeparators } from '../paths/paths';
import { showInWindow } from './windowNotifications';

export interface HostServices {
  openFile(path: string): Promise<void>;
  saveDocTab(tabId: string, folder?: string): Promise<string | null>;
  saveActiveDoc(folder?: string): Promise<string | null>;
  saveTabAs(tabId: string): Promise<string | null>;
  print(): void;
}

let provided: HostServices | null = null;

export function provideHostServices(services: HostServices): void {
  provided = services;
}

export function hostServices(): HostServices {
  if (!provided) {
    throw new Error('Plugin host services not provided yet (App must call provideHostServices first)');
  }
  return provided;
}

export interface WorkspaceEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  created: number;
}

const toEntry = (e: DirEntryInfo): WorkspaceEntry => ({
  name: e.name,
  path: e.path,
  isDir: e.is_dir,
  size: e.size,
  created: e.created * 1000,
});

export const pluginSettingsStore = cachedStore('plugins.json', true);

export function makeSettingsApi(pluginId: string) {
  return {
    async get<T>(key: string, fallback: T): Promise<T> {
      const value = unwrapValue(await (await pluginSettingsStore()).get(`${pluginId}:${key}`));
      return value === undefined ? fallback : (value as T);
    },
    async set(key: string, value: unknown): Promise<void> {
      await (await pluginSettingsStore()).set(`${pluginId}:${key}`, { value });
    },
  };
}

export const dialogs = {
  confirm: (options: ConfirmOptions) => appConfirm(options),
  alert: (title: string, message: string, detail?: string) => appAlert(title, message, detail),
};

export const notifications = {
  async notify({ title, body }: { title: string; body: string }): Promise<boolean> {
    try {
      if (isMobile) {
        let granted = await invokePlugin<boolean>('notification', 'is_permission_granted');
        if (!granted) granted = (await invokePlugin<string>('notification', 'request_permission')) === 'granted';
        if (!granted) return false;
      }
      await invoke('kova_notify', { title, body });
      return true;
    } catch (err) {
      console.error('[kova notifications] notify failed', err);
      // No notification service on this desktop (or it refused): the window shows the text.
      return showInWindow({ title, body });
    }
  },
};

function cssVariable(name: string): string {
  if (typeof document === 'undefined') return '';
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

export function readThemeTokens(): ThemeTokens {
  const { theme, fontSize } = useAppStore.getState();
  const ui = Number.parseInt(cssVariable('--ui-font-size'), 10);
  return {
    mode: theme,
    fontSize,
    uiFontSize: Number.isNaN(ui) ? 16 : ui,
    textColor: cssVariable('--text-color'),
    bgColor: cssVariable('--bg-color'),
    sidebarBg: cssVariable('--sidebar-bg'),
    borderColor: cssVariable('--border-color'),
    linkColor: cssVariable('--link-color'),
    hoverBg: cssVariable('--hover-bg'),
    cssVar: cssVariable,
  };
}

export function onThemeChange(callback: (tokens: ThemeTokens) => void): Disposable {
  const unsubscribe = useAppStore.subscribe((s, prev) => {
    if (s.theme === prev.theme && s.fontSize === prev.fontSize) return;
    setTimeout(() => callback(readThemeTokens()), 0);
  });
  return { dispose: unsubscribe };
}

export function showView(viewId: string): void {
  const page = isMobile ? mobilePageForView(viewId) : null;
  if (page) {
    useMobileUiStore.getState().setMobilePage(page);
    return;
  }
  const s = useAppStore.getState();
  s.setActivityView(viewId);
  if (!s.sidebarVisible) s.setSidebarVisible(true);
}

export function showPanel(sectionId?: string): void {
  const s = useAppStore.getState();
  if (!s.panelVisible) s.setPanelVisible(true);
  if (sectionId) s.setActivePanelSection(sectionId);
}

export function activeDocumentPath(state: AppState = useAppStore.getState()): string | null {
  const tab = state.tabs.find((t) => t.id === state.activeTabId);
  return tab && tabKindOf(tab).fileBacked && tab.path ? tab.path : null;
}

export function onDidChangeActiveDocument(callback: (path: string | null) => void): Disposable {
  let last = activeDocumentPath();
  const unsubscribe = useAppStore.subscribe((s) => {
    const path = activeDocumentPath(s);
    if (path === last) return;
    last = path;
    callback(path);
  });
  return { dispose: unsubscribe };
}

export function joinPath(...parts: string[]): string {
  return parts
    .map((part, i) => (i === 0 ? part.replace(/[\\/]+$/, '') : part.replace(/^[\\/]+|[\\/]+$/g, '')))
    .filter((part) => part !== '')
    .join('/');
}

async function moveWatcher(path: string): Promise<void> {
  try {
    await backendCommands.unwatchFile();
    await backendCommands.watchFile(path);
  } catch {
    // the watcher is a convenience; a document stays usable without it
  }
}

async function pathMoved(from: string, to: string): Promise<void> {
  const a = trimTrailingSeparators(from);
  const i = trimTrailingSeparators(await canonicalizeParent(a));
  const o = trimTrailingSeparators(await canonicalizeParent(trimTrailingSeparators(to)));
  const u = pathKey(a);
  const d = pathKey(i);
  const moved = (p: string): string | null => {
    const key = pathKey(p);
    if (key === u || key === d) return o;
    if (key.startsWith(u + '/')) return o + p.slice(a.length);
    if (key.startsWith(d + '/')) return o + p.slice(i.length);
    return null;
  };

  const s = useAppStore.getState();
  let recentChanged = false;
  const recent = s.recentFiles.map((p) => {
    const next = moved(p);
    if (next === null || next === p) return p;
    recentChanged = true;
    return next;
  });
  if (recentChanged) s.setRecentFiles(recent);

  let bookmarksChanged = false;
  const bookmarks = s.bookmarks.map((b) => {
    const next = moved(b.docPath);
    if (next === null || next === b.docPath) return b;
    bookmarksChanged = true;
    return { ...b, docPath: next };
  });
  if (bookmarksChanged) s.setBookmarks(bookmarks);

  if (s.zephFolder) {
    const next = moved(s.zephFolder);
    if (next !== null && next !== s.zephFolder) s.setZephFolder(next);
  }

  const docTabs = s.tabs.filter((t) => t.kind === 'doc' && t.path);
  const matching = docTabs.filter((t) => moved(t.path) !== null);
  if (matching.length === 0) {
    const open = JSON.stringify(docTabs.slice(0, 3).map((t) => t.path));
    console.error(`[workspace] pathMoved matched no tab — from=${a} canonical=${i} openDocTabs=${open}`);
    return;
  }
  for (const tab of matching) {
    const next = moved(tab.path)!;
    if (next === tab.path) continue;
    const state = useAppStore.getState();
    const duplicate = state.tabs.find(
      (t) => t.id !== tab.id && t.kind === 'doc' && t.path && pathKey(t.path) === pathKey(next),
    );
    if (duplicate) {
      const current = state.tabs.find((t) => t.id === tab.id);
      if (current && !current.docDirty) {
        state.closeTab(tab.id);
        continue;
      }
      console.warn(`[workspace] pathMoved: ${tab.path} → ${next} already open; keeping dirty duplicate tab`);
    }
    state.setDocPath(tab.id, next);
    if (useAppStore.getState().activeTabId === tab.id) await moveWatcher(next);
  }
}

export const workspace = {
  openFile: (path: string) => hostServices().openFile(path),
  exists: (path: string) => backendCommands.pathExists(path),
  readFile: (path: string) => backendCommands.readFile(path),
  async listFolder(path: string): Promise<WorkspaceEntry[]> {
    try {
      return (await backendCommands.listDir(path)).map(toEntry);
    } catch {
      return [];
    }
  },
  async listMarkdownTree(path: string): Promise<WorkspaceEntry[]> {
    try {
      return (await backendCommands.listMdTree(path)).map(toEntry);
    } catch {
      return [];
    }
  },
  createFile: (path: string, text = '') => backendCommands.ensureFile(path, text),
  async writeFile(path: string, text: string): Promise<void> {
    await backendCommands.ensureFile(path, '');
    await backendCommands.writeFile(path, text);
  },
  async pickFolder(title: string): Promise<string | null> {
    const chosen = await invokePlugin<string | string[] | null>('dialog', 'open', {
      options: { title, directory: true, multiple: false },
    });
    return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
  },
  openHtmlTab(title: string, path: string): string {
    const s = useAppStore.getState();
    const id = s.addWebTab(title, path);
    if (isMobile) s.setSidebarVisible(false);
    return id;
  },
  activeDocument: () => activeDocumentPath(),
  onDidChangeActiveDocument,
  notesFolder: () => useAppStore.getState().zephFolder,
  pathMoved(from: string, to: string): void {
    void pathMoved(from, to).catch((err) => console.error('[workspace] pathMoved failed', err));
  },
  joinPath,
};
