// The saved settings apart from the layout: theme, dark-mode ink, font size,
// the notes folder and the on/off switches, each with its setter.

import { isMobile } from '../mobileUiStore';
import type { AppState } from '../appStore';
import type { PreferenceFields, SettingsFields } from '../types';
import { LAYOUT_DEFAULTS } from './layoutSlice';
import type { StoreSet } from './sliceTools';

export const DARK_INK_DEFAULT = 67;
/** The public index of community plugins, unless the user names another. */
export const COMMUNITY_INDEX_DEFAULT =
  'https://raw.githubusercontent.com/kova-md/community-plugins/main/community-plugins.json';
export const DARK_INK_LEVELS = [
  { label: 'Soft', value: 0 },
  { label: 'Clear', value: 33 },
  { label: 'Bright', value: 67 },
  { label: 'White', value: 90 },
] as const;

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

const PREFERENCE_DEFAULTS: PreferenceFields = {
  theme: 'light',
  darkInk: DARK_INK_DEFAULT,
  fontSize: isMobile ? 12 : 16,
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
  communityIndexUrl: COMMUNITY_INDEX_DEFAULT,
};

export const SETTINGS_DEFAULTS: SettingsFields = { ...PREFERENCE_DEFAULTS, ...LAYOUT_DEFAULTS };

export interface SettingsSlice extends PreferenceFields, SwitchSetters {
  setDarkInk(n: unknown): void;
  setTheme(theme: 'light' | 'dark'): void;
  setFontSize(size: number): void;
  setZephFolder(folder: string | null): void;
  setCommunityIndexUrl(url: string): void;
}

function makeSwitchSetters(set: StoreSet): SwitchSetters {
  const setters: Record<string, (value: unknown) => void> = {};
  for (const key of SWITCH_KEYS) {
    setters[`set${key[0].toUpperCase()}${key.slice(1)}`] = (value) => set({ [key]: value } as Partial<AppState>);
  }
  return setters as unknown as SwitchSetters;
}

export function settingsSlice(set: StoreSet): SettingsSlice {
  return {
    ...PREFERENCE_DEFAULTS,

    setDarkInk(n) {
      const value =
        typeof n === 'number' && Number.isFinite(n) ? Math.min(100, Math.max(0, Math.round(n))) : DARK_INK_DEFAULT;
      set({ darkInk: value });
    },

    setTheme: (theme) => set({ theme }),
    setCommunityIndexUrl: (communityIndexUrl) => set({ communityIndexUrl }),
    setFontSize: (fontSize) => set({ fontSize }),
    setZephFolder: (zephFolder) => set({ zephFolder }),
    ...makeSwitchSetters(set),
  };
}
