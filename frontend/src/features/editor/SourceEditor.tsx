// The source editor of a document: a plain text area over the tab's Markdown.

import { useAppStore } from '../../core/store/appStore';

export function SourceEditor() {
  const tabId = useAppStore((s) => s.activeTabId);
  const text = useAppStore((s) => s.rawMarkdown);
  return (
    <textarea
      className="kova-source-editor"
      value={text}
      onChange={(e) => tabId && useAppStore.getState().setDocRawLive(tabId, e.target.value)}
    />
  );
}
