import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../../test/memoryStore';
import { useAppStore } from './appStore';
import { isTourPending, setTourPending } from '../seams';
import {
  loadSettings,
  normalizeBookmark,
  persistenceState,
  SAVE_DELAY_MS,
  startBookmarksSaving,
  startRecentFilesSaving,
  startSettingsSaving,
} from './settingsPersistence';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();
const wrap = (value: unknown) => ({ value });
const desktopShell = { desktop: true, inShell: true };
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));
let stops: (() => void)[] = [];

beforeEach(() => {
  useAppStore.setState(initial, true);
  persistenceState.reset();
});
afterEach(() => {
  stops.forEach((stop) => stop());
  stops = [];
  vi.useRealTimers();
});

describe('loading', () => {
  it('applies values that pass their type test and leaves the others at their defaults', async () => {
    const store = memoryStore({
      theme: wrap('blue'),
      fontSize: wrap('18'),
      updateMode: wrap('weekly'),
      darkInk: wrap(140),
      sidebarWidth: wrap(300),
      showWordCount: wrap(false),
      readingWidth: wrap('full'),
      recentFiles: wrap(['/a.md', '/a.md', '/b.md']),
      sectionSizesV2: wrap({ 'kova.core.outline': 120 }),
      zephFolder: { notWrapped: '/x' },
    });
    await loadSettings(store.open, { desktop: true, inShell: false });
    expect(s()).toMatchObject({
      theme: 'light',
      fontSize: 16,
      updateMode: 'daily',
      darkInk: 100,
      sidebarWidth: 300,
      showWordCount: false,
      readingWidth: 'full',
      recentFiles: ['/a.md', '/b.md'],
      sectionSizes: { 'kova.core.outline': 120 },
      zephFolder: null,
    });
    expect(persistenceState.settingsLoaded).toBe(true);
  });

  it.each([
    ['a web address', 'https://plugins.example.org/index.json', 'https://plugins.example.org/index.json'],
    ['a plain http address', 'http://plugins.example.org/index.json', null],
    ['not a text', 42, null],
  ])('takes %s as the community index address, else keeps the built-in one', async (_name, stored, expected) => {
    const builtIn = s().communityIndexUrl;
    expect(builtIn).toMatch(/^https:\/\/.+community-plugins\.json$/);
    await loadSettings(memoryStore({ communityIndexUrl: wrap(stored) }).open, { desktop: true, inShell: false });
    expect(s().communityIndexUrl).toBe(expected ?? builtIn);
  });

  it('converts older bookmark records and drops the unusable ones', async () => {
    const heading = { docPath: '/a.md', docName: 'a', kind: 'heading', anchorId: 'h', anchorLabel: 'H', createdAt: 5 };
    const folder = { docPath: '/notes', docName: 'notes', kind: 'folder', anchorId: '', anchorLabel: '', createdAt: 6 };
    const older = { docPath: '/b.md', headingId: 'intro', headingText: 'Intro' };
    const store = memoryStore({ bookmarks: wrap([heading, folder, older, { headingId: 'x' }]) });
    await loadSettings(store.open, { desktop: true, inShell: false });
    expect(s().bookmarks).toEqual([
      heading,
      folder,
      { docPath: '/b.md', docName: '/b.md', kind: 'heading', anchorId: 'intro', anchorLabel: 'Intro', createdAt: 0 },
    ]);
    expect(normalizeBookmark('nope')).toBeNull();
  });

  it('applies the settings read ahead, and reads the file itself when that read failed', async () => {
    const store = memoryStore({ fontSize: wrap(20) });
    const entries = vi.spyOn(await store.open(), 'entries');
    await loadSettings(store.open, { desktop: true, inShell: false }, Promise.resolve([['fontSize', wrap(18)]]));
    expect(s().fontSize).toBe(18);
    expect(entries).not.toHaveBeenCalled();
    await loadSettings(store.open, { desktop: true, inShell: false }, Promise.reject(new Error('channel closed')));
    expect(s().fontSize).toBe(20);
  });

  it('logs a store that cannot be opened and still counts as loaded', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadSettings(() => Promise.reject(new Error('no store')), desktopShell);
    expect(error).toHaveBeenCalledWith('Failed to load store', expect.any(Error));
    expect(persistenceState.settingsLoaded).toBe(true);
    expect(s().theme).toBe('light');
  });
});

