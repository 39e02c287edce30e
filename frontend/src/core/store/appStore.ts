// The front end's one application state: open tabs, the mirror of the active
// tab, the panes, every user setting and the flags of the dialogs. Every
// change goes through an action, applied whole in one update.

import { create } from 'zustand';
import { codeLangFor } from '../paths/codeFiles';
import { isInsideShell } from '../channel/ipc';

export { codeLangFor, isTextFileName } from '../paths/codeFiles';

export const DARK_INK_DEFAULT = 67;
export const DARK_INK_LEVELS = [
  { label: 'Soft', value: 0 },
  { label: 'Clear', value: 33 },
  { label: 'Bright', value: 67 },
  { label: 'White', value: 90 },
] as const;

export const UNDO_LIMIT = 100;
export const RECENT_FILES_LIMIT = 10;

const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
export const isMobile = /android|iphone|ipad/i.test(userAgent);
export const inWindowShell = isInsideShell();

export type TabKind = 'doc' | 'canvas' | 'web' | 'cloud' | 'author' | 'home';
export type ProtectMode = 'read' | 'write';

export interface Heading {
  level: number;
  text: string;
  id: string;
}

export interface Bookmark {
  docPath: string;
  docName: string;
  kind: 'heading' | 'doc' | 'folder';
  anchorId: string;
  anchorLabel: string;
  level?: number;
  createdAt: number;
}

