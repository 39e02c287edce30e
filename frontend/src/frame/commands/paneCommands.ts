// The commands on the two panes: open, close and promote the side pane, move
// editing between the panes and report the tab and split state.

import { isCloudDocPath } from '../../core/frontmatter';
import { confirmDiscardTab } from '../../core/host/confirmDiscard';
import type { Tab } from '../../core/store/appStore';
import { backendCommands } from '../../core/channel/backendCommands';
import { hostServices } from '../../core/host/hostServices';
import type { Command } from '../../core/registries/registries';
import { argsOf, lastSegment, store, tabById, text } from './commandSupport';

function summary(tab: Tab | undefined) {
  if (!tab) return null;
  return {
    id: tab.id,
    kind: tab.kind,
    name: tab.name,
    path: tab.path || null,
    editMode: tab.editMode,
    dirty: tab.docDirty,
  };
}

async function saveActiveQuietly(): Promise<void> {
  // A clean document already on disk has nothing to save: writing it again would only cost
  // round trips to the back end before the pane can switch.
  const active = tabById(store().activeTabId);
  if (active?.kind === 'doc' && !active.docDirty && /[\\/]/.test(active.path)) return;
  await hostServices().saveActiveDoc();
}

/** Edit mode for a tab, unless it is write-locked (the password is asked for) or a read-only cloud document. */
function enterEditMode(tab: Tab): 'prompted' | 'editing' {
  if (isCloudDocPath(tab.path)) throw new Error('cloud documents are read-only — use "Save to Zeph" to edit a copy');
  if (tab.protectMode === 'write' && !tab.protectUnlocked) {
    store().setPasswordPrompt({ kind: 'unlock-edit', tabId: tab.id });
    return 'prompted';
  }
  store().setDocEditMode(tab.id, true);
  return 'editing';
}

export function paneCommands(): Command[] {
  return [
    {
      id: 'kova.core.openToSide',
      title: 'View: Open to the Side',
      access: 'read',
      params: '{path}',
      async run(args) {
        const path = text(argsOf(args).path);
        if (!path) throw new Error('openToSide requires {path}');
        const open = store().tabs.find((t) => t.kind === 'doc' && t.path === path);
        if (open) store().setSideTabId(open.id);
        else store().openSideTab(path, lastSegment(path), await backendCommands.readFile(path));
        return { side: path };
      },
    },
    {
      id: 'kova.core.closeSide',
      title: 'View: Close Side Pane',
      access: 'read',
      async run() {
        const side = tabById(store().sideTabId);
        // Closing the pane closes its tab: unsaved work gets the same question as closing any tab.
        if (side && !(await confirmDiscardTab(side))) return { closed: false };
        if (side) store().closeTab(side.id);
        store().setSideTabId(null);
        return { closed: true };
      },
    },
    {
      id: 'kova.core.editSide',
      title: 'View: Edit Side Document',
      access: 'write-file',
      async run() {
        const { sideTabId } = store();
        if (!sideTabId) return { noSide: true };
        await saveActiveQuietly();
        store().focusSide();
        const tab = tabById(sideTabId);
        if (tab && enterEditMode(tab) === 'prompted') return { prompted: true };
        return { editing: 'side' };
      },
    },
    {
      id: 'kova.core.editMain',
      title: 'View: Edit Main Document',
      access: 'write-file',
      params: '{tabId?}',
      async run(args) {
        const tab = tabById(argsOf(args).tabId ?? store().mainTabId);
        if (!tab) return {};
        await saveActiveQuietly();
        store().focusMain(tab.id);
        if (enterEditMode(tab) === 'prompted') return { prompted: true };
        return { editing: 'main' };
      },
    },
    {
      id: 'kova.core.editDoc',
      title: 'View: Edit This Document',
      access: 'write-file',
      params: '{tabId}',
      async run(args) {
        const tab = tabById(argsOf(args).tabId);
        if (!tab) return {};
        await saveActiveQuietly();
        const side = tab.id === store().sideTabId;
        if (side) store().focusSide();
        else store().focusMain(tab.id);
        if (enterEditMode(tab) === 'prompted') return { prompted: true };
        return { editing: side ? 'side' : 'main' };
      },
    },
    {
      id: 'kova.core.sideToMain',
      title: 'View: Move Side Pane to Main',
      access: 'read',
      run() {
        const { sideTabId } = store();
        if (!sideTabId) return { noSide: true };
        store().setSideTabId(null);
        store().setActiveTab(sideTabId);
        return { promoted: sideTabId };
      },
    },
    {
      id: 'kova.core.tabs',
      title: 'View: Tab & Split State',
      access: 'read',
      run() {
        const s = store();
        return {
          editing: s.editing,
          activeTabId: s.activeTabId,
          mainTabId: s.mainTabId,
          sideTabId: s.sideTabId,
          active: summary(tabById(s.activeTabId)),
          main: summary(tabById(s.mainTabId)),
          side: summary(tabById(s.sideTabId)),
          tabs: s.tabs.map(summary),
        };
      },
    },
  ];
}