describe('first run', () => {
  it('on a first start shows onboarding, opens the welcome tab, writes the flags, and does not prompt for default', async () => {
    const store = memoryStore();
    await loadSettings(store.open, desktopShell);
    expect(s().showZephOnboarding).toBe(true);
    expect(s().showSetDefault).toBe(false);
    expect(s().tabs.map((t) => [t.path, t.name])).toEqual([['welcome.md', 'Welcome']]);
    expect(store.data.get('welcomeShown')).toEqual(wrap(true));
    expect(store.data.get('tourShown')).toEqual(wrap(true));
    expect(store.saves).toBe(1);
    setTourPending(false);
  });

  it('on a later start with a library folder prompts for default once', async () => {
    const store = memoryStore({
      zephFolder: wrap('/n'),
      welcomeShown: wrap(true),
      tourShown: wrap(true),
    });
    await loadSettings(store.open, desktopShell);
    expect([s().showZephOnboarding, s().showSetDefault]).toEqual([false, true]);
    expect(s().tabs).toEqual([]);
    expect(store.sets).toEqual([]);
    expect(isTourPending()).toBe(false);
  });

  it.each([
    ['the tour was shown', { tourShown: wrap(true) }],
    ['the tour flag is absent', {}],
  ])('never starts the tour by itself once the welcome document was seen (%s)', async (_, flags) => {
    const store = memoryStore({
      zephFolder: wrap('/n'),
      welcomeShown: wrap(true),
      hasPromptedDefault: wrap(true),
      ...flags,
    });
    await loadSettings(store.open, desktopShell);
    expect(isTourPending()).toBe(false);
    expect(store.sets).toEqual([]);
  });

  it('does nothing of it outside the window shell', async () => {
    const store = memoryStore();
    await loadSettings(store.open, { desktop: true, inShell: false });
    expect([s().showZephOnboarding, s().tabs.length, store.sets.length]).toEqual([false, 0, 0]);
  });
});

describe('saving', () => {
  it('writes nothing for theme and switches before loading ends, then writes at once', async () => {
    const store = memoryStore();
    stops.push(startSettingsSaving(store.open));
    s().setTheme('dark');
    s().setShowWordCount(false);
    await settle();
    expect(store.sets).toEqual([]);
    await loadSettings(store.open, { desktop: true, inShell: false });
    s().setFontSize(20);
    await settle();
    expect(store.sets).toEqual([['fontSize', wrap(20)]]);
  });

  it('one switch change writes all twenty switch keys, then saves once', async () => {
    const store = memoryStore();
    await loadSettings(store.open, { desktop: true, inShell: false });
    stops.push(startSettingsSaving(store.open));
    s().setShowTokenCount(true);
    await settle();
    expect(store.sets).toHaveLength(20);
    expect(new Set(store.sets.map(([k]) => k))).toContain('darkInk');
    expect(store.data.get('showTokenCount')).toEqual(wrap(true));
    expect(store.saves).toBe(1);
  });

  it('writes the library folder whenever it is set, also before loading ends', async () => {
    const store = memoryStore();
    stops.push(startSettingsSaving(store.open));
    s().setZephFolder('/notes');
    s().setZephFolder(null);
    await settle();
    expect(store.sets).toEqual([['zephFolder', wrap('/notes')]]);
  });

  it('writes a width 400 ms after its last change, and nothing when it is back at the default', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = memoryStore();
    stops.push(startSettingsSaving(store.open));
    s().setSidebarWidth(280);
    s().setSidebarWidth(300);
    vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    await settle();
    expect(store.sets).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(store.sets).toEqual([['sidebarWidth', wrap(300)]]);
    s().setSidebarWidth(256);
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await settle();
    expect(store.sets).toHaveLength(1);
  });

  it('stores section sizes under sectionSizesV2, and never an empty map', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = memoryStore();
    stops.push(startSettingsSaving(store.open));
    s().setSectionSize('a', 100);
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await settle();
    s().setSectionSizes({});
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await settle();
    expect(store.sets).toEqual([['sectionSizesV2', wrap({ a: 100 })]]);
  });

  it('keeps the stored recent files when the list is emptied', async () => {
    const store = memoryStore();
    stops.push(startRecentFilesSaving(store.open));
    s().addRecentFile('/a.md');
    s().setRecentFiles([]);
    await settle();
    expect(store.sets).toEqual([['recentFiles', wrap(['/a.md'])]]);
  });

  it('writes bookmarks only once they have been loaded', async () => {
    const store = memoryStore();
    stops.push(startBookmarksSaving(store.open));
    const mark = { docPath: '/a.md', docName: 'a', kind: 'doc' as const, anchorId: '', anchorLabel: '', createdAt: 1 };
    s().addBookmark(mark);
    await settle();
    expect(store.sets).toEqual([]);
    await loadSettings(store.open, { desktop: true, inShell: false });
    s().setBookmarks([mark]);
    await settle();
    expect(store.sets).toEqual([['bookmarks', wrap([mark])]]);
  });
});
