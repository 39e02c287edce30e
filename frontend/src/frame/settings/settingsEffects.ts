// What the controls of the option pages write: one store field each, plus
// the couplings between them (a file-tree filter turns the tree on).

import { DARK_INK_LEVELS, type SwitchKey, useAppStore } from '../../core/store/appStore';

type BooleanSwitch = {
  [K in SwitchKey]: ReturnType<typeof useAppStore.getState>[K] extends boolean ? K : never;
}[SwitchKey];

/** Writes one switch through its setter; the file-tree filters also switch the tree on. */
export function writeSwitch(key: BooleanSwitch, value: boolean): void {
  const s = useAppStore.getState();
  const setter = s[`set${key[0].toUpperCase()}${key.slice(1)}` as keyof typeof s] as (v: boolean) => void;
  setter(value);
  if (value && (key === 'showOpenableDocs' || key === 'showAllFiles')) s.setShowFileTree(true);
}

/** The brightness level shown as checked: the nearest one, the lower on a tie. */
export function nearestInkLevel(value: number): number {
  let best: number = DARK_INK_LEVELS[0].value;
  for (const level of DARK_INK_LEVELS) {
    if (Math.abs(level.value - value) < Math.abs(best - value)) best = level.value;
  }
  return best;
}

export const OPTION_PAGES = ['general', 'appearance', 'keyboard', 'editor', 'cloud', 'about'] as const;
export type OptionPage = (typeof OPTION_PAGES)[number];

/**
 * The page the dialog opens on. Reading it changes nothing: a render may be thrown away and run
 * again (the dialog's first opening waits for its code), and a request taken by the first run
 * was gone for the second. The dialog forgets the request once it is on the page.
 */
export function openingPage(): string {
  return useAppStore.getState().settingsPage ?? 'general';
}

/** A requested page is used once: the next opening is on General again. */
export function forgetOpeningPage(): void {
  const s = useAppStore.getState();
  if (s.settingsPage !== null) s.setSettingsPage(null);
}

/** An id that names no option page and no listed plugin shows the plugin list. */
export function resolvePage(page: string, pluginPages: ReadonlySet<string>): string {
  if ((OPTION_PAGES as readonly string[]).includes(page) || page === 'plugins-manage') return page;
  return pluginPages.has(page) ? page : 'plugins-manage';
}

export const CHANNEL_LABELS: Record<string, string> = {
  snap: 'Snap Store',
  flatpak: 'Flathub',
  msstore: 'Microsoft Store',
  appimage: 'AppImage',
  deb: 'Debian package (.deb)',
  windows: 'Windows installer',
  macos: 'macOS app',
  android: 'Android app',
  ios: 'iOS app',
  unknown: 'Development build',
};

/** The Updates section's one line for a channel that keeps the copy up to date without the program. */
export function selfKeptUpdateNote(id: string, label: string): string {
  if (id === 'android' || id === 'ios')
    return 'Updates arrive through the store you installed Kova MD from, so Kova MD doesn’t check on its own here.';
  // On Linux a package manager or a fresh build updates the copy, not the label's own store.
  if (id === 'deb')
    return 'The system’s package manager keeps this copy up to date, so Kova MD doesn’t check on its own here.';
  if (id === 'unknown')
    return 'A development build is updated by building it again, so Kova MD doesn’t check on its own here.';
  return `${label} keeps this copy up to date, so Kova MD doesn’t check on its own here.`;
}
