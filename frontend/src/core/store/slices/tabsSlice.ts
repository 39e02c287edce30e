// The open tabs and the two panes: which tab is active, which one fills the
// main pane and the side pane, and the actions that open, focus and close them.

import { codeLangFor } from '../../paths/codeFiles';
import { leaveMobilePage } from '../mobileUiStore';
import type { AppState } from '../appStore';
import type { Tab, TabKind } from '../types';
import { mirrorActiveTab } from './documentSlice';
import { findTab, lastPathPart, normalizeAppDataPath, type StoreGet, type StoreSet } from './sliceTools';

export interface TabsSlice {
  tabs: Tab[];
  activeTabId: string | null;
  mainTabId: string | null;
  sideTabId: string | null;
  editing: 'main' | 'side';

  addTab(path: string, markdown: string, name?: string): string;
  addCloudDocTab(slug: string, title: string, markdown?: string): string;
  addCanvasTab(options?: {
    path?: string;
    name?: string;
    source?: string;
    inlineDocTabId?: string;
    owned?: boolean;
  }): string;
  addWebTab(name: string, path: string): string;
  addAuthorTab(handle: string): string;
  addCloudHomeTab(): string;
  addHomeTab(): string;
  openSideTab(path: string, name: string, markdown: string): string;
  setActiveTab(tabId: string): void;
  focusMain(tabId: string): void;
  focusSide(): void;
  closeTab(tabId: string): void;
  setSideTabId(id: string | null): void;
}

let tabCounter = 0;

export function createTab(id: string | null, kind: TabKind, overrides: Partial<Tab> = {}): Tab {
  return {
    id: id ?? `tab-${++tabCounter}`,
    kind,
    path: '',
    name: 'untitled',
    rawMarkdown: '',
    renderedHTML: '',
    headings: [],
    documentTheme: null,
    documentLayout: null,
    bookChapter: 0,
    editMode: false,
    docDirty: false,
    createdInApp: false,
    createdAt: Date.now(),
    docUndo: [],
    docRedo: [],
    sourceMode: false,
    protectMode: null,
    protectPayload: null,
    protectHash: null,
    protectUnlocked: false,
    canvasSource: null,
    canvasDirty: false,
    canvasInlineDocTabId: null,
    canvasOwned: false,
    webRev: 0,
    codeLang: null,
    ...overrides,
  };
}

