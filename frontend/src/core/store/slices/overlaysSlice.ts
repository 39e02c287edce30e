// The dialogs and prompts over the workbench: command palette, settings,
// about, password prompt, the default-app offer and the notes-folder start.

import type { PasswordPromptRequest } from '../types';
import type { StoreSet } from './sliceTools';

export interface OverlaysSlice {
  commandPaletteOpen: boolean;
  commandPaletteSeed: string;
  settingsOpen: boolean;
  settingsPage: string | null;
  aboutOpen: boolean;
  passwordPrompt: PasswordPromptRequest | null;
  showSetDefault: boolean;
  showZephOnboarding: boolean;

  setCommandPaletteOpen(open: boolean, seed?: string): void;
  setSettingsOpen(v: boolean): void;
  setSettingsPage(v: string | null): void;
  setAboutOpen(v: boolean): void;
  setShowSetDefault(v: boolean): void;
  setShowZephOnboarding(v: boolean): void;
  setPasswordPrompt(v: PasswordPromptRequest | null): void;
}

export function overlaysSlice(set: StoreSet): OverlaysSlice {
  return {
    commandPaletteOpen: false,
    commandPaletteSeed: '',
    settingsOpen: false,
    settingsPage: null,
    aboutOpen: false,
    passwordPrompt: null,
    showSetDefault: false,
    showZephOnboarding: false,

    setCommandPaletteOpen: (open, seed) =>
      set((s) => ({
        commandPaletteOpen: open,
        commandPaletteSeed: open && seed !== undefined ? seed : s.commandPaletteSeed,
      })),
    setSettingsOpen: (settingsOpen) => set({ settingsOpen }),
    setSettingsPage: (settingsPage) => set({ settingsPage }),
    setAboutOpen: (aboutOpen) => set({ aboutOpen }),
    setShowSetDefault: (showSetDefault) => set({ showSetDefault }),
    setShowZephOnboarding: (showZephOnboarding) => set({ showZephOnboarding }),
    setPasswordPrompt: (passwordPrompt) => set({ passwordPrompt }),
  };
}
