// Keeps the user's settings in "store.json" between runs: loads them once at
// start, runs the first-run steps, applies the appearance to the page and
// writes each setting back when it changes. Every value is stored wrapped as
// {"value": <setting>}; a value of the wrong type leaves the default.

import { useEffect } from 'react';
import {
  type AppState,
  type Bookmark,
  inWindowShell,
  isMobile,
  SETTINGS_DEFAULTS,
  SWITCH_KEYS,
  useAppStore,
} from './appStore';
import { invoke } from '../channel/ipc';
import { type KeyValueStore, settingsStore, takeSettingsReadAhead, unwrapValue } from '../channel/kvStore';
import { loadWelcomeDocument, setTourPending } from '../seams';

type Check = (v: unknown) => boolean;
const isBool: Check = (v) => typeof v === 'boolean';
const isNumber: Check = (v) => typeof v === 'number' && Number.isFinite(v);
const isText: Check = (v) => typeof v === 'string';
const isList: Check = (v) => Array.isArray(v);
const isWebAddress: Check = (v) => typeof v === 'string' && /^https:\/\/\S+$/i.test(v);
const isMap: Check = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const oneOf =
  (...values: string[]): Check =>
  (v) =>
    typeof v === 'string' && values.includes(v);

/** Stored key, its type test, and how a passing value is applied; in load order. */
const LOADED: [string, Check, (s: AppState, v: never) => void][] = [
  ['theme', oneOf('light', 'dark'), (s, v) => s.setTheme(v)],
  ['fontSize', isNumber, (s, v) => s.setFontSize(v)],
  ['recentFiles', isList, (s, v: unknown[]) => s.setRecentFiles(v.filter((p): p is string => typeof p === 'string'))],
  ['bookmarks', isList, (s, v: unknown[]) => s.setBookmarks(normalizeBookmarks(v))],
  ['zephFolder', isText, (s, v) => s.setZephFolder(v)],
  ['sectionSizesV2', isMap, (s, v) => s.setSectionSizes(v)],
  ['sectionCollapsed', isMap, (s, v) => s.setSectionCollapsedMap(v)],
  ['sidebarWidth', isNumber, (s, v) => s.setSidebarWidth(v)],
  ['secondarySidebarWidth', isNumber, (s, v) => s.setSecondarySidebarWidth(v)],
  ['sideWidth', isNumber, (s, v) => s.setSideWidth(v)],
  ['panelHeight', isNumber, (s, v) => s.setPanelHeight(v)],
  ['showWordCount', isBool, (s, v) => s.setShowWordCount(v)],
  ['showTokenCount', isBool, (s, v) => s.setShowTokenCount(v)],
  ['showReadingTime', isBool, (s, v) => s.setShowReadingTime(v)],
  ['showAllFiles', isBool, (s, v) => s.setShowAllFiles(v)],
  ['showFileTree', isBool, (s, v) => s.setShowFileTree(v)],
  ['showOpenableDocs', isBool, (s, v) => s.setShowOpenableDocs(v)],
  ['showHomeDiscover', isBool, (s, v) => s.setShowHomeDiscover(v)],
  ['starMap3d', isBool, (s, v) => s.setStarMap3d(v)],
  ['darkInk', isNumber, (s, v) => s.setDarkInk(v)],
  ['updateMode', oneOf('daily', 'start', 'manual'), (s, v) => s.setUpdateMode(v)],
  ['autoInstallUpdates', isBool, (s, v) => s.setAutoInstallUpdates(v)],
  ['offerCrashReports', isBool, (s, v) => s.setOfferCrashReports(v)],
  ['readingHighlight', isBool, (s, v) => s.setReadingHighlight(v)],
  ['readingWidth', oneOf('comfortable', 'full'), (s, v) => s.setReadingWidth(v)],
  ['defaultDocMode', oneOf('read', 'edit'), (s, v) => s.setDefaultDocMode(v)],
  ['formatAsYouType', isBool, (s, v) => s.setFormatAsYouType(v)],
  ['showFormatBubble', isBool, (s, v) => s.setShowFormatBubble(v)],
  ['showBlockHandle', isBool, (s, v) => s.setShowBlockHandle(v)],
  ['showEditIndicator', isBool, (s, v) => s.setShowEditIndicator(v)],
  ['strictLineBreaks', isBool, (s, v) => s.setStrictLineBreaks(v)],
  ['communityIndexUrl', isWebAddress, (s, v) => s.setCommunityIndexUrl(v)],
];