export function tabsSlice(set: StoreSet, get: StoreGet): TabsSlice {
  /** The update that makes `tab` the active and main tab. */
  const activation = (tab: Tab): Partial<AppState> => ({
    activeTabId: tab.id,
    mainTabId: tab.id,
    editing: 'main',
    ...mirrorActiveTab(tab),
  });

  const appendAndActivate = (tab: Tab): string => {
    leaveMobilePage();
    set((s) => ({ tabs: [...s.tabs, tab], ...activation(tab) }));
    return tab.id;
  };

  const activateExisting = (tab: Tab): string => {
    leaveMobilePage();
    set(activation(tab));
    return tab.id;
  };

  return {
    tabs: [],
    activeTabId: null,
    mainTabId: null,
    sideTabId: null,
    editing: 'main',

    addTab(rawPath, markdown, name) {
      const path = normalizeAppDataPath(rawPath);
      const existing = path ? get().tabs.find((t) => t.kind === 'doc' && t.path === path) : undefined;
      if (existing) return activateExisting(existing);
      return appendAndActivate(
        createTab(null, 'doc', {
          path,
          name: name || lastPathPart(path) || 'untitled',
          rawMarkdown: markdown,
          createdInApp: path === '',
          codeLang: codeLangFor(path),
        }),
      );
    },

    addCloudDocTab(slug, title, markdown) {
      const path = `kova-cloud://${slug}`;
      const existing = get().tabs.find((t) => t.kind === 'doc' && t.path === path);
      if (existing) return activateExisting(existing);
      return appendAndActivate(
        createTab(null, 'doc', { path, name: title || slug, rawMarkdown: markdown ?? '', codeLang: null }),
      );
    },

    addCanvasTab(options = {}) {
      const path = options.path ?? '';
      return appendAndActivate(
        createTab(null, 'canvas', {
          path,
          name: options.name || lastPathPart(path) || 'Untitled canvas',
          canvasSource: options.source ?? '',
          canvasDirty: false,
          canvasInlineDocTabId: options.inlineDocTabId ?? null,
          canvasOwned: options.owned ?? false,
        }),
      );
    },

    addWebTab(name, path) {
      const existing = get().tabs.find((t) => t.kind === 'web' && t.path === path);
      if (existing) {
        leaveMobilePage();
        set((s) => {
          const tab = { ...existing, webRev: existing.webRev + 1 };
          return { tabs: s.tabs.map((t) => (t.id === tab.id ? tab : t)), ...activation(tab) };
        });
        return existing.id;
      }
      return appendAndActivate(createTab(null, 'web', { name, path }));
    },

    addAuthorTab(handle) {
      const path = `kova-author://${handle}`;
      const existing = get().tabs.find((t) => t.kind === 'author' && t.path === path);
      if (existing) return activateExisting(existing);
      return appendAndActivate(createTab(null, 'author', { path, name: `@${handle}` }));
    },

    addCloudHomeTab() {
      const existing = get().tabs.find((t) => t.kind === 'cloud');
      if (existing) return activateExisting(existing);
      return appendAndActivate(createTab(null, 'cloud', { name: 'Kova Cloud', path: 'kova-cloud-home://universe' }));
    },

    addHomeTab() {
      return appendAndActivate(createTab(null, 'home', { name: 'New tab' }));
    },

    openSideTab(path, name, markdown) {
      const tab = createTab(null, 'doc', {
        path,
        name,
        rawMarkdown: markdown,
        createdInApp: false,
        codeLang: codeLangFor(path),
      });
      set((s) => ({ tabs: [...s.tabs, tab], sideTabId: tab.id }));
      return tab.id;
    },

    setActiveTab(tabId) {
      const tab = findTab(get(), tabId);
      if (tab) activateExisting(tab);
    },

    focusMain(tabId) {
      const s = get();
      if (s.editing === 'side' && s.sideTabId) s.setDocEditMode(s.sideTabId, false);
      const tab = findTab(get(), tabId);
      if (!tab) return;
      set({ editing: 'main', mainTabId: tab.id, activeTabId: tab.id, ...mirrorActiveTab(tab) });
    },

    focusSide() {
      const s = get();
      if (!s.sideTabId) return;
      if (s.editing === 'main' && s.mainTabId) s.setDocEditMode(s.mainTabId, false);
      const side = findTab(get(), s.sideTabId);
      set({ editing: 'side', activeTabId: s.sideTabId, ...mirrorActiveTab(side) });
    },

    closeTab(tabId) {
      set((s) => {
        const index = s.tabs.findIndex((t) => t.id === tabId);
        if (index < 0) return {};
        const tabs = s.tabs.filter((t) => t.id !== tabId);
        if (tabId === s.sideTabId) {
          if (s.editing !== 'side') return { tabs, sideTabId: null };
          const main = tabs.find((t) => t.id === s.mainTabId);
          return {
            tabs,
            sideTabId: null,
            editing: 'main',
            activeTabId: main?.id ?? null,
            ...mirrorActiveTab(main),
          };
        }
        let mainTabId = s.mainTabId;
        if (tabId === s.mainTabId) {
          const before = s.tabs.filter((t) => t.id !== s.sideTabId);
          const position = before.findIndex((t) => t.id === tabId);
          const remaining = tabs.filter((t) => t.id !== s.sideTabId);
          mainTabId = (remaining[position] ?? remaining[remaining.length - 1])?.id ?? null;
        }
        if (s.editing === 'side') return { tabs, mainTabId };
        const main = tabs.find((t) => t.id === mainTabId);
        return { tabs, mainTabId, activeTabId: mainTabId, ...mirrorActiveTab(main) };
      });
    },

    setSideTabId: (id) => set({ sideTabId: id }),
  };
}
