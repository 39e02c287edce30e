// The core commands on files, tabs, the two panes and the view. Each acts on
// the store, the host services and the back-end facade; bad arguments throw
// errors that name what was expected.

import { type AppState, isMobile, mobilePageForView, type Tab, useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { backendCommands } from '../../core/channel/backendCommands';
import { hostServices } from '../../core/host/hostServices';
import { invokePlugin } from '../../core/channel/ipc';
import { timestampSuffix } from '../../core/paths/naming';
import { canvasFromRunel, canvasModelFromData, checkForUpdates, newCanvasModel, serializeCanvas, serializeCanvasDocument } from '../../core/seams';
import { isCloudDocPath } from '../../core/frontmatter';
import { confirmDiscardTab, confirmDiscardTabs } from '../../core/host/confirmDiscard';
import { type Command, commandRegistry, viewRegistry } from '../../core/registries/registries';

const store = (): AppState => useAppStore.getState();
const argsOf = (args: unknown) => (args && typeof args === 'object' ? (args as Record<string, unknown>) : {});
const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
const tabById = (id: unknown) => store().tabs.find((t) => t.id === id);
const activeTab = () => tabById(store().activeTabId);

function lastSegment(path: string): string {
  const last = path.replaceAll('\\', '/').split('/').pop() ?? '';
  return last || path;
}

/** Creates `<name>.md` in the folder, or `<name>-<stamp>.md` when that is taken; never overwrites. */
async function createInFolder(dir: string, name: string, content: string): Promise<string> {
  const separator = dir.includes('\\') ? '\\' : '/';
  const folder = dir.replace(/[\\/]+$/, '');
  const first = `${folder}${separator}${name}.md`;
  if (await backendCommands.ensureFile(first, content)) return first;
  const second = `${folder}${separator}${name}-${timestampSuffix(new Date())}.md`;
  if (await backendCommands.ensureFile(second, content)) return second;
  throw new Error(`${second} already exists`);
}

async function closeAfterAgreement(tabs: Tab[]): Promise<void> {
  if (tabs.length === 0) return;
  if (!(await confirmDiscardTabs(tabs))) return;
  for (const tab of tabs) store().closeTab(tab.id);
}

function summary(tab: Tab | undefined) {
  if (!tab) return null;
  return { id: tab.id, kind: tab.kind, name: tab.name, path: tab.path || null, editMode: tab.editMode, dirty: tab.docDirty };
}

function gotoTab(args: unknown): void {
  const { index, delta } = argsOf(args);
  const { tabs, activeTabId } = store();
  if (tabs.length === 0) return;
  let target: Tab | undefined;
  if (typeof delta === 'number') {
    const position = tabs.findIndex((t) => t.id === activeTabId);
    target = tabs[(((position + delta + tabs.length) % tabs.length) + tabs.length) % tabs.length];
  } else if (typeof index === 'number') {
    if (index >= 9) target = tabs[tabs.length - 1];
    else if (index >= 1) target = tabs[Math.min(index, tabs.length) - 1];
  }
  if (target) store().setActiveTab(target.id);
}

async function saveActiveQuietly(): Promise<void> {
  await hostServices().saveActiveDoc();
}

function enterEditMode(tab: Tab): void {
  store().setDocEditMode(tab.id, true);
}

const clampFont = (size: number) => Math.min(28, Math.max(12, size));

export function coreCommands(): Record<string, Command> {
  const list: Command[] = [
    {
      id: 'kova.core.openFile',
      title: 'File: Open…',
      access: 'read',
      params: '{path?}  (omitted → file dialog)',
      async run(args) {
        const path = text(argsOf(args).path);
        if (path) {
          if (!path.startsWith('content://')) {
            let exists = true;
            try {
              exists = await backendCommands.pathExists(path);
            } catch {
              // a failing check counts as existing
            }
            if (!exists) throw new Error(`file not found: ${path}`);
          }
          await hostServices().openFile(path);
          return;
        }
        const chosen = await backendCommands.openFileDialog();
        if (chosen) await hostServices().openFile(chosen.path);
      },
    },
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
      run() {
        const { sideTabId } = store();
        if (sideTabId) store().closeTab(sideTabId);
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
        store().setDocEditMode(sideTabId, true);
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
        enterEditMode(tab);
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
        if (tab.protectMode === 'write' && !tab.protectUnlocked) {
          store().setPasswordPrompt({ kind: 'unlock-edit', tabId: tab.id });
          return { prompted: true };
        }
        enterEditMode(tab);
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
    {
      id: 'kova.core.newFile',
      title: 'File: New Markdown',
      access: 'write-file',
      run() {
        const id = store().addTab('', '');
        store().setDocEditMode(id, true);
      },
    },
    {
      id: 'kova.core.save',
      title: 'File: Save',
      access: 'write-file',
      params: '{folder?}  (new documents: absolute, or relative to the notes folder)',
      async run(args) {
        let path: string | null = null;
        try {
          path = await hostServices().saveActiveDoc(text(argsOf(args).folder));
        } catch {
          path = null;
        }
        return path
          ? `Saved to ${path}`
          : 'Nothing was saved: no saveable document tab, the folder pick was cancelled, or the write failed.';
      },
    },
    {
      id: 'kova.core.saveAs',
      title: 'File: Save As…',
      access: 'write-file',
      params: '{tabId?}',
      async run(args) {
        const tab = tabById(argsOf(args).tabId ?? store().activeTabId);
        if (!tab) return 'Nothing to save: no active tab.';
        let path: string | null = null;
        try {
          path = await hostServices().saveTabAs(tab.id);
        } catch {
          path = null;
        }
        return path
          ? `Saved as ${path}`
          : 'Nothing was saved: not a document/canvas tab (or a read-only cloud doc), or the dialog was cancelled.';
      },
    },
    {
      id: 'kova.core.print',
      title: 'File: Print / Export PDF',
      access: 'read',
      params: '{tabId?}',
      run(args) {
        const tabId = text(argsOf(args).tabId);
        if (!tabId) return hostServices().print();
        const pane = document.querySelector(`[data-pane-tab="${CSS.escape(tabId)}"]`);
        pane?.classList.add('print-target');
        document.body.classList.add('printing-pane');
        try {
          hostServices().print();
        } finally {
          pane?.classList.remove('print-target');
          document.body.classList.remove('printing-pane');
        }
      },
    },
    {
      id: 'kova.core.newCanvas',
      title: 'Canvas: New',
      access: 'write-file',
      run() {
        store().addCanvasTab();
      },
    },
    {
      id: 'kova.canvas.create',
      title: 'Canvas: Draw mind-map / diagram from data',
      access: 'write-file',
      params:
        '{title?, runel?} or {title?, nodes: [{id, text, color?}], edges: [{from, to, rel?, label?}]}  ' +
        '(runel relations: associate, is-a, part-of, depends, causes, flows, supports, opposes, equiv)',
      run(args) {
        const a = argsOf(args);
        const model = typeof a.runel === 'string' ? canvasFromRunel(a.runel) : canvasModelFromData(a);
        const tabId = store().addCanvasTab({ source: serializeCanvas(model), name: text(a.title) });
        return { tabId, nodes: model.nodes.length, edges: model.edges.length };
      },
    },
    {
      id: 'kova.core.newTab',
      title: 'Tab: New',
      access: 'read',
      run() {
        store().addHomeTab();
      },
    },
    {
      id: 'kova.core.closeTab',
      title: 'Tab: Close',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const tab = tabById(argsOf(args).tabId ?? store().activeTabId);
        if (!tab) return;
        if (await confirmDiscardTab(tab)) store().closeTab(tab.id);
      },
    },
    {
      id: 'kova.core.closeOtherTabs',
      title: 'Tab: Close Others',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const keep = argsOf(args).tabId ?? store().activeTabId;
        await closeAfterAgreement(store().tabs.filter((t) => t.id !== keep));
      },
    },
    {
      id: 'kova.core.closeTabsToRight',
      title: 'Tab: Close to the Right',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const { tabs } = store();
        const at = tabs.findIndex((t) => t.id === (argsOf(args).tabId ?? store().activeTabId));
        if (at < 0) return;
        await closeAfterAgreement(tabs.slice(at + 1));
      },
    },
    {
      id: 'kova.core.closeAllTabs',
      title: 'Tab: Close All',
      access: 'read',
      async run() {
        await closeAfterAgreement(store().tabs);
      },
    },
    {
      id: 'kova.core.copyPath',
      title: 'File: Copy Path',
      access: 'read',
      params: '{path}',
      async run(args) {
        const path = text(argsOf(args).path) ?? store().currentFile;
        if (!path) throw new Error('no file path to copy');
        await invokePlugin('clipboard-manager', 'write_text', { text: path });
        return path;
      },
    },
    {
      id: 'kova.core.revealInFileManager',
      title: 'File: Reveal in File Manager',
      access: 'read',
      params: '{path}',
      async run(args) {
        const path = text(argsOf(args).path) ?? store().currentFile;
        if (!path) throw new Error('no file path to reveal');
        await invokePlugin('opener', 'reveal_item_in_dir', { path });
      },
    },
    {
      id: 'kova.core.copyLinkTarget',
      title: 'Edit: Copy Link Target',
      access: 'read',
      params: '{href}',
      async run(args) {
        const href = text(argsOf(args).href);
        if (!href) throw new Error('no link target');
        await invokePlugin('clipboard-manager', 'write_text', { text: href });
        return href;
      },
    },
    {
      id: 'kova.core.gotoTab',
      title: 'Tab: Go To (1-based; 9 = last)',
      access: 'read',
      params: '{index?, delta?}',
      run: gotoTab,
    },
    {
      id: 'kova.core.nextTab',
      title: 'Tab: Next',
      access: 'read',
      run: () => commandRegistry.execute('kova.core.gotoTab', { delta: 1 }),
    },
    {
      id: 'kova.core.prevTab',
      title: 'Tab: Previous',
      access: 'read',
      run: () => commandRegistry.execute('kova.core.gotoTab', { delta: -1 }),
    },
    {
      id: 'kova.core.toggleTheme',
      title: 'View: Toggle Light/Dark Theme',
      access: 'write-meta',
      run() {
        store().setTheme(store().theme === 'dark' ? 'light' : 'dark');
      },
    },
    {
      id: 'kova.core.fontSizeIncrease',
      title: 'View: Increase Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(clampFont(store().fontSize + 2));
      },
    },
    {
      id: 'kova.core.fontSizeDecrease',
      title: 'View: Decrease Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(clampFont(store().fontSize - 2));
      },
    },
    {
      id: 'kova.core.fontSizeReset',
      title: 'View: Reset Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(16);
      },
    },
    {
      id: 'kova.core.toggleSidebar',
      title: 'View: Toggle Primary Side Bar',
      access: 'read',
      run: () => store().setSidebarVisible(!store().sidebarVisible),
    },
    {
      id: 'kova.core.toggleSecondarySidebar',
      title: 'View: Toggle Secondary Side Bar',
      access: 'read',
      run: () => store().setSecondarySidebarVisible(!store().secondarySidebarVisible),
    },
    {
      id: 'kova.core.togglePanel',
      title: 'View: Toggle Panel',
      access: 'read',
      run: () => store().setPanelVisible(!store().panelVisible),
    },
    {
      id: 'kova.core.toggleStatusBar',
      title: 'View: Toggle Status Bar',
      access: 'read',
      run: () => store().setStatusBarVisible(!store().statusBarVisible),
    },
    {
      id: 'kova.view.toggleReadingWidth',
      title: 'View: Toggle Reading Width (Comfortable / Full)',
      access: 'write-meta',
      params: '{width?}  ("comfortable" or "full")',
      run(args) {
        const width = argsOf(args).width;
        const next =
          width === 'comfortable' || width === 'full' ? width : store().readingWidth === 'full' ? 'comfortable' : 'full';
        store().setReadingWidth(next);
        return { readingWidth: next };
      },
    },
    {
      id: 'kova.core.toggleEditMode',
      title: 'Document: Toggle Edit Mode',
      access: 'write-file',
      params: '{on?}',
      run(args) {
        const tab = activeTab();
        if (!tab || tab.kind !== 'doc') throw new Error('no active document tab');
        if (isCloudDocPath(tab.path)) {
          throw new Error('cloud documents are read-only — use "Save to Zeph" to edit a copy');
        }
        const on = argsOf(args).on;
        const target = typeof on === 'boolean' ? on : !tab.editMode;
        if (target && tab.protectMode === 'write' && !tab.protectUnlocked) {
          store().setPasswordPrompt({ kind: 'unlock-edit', tabId: tab.id });
          return;
        }
        store().setDocEditMode(tab.id, target);
      },
    },
    {
      id: 'kova.core.toggleSourceMode',
      title: 'Document: Toggle Source Mode',
      access: 'write-file',
      run() {
        const tab = activeTab();
        if (!tab || tab.kind !== 'doc') throw new Error('no active document tab');
        if (!tab.editMode) throw new Error('source mode requires edit mode');
        store().setDocSourceMode(tab.id, !tab.sourceMode);
      },
    },
    {
      id: 'kova.core.find',
      title: 'Document: Find',
      access: 'read',
      params: '{query?}',
      run(args) {
        store().setSearchVisible(true);
        const query = text(argsOf(args).query);
        if (query) {
          store().setSearchQuery(query);
          store().setCurrentMatch(0);
        }
      },
    },
    {
      id: 'kova.core.showView',
      title: 'View: Show Activity View',
      access: 'read',
      params: '{view}',
      run(args) {
        const view = argsOf(args).view;
        const valid = ['explorer', ...viewRegistry.getItems().map((v) => v.id).filter((id) => id !== 'explorer')];
        if (typeof view !== 'string' || !valid.includes(view)) {
          throw new Error(`unknown view '${typeof view === 'string' ? view : ''}' — valid: ${valid.join(', ')}`);
        }
        const page = isMobile ? mobilePageForView(view) : null;
        if (page) {
          useMobileUiStore.getState().setMobilePage(page);
          return;
        }
        store().setActivityView(view);
        if (!store().sidebarVisible) store().setSidebarVisible(true);
      },
    },
    {
      id: 'kova.core.openSettings',
      title: 'Settings: Open',
      access: 'read',
      params: '{page?}',
      run(args) {
        const page = text(argsOf(args).page);
        if (page) store().setSettingsPage(page);
        store().setSettingsOpen(true);
      },
    },
    {
      id: 'kova.core.checkForUpdates',
      title: 'Help: Check for Updates…',
      access: 'read',
      run: () => checkForUpdates('dialog'),
    },
    {
      id: 'kova.core.openAbout',
      title: 'Help: About Kova MD',
      access: 'read',
      run: () => store().setAboutOpen(true),
    },
    {
      id: 'kova.core.newFileIn',
      title: 'File: New Markdown In Folder…',
      access: 'write-file',
      params: '{dir}',
      async run(args) {
        const dir = text(argsOf(args).dir);
        if (!dir) throw new Error('newFileIn requires {dir}');
        const path = await createInFolder(dir, 'Untitled', '# Untitled\n\n');
        await hostServices().openFile(path);
        const tab = activeTab();
        if (tab) store().setDocEditMode(tab.id, true);
        return path;
      },
    },
    {
      id: 'kova.core.newCanvasIn',
      title: 'Canvas: New In Folder…',
      access: 'write-file',
      params: '{dir}',
      async run(args) {
        const dir = text(argsOf(args).dir);
        if (!dir) throw new Error('newCanvasIn requires {dir}');
        const model = newCanvasModel();
        const path = await createInFolder(dir, 'Untitled Canvas', serializeCanvasDocument(model));
        store().addCanvasTab({
          path,
          source: serializeCanvas(model),
          name: lastSegment(path).replace(/\.md$/i, ''),
          owned: true,
        });
        return path;
      },
    },
  ];
  return Object.fromEntries(list.map((c) => [c.id, c]));
}