export function normalizeBookmark(record: unknown): Bookmark | null {
  if (record === null || typeof record !== 'object') return null;
  const r = record as Record<string, unknown>;
  if (typeof r.docPath !== 'string') return null;
  if (r.kind === 'heading' || r.kind === 'doc' || r.kind === 'folder') return r as unknown as Bookmark;
  if (typeof r.headingId !== 'string') return null;
  const converted: Bookmark = {
    docPath: r.docPath,
    docName: typeof r.docName === 'string' ? r.docName : r.docPath,
    kind: 'heading',
    anchorId: r.headingId,
    anchorLabel: typeof r.headingText === 'string' ? r.headingText : r.headingId,
    createdAt: typeof r.createdAt === 'number' ? r.createdAt : 0,
  };
  if (typeof r.level === 'number') converted.level = r.level;
  return converted;
}

function normalizeBookmarks(records: unknown[]): Bookmark[] {
  return records.map(normalizeBookmark).filter((b): b is Bookmark => b !== null);
}

const truthy = (stored: Map<string, unknown>, key: string) => Boolean(unwrapValue(stored.get(key)));

async function writeAndSave(store: KeyValueStore, entries: [string, unknown][]): Promise<void> {
  for (const [key, value] of entries) await store.set(key, { value });
  await store.save();
}

const ignore = () => {};

/** What loading does besides reading the keys; replaced in tests. */
export interface FirstRunEnvironment {
  desktop: boolean;
  inShell: boolean;
}

let settingsLoaded = false;
let bookmarksLoaded = false;
let markLoaded: () => void = () => {};
let loaded = new Promise<void>((resolve) => (markLoaded = resolve));

/** Settles once loading has ended, successfully or not. */
export const whenSettingsLoaded = (): Promise<void> => loaded;

export const persistenceState = {
  get settingsLoaded() {
    return settingsLoaded;
  },
  get bookmarksLoaded() {
    return bookmarksLoaded;
  },
  /** Back to a fresh run, for tests. */
  reset() {
    settingsLoaded = false;
    bookmarksLoaded = false;
    loaded = new Promise<void>((resolve) => (markLoaded = resolve));
  },
};

/** Reads every setting in order, then runs the first-run steps. Never throws. */
export async function loadSettings(
  openStore: () => Promise<KeyValueStore> = settingsStore,
  env: FirstRunEnvironment = { desktop: !isMobile, inShell: inWindowShell },
  readAhead: Promise<[string, unknown][]> | null = takeSettingsReadAhead(),
): Promise<void> {
  try {
    const store = await openStore();
    // One read of the whole file instead of one round trip per key.
    const stored = new Map(await (readAhead?.catch(() => store.entries()) ?? store.entries()));
    const app = useAppStore.getState;
    let zephFolderLoaded = false;
    for (const [key, check, apply] of LOADED) {
      const value = unwrapValue(stored.get(key));
      if (value !== undefined && check(value)) {
        apply(app(), value as never);
        if (key === 'zephFolder') zephFolderLoaded = true;
      }
      if (key === 'bookmarks') bookmarksLoaded = true;
    }
    if (env.inShell) await runFirstRunSteps(store, stored, env.desktop, zephFolderLoaded);
  } catch (err) {
    console.error('Failed to load store', err);
  } finally {
    settingsLoaded = true;
    markLoaded();
    if (typeof performance !== 'undefined') performance.mark('kova:settings-loaded');
  }
}

async function runFirstRunSteps(
  store: KeyValueStore,
  stored: Map<string, unknown>,
  desktop: boolean,
  zephFolderLoaded: boolean,
) {
  const app = useAppStore.getState;
  let onboardingStart = false;
  if (desktop) {
    if (!zephFolderLoaded && !truthy(stored, 'zephOnboarded')) {
      app().setShowZephOnboarding(true);
      onboardingStart = true;
    }
    if (!truthy(stored, 'welcomeShown')) {
      app().addTab('welcome.md', await loadWelcomeDocument(), 'Welcome');
      await store.set('welcomeShown', { value: true });
      // An installation that has seen the welcome document never gets the tour by itself.
      if (!truthy(stored, 'tourShown')) {
        setTourPending(true);
        await store.set('tourShown', { value: true });
      }
      await store.save();
    }
    if (!onboardingStart && !truthy(stored, 'hasPromptedDefault')) app().setShowSetDefault(true);
  } else if (!truthy(stored, 'tourShown')) {
    setTourPending(true);
    await writeAndSave(store, [['tourShown', true]]);
  }
}

export function markDefaultPrompted(): Promise<void> {
  return settingsStore()
    .then((store) => writeAndSave(store, [['hasPromptedDefault', true]]))
    .catch(ignore);
}

export function markZephOnboarded(): Promise<void> {
  return settingsStore()
    .then((store) => writeAndSave(store, [['zephOnboarded', true]]))
    .catch(ignore);
}

export const SAVE_DELAY_MS = 400;

