// The front end's one application state: open tabs, the mirror of the active
// tab, the panes, every user setting and the flags of the dialogs. Every
// change goes through an action, applied whole in one update. The state is
// built from the slices in ./slices; this module is where the rest of the
// front end imports it from.

import { create } from 'zustand';
import { isInsideShell } from '../channel/ipc';
import { documentSlice, type DocumentSlice } from './slices/documentSlice';
import { layoutSlice, type LayoutSlice } from './slices/layoutSlice';
import { librarySlice, type LibrarySlice } from './slices/librarySlice';
import { overlaysSlice, type OverlaysSlice } from './slices/overlaysSlice';
import { searchSlice, type SearchSlice } from './slices/searchSlice';
import { settingsSlice, type SettingsSlice } from './slices/settingsSlice';
import type { StoreSet } from './slices/sliceTools';
import { tabsSlice, type TabsSlice } from './slices/tabsSlice';

export { codeLangFor, isTextFileName } from '../paths/codeFiles';
export type {
  Bookmark,
  DocMode,
  Heading,
  LayoutFields,
  MirrorFields,
  PasswordPromptRequest,
  PreferenceFields,
  ProtectMode,
  ReadingWidth,
  SettingsFields,
  Tab,
  TabKind,
  UpdateMode,
} from './types';
export { createTab } from './slices/tabsSlice';
export { mirrorActiveTab, UNDO_LIMIT } from './slices/documentSlice';
export { RECENT_FILES_LIMIT } from './slices/librarySlice';
export {
  DARK_INK_DEFAULT,
  DARK_INK_LEVELS,
  SETTINGS_DEFAULTS,
  SWITCH_KEYS,
  type SwitchKey,
} from './slices/settingsSlice';
export {
  isMobile,
  leaveMobilePage,
  mobilePageForView,
  type MobileUiState,
  useMobileUiStore,
  viewForMobilePage,
} from './mobileUiStore';

export const inWindowShell = isInsideShell();

export interface AppState
  extends TabsSlice, DocumentSlice, SettingsSlice, LayoutSlice, LibrarySlice, SearchSlice, OverlaysSlice {}

export const useAppStore = create<AppState>()((zustandSet, get) => {
  const set = zustandSet as StoreSet;
  return {
    ...tabsSlice(set, get),
    ...documentSlice(set, get),
    ...settingsSlice(set),
    ...layoutSlice(set),
    ...librarySlice(set, get),
    ...searchSlice(set),
    ...overlaysSlice(set),
  };
});

// Published for debugging only: a shipped page keeps its state to itself.
if (import.meta.env?.DEV && typeof window !== 'undefined') {
  (window as unknown as { __kovaStore?: unknown }).__kovaStore = useAppStore;
}