export interface Tab {
  id: string;
  kind: TabKind;
  path: string;
  name: string;
  rawMarkdown: string;
  renderedHTML: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
  bookChapter: number;
  editMode: boolean;
  docDirty: boolean;
  createdInApp: boolean;
  docUndo: string[];
  docRedo: string[];
  sourceMode: boolean;
  protectMode: ProtectMode | null;
  protectPayload: string | null;
  protectHash: string | null;
  protectUnlocked: boolean;
  canvasSource: string | null;
  canvasDirty: boolean;
  canvasInlineDocTabId: string | null;
  canvasOwned: boolean;
  webRev: number;
  codeLang: string | null;
  renderedFor?: string;
  renderedKey?: string;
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

export interface PasswordPromptRequest {
  kind: 'unlock-edit' | 'protect-read' | 'protect-write' | 'unprotect';
  tabId: string;
}

export interface MirrorFields {
  currentFile: string | null;
  rawMarkdown: string;
  renderedHTML: string;
  headings: Heading[];
  documentTheme: string | null;
  documentLayout: string | null;
  docEditMode: boolean;
  docDirty: boolean;
  docSourceMode: boolean;
  docBookChapter: number;
}

export type UpdateMode = 'daily' | 'start' | 'manual';
export type ReadingWidth = 'comfortable' | 'full';
export type DocMode = 'read' | 'edit';

export interface SettingsFields {
  theme: 'light' | 'dark';
  darkInk: number;
  fontSize: number;
  sidebarVisible: boolean;
  sidebarWidth: number;
  activityView: string;
  secondarySidebarVisible: boolean;
  secondarySidebarWidth: number;
  sideWidth: number;
  panelVisible: boolean;
  panelHeight: number;
  activePanelSection: string | null;
  statusBarVisible: boolean;
  sectionSizes: Record<string, number>;
  sectionCollapsed: Record<string, boolean>;
  zephFolder: string | null;
  showWordCount: boolean;
  showTokenCount: boolean;
  showReadingTime: boolean;
  showAllFiles: boolean;
  showFileTree: boolean;
  showOpenableDocs: boolean;
  showHomeDiscover: boolean;
  starMap3d: boolean;
  updateMode: UpdateMode;
  autoInstallUpdates: boolean;
  offerCrashReports: boolean;
  readingHighlight: boolean;
  strictLineBreaks: boolean;
  defaultDocMode: DocMode;
  readingWidth: ReadingWidth;
  formatAsYouType: boolean;
  showFormatBubble: boolean;
  showBlockHandle: boolean;
  showEditIndicator: boolean;
}

/** The switches that have a plain `set<Key>` action and are saved together. */
export const SWITCH_KEYS = [
  'showWordCount',
  'showTokenCount',
  'showReadingTime',
  'showAllFiles',
  'showFileTree',
  'showOpenableDocs',
  'showHomeDiscover',
  'starMap3d',
  'updateMode',
  'autoInstallUpdates',
  'offerCrashReports',
  'readingHighlight',
  'strictLineBreaks',
  'defaultDocMode',
  'readingWidth',
  'formatAsYouType',
  'showFormatBubble',
  'showBlockHandle',
  'showEditIndicator',
] as const;
export type SwitchKey = (typeof SWITCH_KEYS)[number];

type SwitchSetters = {
  [K in SwitchKey as `set${Capitalize<K>}`]: (value: SettingsFields[K]) => void;
};

export interface AppState extends MirrorFields, SettingsFields, SwitchSetters {
  tabs: Tab[];
  activeTabId: string | null;
  mainTabId: string | null;
  sideTabId: string | null;
  editing: 'main' | 'side';
  recentFiles: string[];
  bookmarks: Bookmark[];
  commandPaletteOpen: boolean;
  commandPaletteSeed: string;
  settingsOpen: boolean;
  settingsPage: string | null;
  aboutOpen: boolean;
  passwordPrompt: PasswordPromptRequest | null;
  searchVisible: boolean;
  roSearchVisible: boolean;
  searchQuery: string;
  searchCaseSensitive: boolean;
  searchMatches: number;
  currentMatch: number;
  showSetDefault: boolean;
  showZephOnboarding: boolean;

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
  updateActiveTab(partial: Partial<Tab>): void;
  updateCanvasTab(tabId: string, partial: Partial<Tab>): void;
  updateDocTabMarkdown(tabId: string, text: string): void;
  commitDocEdit(tabId: string, text: string): void;
  setDocRawLive(tabId: string, text: string): void;
  pushUndoSnapshot(tabId: string, text: string): void;
  undoDocEdit(tabId: string): string | null;
  redoDocEdit(tabId: string): string | null;
  setDocDirty(tabId: string, dirty: boolean): void;
  setDocEditMode(tabId: string, on: boolean): void;
  setDocSourceMode(tabId: string, on: boolean): void;
  setBookChapter(tabId: string, n: number): void;
  setDocPath(tabId: string, path: string): void;
  setTabName(tabId: string, name: string): void;
  convertCloudTabToLocalDraft(tabId: string, text: string): void;
  setDocProtection(
    tabId: string,
    partial: Partial<Pick<Tab, 'protectMode' | 'protectPayload' | 'protectHash' | 'protectUnlocked' | 'rawMarkdown'>>,
  ): void;
  addRecentFile(path: string): void;
  setRecentFiles(list: string[]): void;
  addBookmark(bookmark: Bookmark): void;
  removeBookmark(docPath: string, anchorId: string): void;
  rebindBookmarks(from: string, to: string): void;
  setBookmarks(list: Bookmark[]): void;
  setDarkInk(n: unknown): void;
  setCommandPaletteOpen(open: boolean, seed?: string): void;
  setSectionSize(id: string, px: number): void;
  setSectionCollapsed(id: string, collapsed: boolean): void;
  setSectionSizes(map: Record<string, number>): void;
  setSectionCollapsedMap(map: Record<string, boolean>): void;
  setTheme(theme: 'light' | 'dark'): void;
  setFontSize(size: number): void;
  setZephFolder(folder: string | null): void;
  setSidebarVisible(v: boolean): void;
  setSidebarWidth(v: number): void;
  setActivityView(v: string): void;
  setSecondarySidebarVisible(v: boolean): void;
  setSecondarySidebarWidth(v: number): void;
  setSideWidth(v: number): void;
  setPanelVisible(v: boolean): void;
  setPanelHeight(v: number): void;
  setActivePanelSection(v: string | null): void;
  setStatusBarVisible(v: boolean): void;
  setSettingsOpen(v: boolean): void;
  setSettingsPage(v: string | null): void;
  setAboutOpen(v: boolean): void;
  setSearchVisible(v: boolean): void;
  setRoSearchVisible(v: boolean): void;
  setSearchQuery(v: string): void;
  setSearchCaseSensitive(v: boolean): void;
  setSearchMatches(v: number): void;
  setCurrentMatch(v: number): void;
  setShowSetDefault(v: boolean): void;
  setShowZephOnboarding(v: boolean): void;
  setPasswordPrompt(v: PasswordPromptRequest | null): void;
}

/** The top-level fields that mirror a tab when it becomes the active one. */
export function mirrorActiveTab(tab: Tab | undefined | null): MirrorFields & { sidebarVisible?: boolean } {
  const mobile: { sidebarVisible?: boolean } = isMobile ? { sidebarVisible: false } : {};
  if (!tab || tab.kind !== 'doc') {
    return {
      ...mobile,
      currentFile: tab && tab.kind === 'canvas' && tab.path ? tab.path : null,
      rawMarkdown: '',
      renderedHTML: '',
      headings: [],
      documentTheme: null,
      documentLayout: null,
      docEditMode: false,
      docDirty: false,
      docSourceMode: false,
      docBookChapter: 0,
    };
  }
  return {
    ...mobile,
    currentFile: tab.path,
    rawMarkdown: tab.rawMarkdown,
    renderedHTML: tab.renderedHTML,
    headings: tab.headings,
    documentTheme: tab.documentTheme,
    documentLayout: tab.documentLayout,
    docEditMode: tab.editMode,
    docDirty: tab.docDirty,
    docSourceMode: tab.sourceMode,
    docBookChapter: tab.bookChapter,
  };
}

/** Two spellings of one app-data folder on the mobile platform count as one. */
function normalizeAppDataPath(path: string): string {
  return path.startsWith('/data/data/') ? '/data/user/0/' + path.slice('/data/data/'.length) : path;
}

function lastPathPart(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}

function pushLimited(stack: string[], text: string): string[] {
  const next = [...stack, text];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

export const SETTINGS_DEFAULTS: SettingsFields = {
  theme: 'light',
  darkInk: DARK_INK_DEFAULT,
  fontSize: isMobile ? 12 : 16,
  sidebarVisible: true,
  sidebarWidth: 256,
  activityView: 'explorer',
  secondarySidebarVisible: false,
  secondarySidebarWidth: 256,
  sideWidth: 480,
  panelVisible: false,
  panelHeight: 192,
  activePanelSection: null,
  statusBarVisible: true,
  sectionSizes: {},
  sectionCollapsed: {},
  zephFolder: null,
  showWordCount: true,
  showTokenCount: false,
  showReadingTime: false,
  showAllFiles: false,
  showFileTree: false,
  showOpenableDocs: false,
  showHomeDiscover: true,
  starMap3d: !isMobile,
  updateMode: 'daily',
  autoInstallUpdates: false,
  offerCrashReports: true,
  readingHighlight: true,
  strictLineBreaks: false,
  defaultDocMode: 'read',
  readingWidth: 'comfortable',
  formatAsYouType: true,
  showFormatBubble: true,
  showBlockHandle: true,
  showEditIndicator: true,
};

type Set = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
type Get = () => AppState;

function makeSwitchSetters(set: Set): SwitchSetters {
  const setters: Record<string, (value: unknown) => void> = {};
  for (const key of SWITCH_KEYS) {
    setters[`set${key[0].toUpperCase()}${key.slice(1)}`] = (value) =>
      set({ [key]: value } as Partial<AppState>);
  }
  return setters as unknown as SwitchSetters;
}

function createAppState(set: Set, get: Get): AppState {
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

  /** Merges `partial` into one tab; `mirror` picks the top-level fields to set when it is active. */
  const patchTab = (
    tabId: string,
    change: (tab: Tab) => Partial<Tab>,
    mirror: (tab: Tab) => Partial<AppState> = () => ({}),
  ): void => {
    set((s) => {
      const index = s.tabs.findIndex((t) => t.id === tabId);
      if (index < 0) return {};
      const tab = { ...s.tabs[index], ...change(s.tabs[index]) };
      const tabs = s.tabs.slice();
      tabs[index] = tab;
      return s.activeTabId === tabId ? { tabs, ...mirror(tab) } : { tabs };
    });
  };

  const findTab = (tabId: string) => get().tabs.find((t) => t.id === tabId);

  return {
    tabs: [],
    activeTabId: null,
    mainTabId: null,
    sideTabId: null,
    editing: 'main',
    ...mirrorActiveTab(null),
    ...SETTINGS_DEFAULTS,
    recentFiles: [],
    bookmarks: [],
    commandPaletteOpen: false,
    commandPaletteSeed: '',
    settingsOpen: false,
    settingsPage: null,
    aboutOpen: false,
    passwordPrompt: null,
    searchVisible: false,
    roSearchVisible: false,
    searchQuery: '',
    searchCaseSensitive: false,
    searchMatches: 0,
    currentMatch: 0,
    showSetDefault: false,
    showZephOnboarding: false,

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
      return appendAndActivate(
        createTab(null, 'cloud', { name: 'Kova Cloud', path: 'kova-cloud-home://universe' }),
      );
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
      const tab = findTab(tabId);
      if (tab) activateExisting(tab);
    },

    focusMain(tabId) {
      const s = get();
      if (s.editing === 'side' && s.sideTabId) s.setDocEditMode(s.sideTabId, false);
      const tab = findTab(tabId);
      if (!tab) return;
      set({ editing: 'main', mainTabId: tab.id, activeTabId: tab.id, ...mirrorActiveTab(tab) });
    },

    focusSide() {
      const s = get();
      if (!s.sideTabId) return;
      if (s.editing === 'main' && s.mainTabId) s.setDocEditMode(s.mainTabId, false);
      const side = findTab(s.sideTabId);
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

    updateActiveTab(partial) {
      const { activeTabId } = get();
      if (!activeTabId) return;
      const mirrored: Partial<AppState> = {};
      for (const key of ['rawMarkdown', 'renderedHTML', 'headings', 'documentTheme', 'documentLayout'] as const) {
        if (key in partial) (mirrored as Record<string, unknown>)[key] = partial[key];
      }
      patchTab(activeTabId, () => partial, () => mirrored);
    },

    updateCanvasTab: (tabId, partial) => patchTab(tabId, () => partial),

    updateDocTabMarkdown: (tabId, text) =>
      patchTab(tabId, () => ({ rawMarkdown: text }), () => ({ rawMarkdown: text })),

    commitDocEdit: (tabId, text) =>
      patchTab(
        tabId,
        (t) => ({ docUndo: pushLimited(t.docUndo, t.rawMarkdown), docRedo: [], rawMarkdown: text, docDirty: true }),
        () => ({ rawMarkdown: text, docDirty: true }),
      ),

    setDocRawLive: (tabId, text) =>
      patchTab(tabId, () => ({ rawMarkdown: text, docDirty: true }), () => ({ rawMarkdown: text, docDirty: true })),

    pushUndoSnapshot: (tabId, text) =>
      patchTab(tabId, (t) => ({ docUndo: pushLimited(t.docUndo, text), docRedo: [] })),

    undoDocEdit(tabId) {
      const tab = findTab(tabId);
      if (!tab || tab.docUndo.length === 0) return null;
      const restored = tab.docUndo[tab.docUndo.length - 1];
      patchTab(
        tabId,
        (t) => ({
          docUndo: t.docUndo.slice(0, -1),
          docRedo: [...t.docRedo, t.rawMarkdown],
          rawMarkdown: restored,
          docDirty: true,
        }),
        () => ({ rawMarkdown: restored, docDirty: true }),
      );
      return restored;
    },

    redoDocEdit(tabId) {
      const tab = findTab(tabId);
      if (!tab || tab.docRedo.length === 0) return null;
      const restored = tab.docRedo[tab.docRedo.length - 1];
      patchTab(
        tabId,
        (t) => ({
          docRedo: t.docRedo.slice(0, -1),
          docUndo: pushLimited(t.docUndo, t.rawMarkdown),
          rawMarkdown: restored,
          docDirty: true,
        }),
        () => ({ rawMarkdown: restored, docDirty: true }),
      );
      return restored;
    },

    setDocDirty: (tabId, dirty) => patchTab(tabId, () => ({ docDirty: dirty }), () => ({ docDirty: dirty })),

    setDocEditMode: (tabId, on) =>
      patchTab(
        tabId,
        (t) => ({ editMode: on, sourceMode: on ? t.sourceMode : false }),
        (t) => ({ docEditMode: t.editMode, docSourceMode: t.sourceMode }),
      ),

    setDocSourceMode: (tabId, on) =>
      patchTab(tabId, () => ({ sourceMode: on }), () => ({ docSourceMode: on })),

    setBookChapter: (tabId, n) =>
      patchTab(
        tabId,
        () => ({ bookChapter: Math.max(0, n) }),
        (t) => ({ docBookChapter: t.bookChapter }),
      ),

    setDocPath: (tabId, path) =>
      patchTab(
        tabId,
        () => ({ path, name: lastPathPart(path) || 'untitled' }),
        () => ({ currentFile: path }),
      ),

    setTabName: (tabId, name) => patchTab(tabId, () => ({ name })),

    convertCloudTabToLocalDraft: (tabId, text) =>
      patchTab(
        tabId,
        () => ({ path: '', createdInApp: true, rawMarkdown: text, docDirty: true }),
        () => ({ currentFile: '', rawMarkdown: text, docDirty: true }),
      ),

    setDocProtection: (tabId, partial) =>
      patchTab(
        tabId,
        () => partial,
        () => ('rawMarkdown' in partial ? { rawMarkdown: partial.rawMarkdown } : {}),
      ),

    addRecentFile(rawPath) {
      const path = normalizeAppDataPath(rawPath);
      set((s) => ({
        recentFiles: [path, ...s.recentFiles.filter((p) => normalizeAppDataPath(p) !== path)].slice(
          0,
          RECENT_FILES_LIMIT,
        ),
      }));
    },

    setRecentFiles(list) {
      const seen = new Set<string>();
      const recentFiles: string[] = [];
      for (const entry of list) {
        const path = normalizeAppDataPath(entry);
        if (seen.has(path)) continue;
        seen.add(path);
        recentFiles.push(path);
      }
      set({ recentFiles });
    },

    addBookmark(bookmark) {
      const { bookmarks } = get();
      if (bookmarks.some((b) => b.docPath === bookmark.docPath && b.anchorId === bookmark.anchorId)) return;
      set({ bookmarks: [...bookmarks, bookmark] });
    },

    removeBookmark: (docPath, anchorId) =>
      set((s) => ({ bookmarks: s.bookmarks.filter((b) => !(b.docPath === docPath && b.anchorId === anchorId)) })),

    rebindBookmarks: (from, to) =>
      set((s) => ({ bookmarks: s.bookmarks.map((b) => (b.docPath === from ? { ...b, docPath: to } : b)) })),

    setBookmarks: (list) => set({ bookmarks: list }),

    setDarkInk(n) {
      const value =
        typeof n === 'number' && Number.isFinite(n) ? Math.min(100, Math.max(0, Math.round(n))) : DARK_INK_DEFAULT;
      set({ darkInk: value });
    },

    setCommandPaletteOpen: (open, seed) =>
      set((s) => ({ commandPaletteOpen: open, commandPaletteSeed: open && seed !== undefined ? seed : s.commandPaletteSeed })),

    setSectionSize: (id, px) => set((s) => ({ sectionSizes: { ...s.sectionSizes, [id]: px } })),
    setSectionCollapsed: (id, collapsed) =>
      set((s) => ({ sectionCollapsed: { ...s.sectionCollapsed, [id]: collapsed } })),
    setSectionSizes: (map) => set({ sectionSizes: map }),
    setSectionCollapsedMap: (map) => set({ sectionCollapsed: map }),

    setTheme: (theme) => set({ theme }),
    setFontSize: (fontSize) => set({ fontSize }),
    setZephFolder: (zephFolder) => set({ zephFolder }),
    setSidebarVisible: (sidebarVisible) => set({ sidebarVisible }),
    setSidebarWidth: (sidebarWidth) => set({ sidebarWidth }),
    setActivityView: (activityView) => set({ activityView }),
    setSecondarySidebarVisible: (secondarySidebarVisible) => set({ secondarySidebarVisible }),
    setSecondarySidebarWidth: (secondarySidebarWidth) => set({ secondarySidebarWidth }),
    setSideWidth: (sideWidth) => set({ sideWidth }),
    setPanelVisible: (panelVisible) => set({ panelVisible }),
    setPanelHeight: (panelHeight) => set({ panelHeight }),
    setActivePanelSection: (activePanelSection) => set({ activePanelSection }),
    setStatusBarVisible: (statusBarVisible) => set({ statusBarVisible }),
    setSettingsOpen: (settingsOpen) => set({ settingsOpen }),
    setSettingsPage: (settingsPage) => set({ settingsPage }),
    setAboutOpen: (aboutOpen) => set({ aboutOpen }),
    setSearchVisible: (searchVisible) => set({ searchVisible }),
    setRoSearchVisible: (roSearchVisible) => set({ roSearchVisible }),
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setSearchCaseSensitive: (searchCaseSensitive) => set({ searchCaseSensitive }),
    setSearchMatches: (searchMatches) => set({ searchMatches }),
    setCurrentMatch: (currentMatch) => set({ currentMatch }),
    setShowSetDefault: (showSetDefault) => set({ showSetDefault }),
    setShowZephOnboarding: (showZephOnboarding) => set({ showZephOnboarding }),
    setPasswordPrompt: (passwordPrompt) => set({ passwordPrompt }),
    ...makeSwitchSetters(set),
  };
}

export const useAppStore = create<AppState>()((set, get) => createAppState(set as Set, get));

// Published for debugging only: a shipped page keeps its state to itself.
if (import.meta.env?.DEV && typeof window !== 'undefined') {
  (window as unknown as { __kovaStore?: unknown }).__kovaStore = useAppStore;
}

// ----- the mobile layout's chrome -----

export interface MobileUiState {
  sheet: string | null;
  mobilePage: string | null;
  lastGalaxyPage: string;
  overlayMenu: string | null;
  rightDrawer: boolean;
  quickSwitcher: string | null;
  bookChrome: boolean;
  docChrome: boolean;
  fullBleed: boolean;
  openSheet(sheet: string | null): void;
  closeSheet(): void;
  setMobilePage(page: string | null): void;
  setOverlayMenu(menu: string | null): void;
  setRightDrawer(open: boolean): void;
  setQuickSwitcher(value: string | null): void;
  setBookChrome(on: boolean): void;
  setDocChrome(on: boolean): void;
  setFullBleed(on: boolean): void;
}

export const useMobileUiStore = create<MobileUiState>()((set) => ({
  sheet: null,
  mobilePage: null,
  lastGalaxyPage: 'zeph',
  overlayMenu: null,
  rightDrawer: false,
  quickSwitcher: null,
  bookChrome: true,
  docChrome: true,
  fullBleed: false,
  openSheet: (sheet) => set({ sheet }),
  closeSheet: () => set({ sheet: null }),
  setMobilePage: (mobilePage) =>
    set(mobilePage === 'zeph' || mobilePage === 'discover' ? { mobilePage, lastGalaxyPage: mobilePage } : { mobilePage }),
  setOverlayMenu: (overlayMenu) => set({ overlayMenu }),
  setRightDrawer: (rightDrawer) => set({ rightDrawer }),
  setQuickSwitcher: (quickSwitcher) => set({ quickSwitcher }),
  setBookChrome: (bookChrome) => set({ bookChrome }),
  setDocChrome: (docChrome) => set({ docChrome }),
  setFullBleed: (fullBleed) => set({ fullBleed }),
}));

const MOBILE_PAGES: Record<string, string> = {
  bookmarks: 'bookmarks',
  'kova.discover': 'discover',
  'kova.zeph.view': 'zeph',
  'kova.ai.view': 'kovaai',
};

export function mobilePageForView(viewId: string): string | null {
  return MOBILE_PAGES[viewId] ?? null;
}

export function viewForMobilePage(page: string): string | null {
  return Object.entries(MOBILE_PAGES).find(([, p]) => p === page)?.[0] ?? null;
}

export function leaveMobilePage(): void {
  if (isMobile) useMobileUiStore.getState().setMobilePage(null);
}
