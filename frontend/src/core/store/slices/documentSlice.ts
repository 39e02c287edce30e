// The active document's mirror fields and the edits of one document tab:
// text, undo and redo, modes, chapter, path and protection.

import { isMobile } from '../mobileUiStore';
import type { AppState } from '../appStore';
import type { MirrorFields, Tab } from '../types';
import { findTab, lastPathPart, type StoreGet, type StoreSet } from './sliceTools';

export const UNDO_LIMIT = 100;

export interface DocumentSlice extends MirrorFields {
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

function pushLimited(stack: string[], text: string): string[] {
  const next = [...stack, text];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

export function documentSlice(set: StoreSet, get: StoreGet): DocumentSlice {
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

  // At start no tab is active; the side bar's start value belongs to the layout.
  const { sidebarVisible: _layoutOwned, ...noActiveDocument } = mirrorActiveTab(null);

  return {
    ...noActiveDocument,

    updateActiveTab(partial) {
      const { activeTabId } = get();
      if (!activeTabId) return;
      const mirrored: Partial<AppState> = {};
      for (const key of ['rawMarkdown', 'renderedHTML', 'headings', 'documentTheme', 'documentLayout'] as const) {
        if (key in partial) (mirrored as Record<string, unknown>)[key] = partial[key];
      }
      patchTab(
        activeTabId,
        () => partial,
        () => mirrored,
      );
    },

    updateCanvasTab: (tabId, partial) => patchTab(tabId, () => partial),

    updateDocTabMarkdown: (tabId, text) =>
      patchTab(
        tabId,
        () => ({ rawMarkdown: text }),
        () => ({ rawMarkdown: text }),
      ),

    commitDocEdit: (tabId, text) =>
      patchTab(
        tabId,
        (t) => ({ docUndo: pushLimited(t.docUndo, t.rawMarkdown), docRedo: [], rawMarkdown: text, docDirty: true }),
        () => ({ rawMarkdown: text, docDirty: true }),
      ),

    setDocRawLive: (tabId, text) =>
      patchTab(
        tabId,
        () => ({ rawMarkdown: text, docDirty: true }),
        () => ({ rawMarkdown: text, docDirty: true }),
      ),

    pushUndoSnapshot: (tabId, text) => patchTab(tabId, (t) => ({ docUndo: pushLimited(t.docUndo, text), docRedo: [] })),

    undoDocEdit(tabId) {
      const tab = findTab(get(), tabId);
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
      const tab = findTab(get(), tabId);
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

    setDocDirty: (tabId, dirty) =>
      patchTab(
        tabId,
        () => ({ docDirty: dirty }),
        () => ({ docDirty: dirty }),
      ),

    setDocEditMode: (tabId, on) =>
      patchTab(
        tabId,
        (t) => ({ editMode: on, sourceMode: on ? t.sourceMode : false }),
        (t) => ({ docEditMode: t.editMode, docSourceMode: t.sourceMode }),
      ),

    setDocSourceMode: (tabId, on) =>
      patchTab(
        tabId,
        () => ({ sourceMode: on }),
        () => ({ docSourceMode: on }),
      ),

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
  };
}
