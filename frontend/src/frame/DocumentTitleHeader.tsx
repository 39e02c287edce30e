// The title above a document, renamed in place while the document is edited.

import { useState } from 'react';
import { type Tab, useAppStore } from '../core/store/appStore';
import { useTabBesidesText } from '../core/store/tabsBesidesText';
import { backendCommands } from '../core/channel/backendCommands';
import { rewatch } from '../core/documents/documents';
import { isUri } from '../core/paths/paths';
import { tabDisplayTitle } from '../core/paths/naming';
import { isCloudDocPath } from '../core/frontmatter';
import { zephPersist, zephStore } from '../core/seams';

const withoutExtension = (name: string) => name.replace(/\.[^./\\]+$/, '');
const lastPart = (path: string) => path.split(/[\\/]/).pop() ?? '';

export function shownTitle(tab: Tab): string {
  if (!tab.path) return tabDisplayTitle(tab);
  // A cloud document's tab carries its title; its address ends in the slug.
  if (isCloudDocPath(tab.path)) return tab.name || lastPart(tab.path);
  if (isUri(tab.path)) return withoutExtension(tab.name || 'Untitled');
  return withoutExtension(lastPart(tab.path));
}

function canRename(tab: Tab): boolean {
  if (!tab.editMode) return false;
  if (!tab.path) return true;
  if (isUri(tab.path) || isCloudDocPath(tab.path)) return false;
  return !(tab.protectMode === 'write' && !tab.protectUnlocked);
}

/** The renamed file's path: same folder and separator, the old extension (".md" when none). */
export function renamedPath(path: string, title: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot) : '.md';
  return `${path.slice(0, cut + 1)}${title}${extension}`;
}

export async function renameDocument(tabId: string, title: string): Promise<void> {
  const tab = useAppStore.getState().tabs.find((t) => t.id === tabId);
  const next = title.trim();
  if (!tab || !next || next === shownTitle(tab) || /[/\\]/.test(next)) return;
  // A document without a file, or a bare name without a folder, has only its tab name to change.
  if (!tab.path || !/[/\\]/.test(tab.path)) {
    useAppStore.getState().setTabName(tabId, next);
    return;
  }
  try {
    let target = renamedPath(tab.path, next);
    // The library's own rename keeps its index, tags and aliases with the moved document. It is given the
    // whole file name, so a title such as "v1.2" keeps the document's extension.
    if (zephStore.paths().includes(tab.path)) target = await zephPersist.renameDoc(tab.path, lastPart(target));
    else await backendCommands.renamePath(tab.path, target);
    useAppStore.getState().setDocPath(tabId, target);
    if (useAppStore.getState().activeTabId === tabId) await rewatch(target);
  } catch (err) {
    console.error('Inline title rename failed', err);
  }
}

export function DocumentTitleHeader() {
  const tab = useTabBesidesText((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const [draft, setDraft] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);
  if (!tab || tab.kind !== 'doc') return null;
  const title = shownTitle(tab);
  const offered = canRename(tab) && !renaming;

  const commit = async (value: string) => {
    setDraft(null);
    setRenaming(true);
    try {
      await renameDocument(tab.id, value);
    } finally {
      setRenaming(false);
    }
  };

  if (draft !== null) {
    return (
      <input
        className="kova-title-input"
        autoFocus
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => void commit(draft)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void commit(draft);
          else if (e.key === 'Escape') setDraft(null);
        }}
      />
    );
  }
  return (
    <h1
      className="kova-doc-title"
      title={offered ? 'Click to rename' : tab.path}
      tabIndex={offered ? 0 : undefined}
      onClick={() => offered && setDraft(title)}
      onKeyDown={(e) => {
        if (offered && (e.key === 'Enter' || e.key === ' ')) {
          e.preventDefault();
          setDraft(title);
        }
      }}
    >
      {title}
    </h1>
  );
}