/** The layout values saved after a quiet spell, and only when they differ from the default. */
const DEBOUNCED_NUMBERS = ['sidebarWidth', 'secondarySidebarWidth', 'sideWidth', 'panelHeight'] as const;
const DEBOUNCED_MAPS = [
  ['sectionSizes', 'sectionSizesV2'],
  ['sectionCollapsed', 'sectionCollapsed'],
] as const;
const SAVED_SWITCHES = [...SWITCH_KEYS, 'darkInk'] as const;

/** Writes settings back as they change; returns the function that stops it. */
export function startSettingsSaving(openStore: () => Promise<KeyValueStore> = settingsStore): () => void {
  const write = (entries: [string, unknown][]) => {
    void openStore()
      .then((store) => writeAndSave(store, entries))
      .catch(ignore);
  };
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const later = (key: string, run: () => void) => {
    clearTimeout(timers.get(key));
    timers.set(key, setTimeout(run, SAVE_DELAY_MS));
  };

  const unsubscribe = useAppStore.subscribe((s, prev) => {
    if (settingsLoaded && (s.theme !== prev.theme || s.fontSize !== prev.fontSize)) {
      const entries: [string, unknown][] = [];
      if (s.theme !== prev.theme) entries.push(['theme', s.theme]);
      if (s.fontSize !== prev.fontSize) entries.push(['fontSize', s.fontSize]);
      write(entries);
    }
    if (s.zephFolder !== prev.zephFolder && s.zephFolder !== null) write([['zephFolder', s.zephFolder]]);
    if (settingsLoaded && s.communityIndexUrl !== prev.communityIndexUrl) {
      write([['communityIndexUrl', s.communityIndexUrl]]);
    }
    for (const key of DEBOUNCED_NUMBERS) {
      if (s[key] === prev[key]) continue;
      later(key, () => {
        const value = useAppStore.getState()[key];
        if (value !== SETTINGS_DEFAULTS[key]) write([[key, value]]);
      });
    }
    for (const [field, storedKey] of DEBOUNCED_MAPS) {
      if (s[field] === prev[field]) continue;
      later(field, () => {
        const map = useAppStore.getState()[field];
        if (Object.keys(map).length > 0) write([[storedKey, map]]);
      });
    }
    if (settingsLoaded && SAVED_SWITCHES.some((key) => s[key] !== prev[key])) {
      write(SAVED_SWITCHES.map((key) => [key, s[key]]));
    }
  });
  return () => {
    unsubscribe();
    for (const timer of timers.values()) clearTimeout(timer);
  };
}

export function startRecentFilesSaving(openStore: () => Promise<KeyValueStore> = settingsStore): () => void {
  return useAppStore.subscribe((s, prev) => {
    if (s.recentFiles === prev.recentFiles || s.recentFiles.length === 0) return;
    void openStore()
      .then((store) => writeAndSave(store, [['recentFiles', s.recentFiles]]))
      .catch(ignore);
  });
}

export function startBookmarksSaving(openStore: () => Promise<KeyValueStore> = settingsStore): () => void {
  return useAppStore.subscribe((s, prev) => {
    if (s.bookmarks === prev.bookmarks || !bookmarksLoaded) return;
    void openStore()
      .then((store) => writeAndSave(store, [['bookmarks', s.bookmarks]]))
      .catch(ignore);
  });
}

/** The page follows theme, reading-text brightness and font size at once, loaded or not. */
export function applyAppearance(s: Pick<AppState, 'theme' | 'darkInk' | 'fontSize'>): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.setAttribute('data-theme', s.theme === 'dark' ? 'dark' : 'light');
  root.classList.toggle('dark', s.theme === 'dark');
  root.style.setProperty('--ink-keep', `${Math.min(100, Math.max(0, 100 - s.darkInk))}%`);
  root.style.setProperty('--base-font-size', `${s.fontSize}px`);
}

function startAppearance(): () => void {
  applyAppearance(useAppStore.getState());
  return useAppStore.subscribe((s, prev) => {
    if (s.theme === prev.theme && s.darkInk === prev.darkInk && s.fontSize === prev.fontSize) return;
    applyAppearance(s);
    if (isMobile && s.theme !== prev.theme) {
      invoke('set_system_bars_light', { light: s.theme !== 'dark' }).catch(ignore);
    }
  });
}

let loadStarted = false;

export function useSettingsPersistence(): void {
  useEffect(() => {
    const stops = [startAppearance(), startSettingsSaving()];
    if (!loadStarted) {
      loadStarted = true;
      void loadSettings();
    }
    return () => stops.forEach((stop) => stop());
  }, []);
}

export function useRecentFilesPersistence(): void {
  useEffect(() => startRecentFilesSaving(), []);
}

export function useBookmarksPersistence(): void {
  useEffect(() => startBookmarksSaving(), []);
}
