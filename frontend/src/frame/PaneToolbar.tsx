// The icon buttons of a pane: search, edit mode, undo, redo and save.

import { Pencil, Redo2, Save, Search, Undo2 } from 'lucide-react';
import { useAppStore } from '../core/store/appStore';
import { useTabBesidesText } from '../core/store/tabsBesidesText';
import { isCanvasDocument } from '../core/seams';
import { isCloudDocPath } from '../core/frontmatter';
import { commandRegistry } from '../core/registries/registries';

interface Props {
  tabId: string | null;
  onSave(): void;
}

export function PaneToolbar({ tabId, onSave }: Props) {
  const tab = useTabBesidesText((s) => s.tabs.find((t) => t.id === tabId));
  const activeTabId = useAppStore((s) => s.activeTabId);
  const searchVisible = useAppStore((s) => s.searchVisible);
  const roSearchVisible = useAppStore((s) => s.roSearchVisible);
  if (!tab) return null;
  const s = useAppStore.getState;
  const active = tab.id === activeTabId;
  const isDocument = tab.kind === 'doc' && !isCloudDocPath(tab.path);
  const canvas = isCanvasDocument(tab.rawMarkdown);
  const editing = active && tab.editMode;
  return (
    <div className="kova-pane-toolbar">
      <button
        className="kova-icon-btn"
        title="Search (Ctrl+F)"
        onClick={() => (active ? s().setSearchVisible(!searchVisible) : s().setRoSearchVisible(!roSearchVisible))}
      >
        <Search size={16} />
      </button>
      {isDocument ? (
        <>
          <span className="kova-toolbar-separator" />
          <button
            className={`kova-icon-btn${editing ? ' is-on' : ''}`}
            data-action="edit"
            title={
              editing
                ? 'Switch to reading mode'
                : canvas
                  ? 'Edit canvas'
                  : 'Edit mode — edit text; interactive blocks stay locked'
            }
            onClick={() =>
              editing
                ? s().setDocEditMode(tab.id, false)
                : void commandRegistry.execute('kova.core.editDoc', { tabId: tab.id }).catch(() => {})
            }
          >
            <Pencil size={16} />
          </button>
        </>
      ) : null}
      {isDocument && editing && !canvas ? (
        <>
          <button
            className="kova-icon-btn"
            title="Undo (Ctrl+Z)"
            disabled={tab.docUndo.length === 0}
            onClick={() => s().undoDocEdit(tab.id)}
          >
            <Undo2 size={16} />
          </button>
          <button
            className="kova-icon-btn"
            title="Redo (Ctrl+Shift+Z / Ctrl+Y)"
            disabled={tab.docRedo.length === 0}
            onClick={() => s().redoDocEdit(tab.id)}
          >
            <Redo2 size={16} />
          </button>
          <button
            className="kova-icon-btn"
            data-action="save"
            title="Save (Ctrl+S)"
            disabled={!tab.docDirty}
            onClick={onSave}
          >
            <Save size={16} />
            {tab.docDirty ? <span className="kova-dirty-dot" aria-label="Unsaved changes" /> : null}
          </button>
        </>
      ) : null}
    </div>
  );
}
