// The commands on the active document: the clipboard and the selection, edit
// and source mode, and find.

import { invokePlugin } from '../../core/channel/ipc';
import { isCloudDocPath } from '../../core/frontmatter';
import type { Command } from '../../core/registries/registries';
import { showWholeDocument } from '../../render';
import { activeTab, argsOf, store, text } from './commandSupport';

const writeClipboard = (value: string) => invokePlugin('clipboard-manager', 'write_text', { text: value });

function selectedText(): string {
  const selected = window.getSelection()?.toString() ?? '';
  if (!selected) throw new Error('no selection');
  return selected;
}

export function documentCommands(): Command[] {
  return [
    {
      id: 'kova.core.copySelection',
      title: 'Edit: Copy Selection',
      access: 'read',
      async run() {
        await writeClipboard(selectedText());
      },
    },
    {
      id: 'kova.core.selectAll',
      title: 'Edit: Select All (Document)',
      access: 'read',
      params: '{paneTab?}',
      run(args) {
        const paneTab = text(argsOf(args).paneTab);
        const pane = paneTab ? document.querySelector(`[data-pane-tab="${CSS.escape(paneTab)}"]`) : null;
        // The main pane's mark also covers its title line and controls; the text is its rendered document.
        const inPane = pane?.matches('.markdown-body') ? pane : pane?.querySelector('.markdown-body');
        const target = inPane ?? pane ?? document.querySelector('.markdown-body');
        if (!target) throw new Error('no rendered document');
        showWholeDocument();
        const range = document.createRange();
        range.selectNodeContents(target);
        const selection = window.getSelection();
        selection?.removeAllRanges();
        selection?.addRange(range);
      },
    },
    {
      id: 'kova.core.cut',
      title: 'Edit: Cut Selection',
      access: 'write-file',
      async run() {
        await writeClipboard(selectedText());
        document.execCommand('delete');
      },
    },
    {
      id: 'kova.core.paste',
      title: 'Edit: Paste',
      access: 'write-file',
      async run() {
        const pasted = (await invokePlugin<string | null>('clipboard-manager', 'read_text')) ?? '';
        if (!pasted) throw new Error('clipboard has no text');
        document.execCommand('insertText', false, pasted);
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
        await writeClipboard(href);
        return href;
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
  ];
}
