// The commands that read and change the text held in a document's tab: whole,
// by section, by appending, as a new draft, and going to a heading. Edits go
// through the undo history and reach the disk only when the document is saved;
// the replies explain that to the assistant and the automation channel.

import { isCloudDocPath } from '../../core/frontmatter';
import type { Command } from '../../core/registries/registries';
import type { Tab } from '../../core/store/appStore';
import { scrollToHeading } from '../bookmarks';
import { activeTab, argsOf, store, tabById } from './commandSupport';
import { appendText, replaceSectionText } from './sections';

const docTab = (tabId: unknown): Tab | undefined => {
  const tab = tabId === undefined ? activeTab() : tabById(tabId);
  return tab?.kind === 'doc' ? tab : undefined;
};

/** The document tab an edit may write into: the given one, else the active one. */
function writableTab(tabId: unknown): Tab {
  const tab = docTab(tabId);
  if (!tab) throw new Error('No document tab to write into');
  if (isCloudDocPath(tab.path)) throw new Error('cloud documents are read-only');
  return tab;
}

const isText = (v: unknown): v is string => typeof v === 'string';
const isFilled = (v: unknown): v is string => isText(v) && v.trim() !== '';

export function contentCommands(): Command[] {
  return [
    {
      id: 'kova.core.getDocContent',
      title: 'Document: Get Content',
      access: 'read',
      params: '{tabId?}',
      run(args) {
        const tab = docTab(argsOf(args).tabId);
        if (!tab) throw new Error('no document tab (see kova.core.tabs)');
        if (tab.protectMode === 'read' && !tab.protectUnlocked) {
          throw new Error('document is locked (password-protected) — unlock it first');
        }
        return JSON.stringify({
          name: tab.name,
          path: tab.path || null,
          dirty: tab.docDirty,
          content: tab.rawMarkdown,
        });
      },
    },
    {
      id: 'kova.core.setDocContent',
      title: 'File: Replace Document Content',
      access: 'write-file',
      params: '{content, tabId?}',
      run(args) {
        const { content, tabId } = argsOf(args);
        if (!isText(content)) throw new Error('setDocContent requires {content}');
        const tab = writableTab(tabId);
        store().commitDocEdit(tab.id, content);
        return `Document content replaced (${content.length} chars, in-memory — undoable with Ctrl+Z; call kova.core.save to write it to disk).`;
      },
    },
    {
      id: 'kova.core.replaceSection',
      title: 'File: Replace One Section',
      access: 'write-file',
      params: '{heading, content, tabId?}',
      run(args) {
        const { heading, content, tabId } = argsOf(args);
        if (!isFilled(heading) || !isText(content)) throw new Error('replaceSection requires {heading, content}');
        const tab = writableTab(tabId);
        const result = replaceSectionText(tab.rawMarkdown, heading, content);
        if (!result.ok) throw new Error(result.error);
        store().commitDocEdit(tab.id, result.md);
        return `Section "${heading}" replaced (in-memory — undoable; kova.core.save writes to disk).`;
      },
    },
    {
      id: 'kova.core.appendToDoc',
      title: 'File: Append To Document',
      access: 'write-file',
      params: '{content, tabId?}',
      run(args) {
        const { content, tabId } = argsOf(args);
        if (!isFilled(content)) throw new Error('appendToDoc requires {content}');
        const tab = writableTab(tabId);
        store().commitDocEdit(tab.id, appendText(tab.rawMarkdown, content));
        return 'Appended (in-memory — undoable; kova.core.save writes to disk).';
      },
    },
    {
      id: 'kova.core.newDraft',
      title: 'File: New Draft From Content',
      access: 'write-meta',
      params: '{content, filename?}',
      run(args) {
        const { content, filename } = argsOf(args);
        if (!isFilled(content)) throw new Error('newDraft requires {content}');
        const name = isText(filename) ? filename.trim() : '';
        const id = store().addTab('', content, name || undefined);
        store().setDocDirty(id, true);
        const draft = name ? `Draft "${name}"` : 'Draft';
        return `${draft} opened in a new tab. It is UNSAVED — to write it to disk call kova.core.save {} (optionally {"folder": "sub/folder"} relative to the user's notes library). To change it later use kova.core.setDocContent — do NOT create another draft.`;
      },
    },
    {
      id: 'kova.core.gotoHeading',
      title: 'Document: Go To Heading',
      access: 'read',
      params: '{heading}',
      run(args) {
        const { heading } = argsOf(args);
        const label = isText(heading) ? heading.trim() : '';
        if (!label) throw new Error('gotoHeading requires {heading}');
        if (activeTab()?.kind !== 'doc') throw new Error('no active document tab');
        void scrollToHeading('', label);
        return `Scrolling to "${label}" (best-effort — the heading must exist in the rendered document).`;
      },
    },
  ];
}
