// The file commands: open, new, save, save as, print, copy or reveal a path
// and a new document in a chosen folder.

import { backendCommands } from '../../core/channel/backendCommands';
import { hostServices } from '../../core/host/hostServices';
import { invokePlugin } from '../../core/channel/ipc';
import type { Command } from '../../core/registries/registries';
import { activeTab, argsOf, createInFolder, store, tabById, text } from './commandSupport';

export function fileCommands(): Command[] {
  return [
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
        const path = await hostServices()
          .saveActiveDoc(text(argsOf(args).folder))
          .catch(() => null);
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
        const path = await hostServices()
          .saveTabAs(tab.id)
          .catch(() => null);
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
  ];
}
