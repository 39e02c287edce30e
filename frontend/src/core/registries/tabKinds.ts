// The tab kinds, keyed by id: how a tab of each kind is drawn, whether it is
// kept mounted, when it holds unsaved changes and how it is saved, whether it
// is backed by a file, and its title and icon. The workbench, the tab strip and the document
// commands look a kind up here instead of branching on it.
//
// The kinds the `Tab` record already has fields for are declared here with
// what the store knows of them; the frame and the features add their views
// with `registerTabKind`, and a feature may add a kind of its own.

import type { ComponentType } from 'react';
import type { Tab } from '../store/appStore';
import { tabDisplayTitle } from '../paths/naming';
import { isCloudDocPath } from '../frontmatter';

export interface TabViewProps {
  tab: Tab;
  /** The tab shows in its pane (kept-mounted views stay mounted while hidden). */
  active: boolean;
  openFile(path: string): Promise<void>;
}

export interface TabKind {
  id: string;
  /**
   * 'document-area': drawn inside the pane's document area (find bar, font controls);
   * 'kept-mounted': drawn beside it and kept mounted while other tabs show, so its state survives.
   */
  placement: 'document-area' | 'kept-mounted';
  view: ComponentType<TabViewProps> | null;
  /** Save, Save As, Reveal and Copy Path apply to its file. */
  fileBacked: boolean;
  dirty(tab: Tab): boolean;
  /** Writes the tab to its file; resolves with the path written, or null when nothing was saved. */
  save: ((tabId: string) => Promise<string | null>) | null;
  title(tab: Tab): string;
  icon(tab: Tab): string;
  /** The question before its unsaved changes are thrown away. */
  discardQuestion: string;
}

const defaults: Omit<TabKind, 'id'> = {
  placement: 'kept-mounted',
  view: null,
  fileBacked: false,
  dirty: () => false,
  save: null,
  title: (tab) => tab.name,
  icon: () => '📄',
  discardQuestion: 'This tab has unsaved changes. Close it and discard them?',
};

const kinds = new Map<string, TabKind>();

/** Adds a kind, or fills in more of one already declared. Returns a function that undoes it. */
export function registerTabKind(kind: Partial<TabKind> & { id: string }): () => void {
  const before = kinds.get(kind.id);
  kinds.set(kind.id, { ...defaults, ...before, ...kind });
  return () => {
    if (before) kinds.set(kind.id, before);
    else kinds.delete(kind.id);
  };
}

/** The kind of a tab; an unknown kind gets the defaults, so nothing branches on a missing entry. */
export function tabKindOf(tab: { kind: string }): TabKind {
  return kinds.get(tab.kind) ?? { id: tab.kind, ...defaults };
}

export const isTabDirty = (tab: Tab) => tabKindOf(tab).dirty(tab);

registerTabKind({
  id: 'doc',
  placement: 'document-area',
  fileBacked: true,
  dirty: (tab) => tab.docDirty,
  title: (tab) => (tab.path ? tab.name : tabDisplayTitle(tab)),
  icon: (tab) => (isCloudDocPath(tab.path) ? '☁' : '📄'),
  discardQuestion: 'This document has unsaved changes. Close it and discard them?',
});
registerTabKind({ id: 'home', placement: 'document-area', icon: () => '⌂' });
registerTabKind({
  id: 'canvas',
  fileBacked: true,
  dirty: (tab) => tab.canvasDirty,
  icon: () => '◈',
  discardQuestion: 'This canvas has unsaved changes. Close it and discard them?',
});
registerTabKind({ id: 'web', icon: () => '🌐' });
registerTabKind({ id: 'author', icon: () => '@' });
registerTabKind({ id: 'cloud', icon: () => '☁' });
