import { useEffect, useRef } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { isCloudDocPath } from '../../core/frontmatter/frontMatter';
import { ActiveDocumentRenderer } from './activeDocumentRenderer';

// Behind the source editor nobody sees the rendering: it follows the typing once it pauses, and
// at once when the rendered page shows again.
export const SOURCE_RENDER_PAUSE_MS = 300;

function activeTab() {
  const s = useAppStore.getState();
  return s.tabs.find((t) => t.id === s.activeTabId);
}

/** Renders the active document whenever its text or anything that shapes its rendering changes. */
export function useDocumentRenderer(): void {
  const text = useAppStore((s) => s.rawMarkdown);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const bookChapter = useAppStore((s) => s.docBookChapter);
  const editMode = useAppStore((s) => s.docEditMode);
  const strictLineBreaks = useAppStore((s) => s.strictLineBreaks);
  const codeLang = useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.codeLang ?? null);
  const cloud = useAppStore((s) => isCloudDocPath(s.tabs.find((t) => t.id === s.activeTabId)?.path));
  const sourceShown = useAppStore((s) => s.docEditMode && (s.docSourceMode || codeLang !== null));

  const renderer = useRef<ActiveDocumentRenderer | null>(null);
  renderer.current ??= new ActiveDocumentRenderer({
    activeTab,
    updateActiveTab: (partial) => useAppStore.getState().updateActiveTab(partial),
  });

  useEffect(() => {
    const request = () =>
      void renderer.current!.request({ text, bookChapter, editMode, codeLang, cloud, strictLineBreaks });
    if (!sourceShown) {
      request();
      return;
    }
    const timer = setTimeout(request, SOURCE_RENDER_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text, activeTabId, bookChapter, editMode, codeLang, cloud, strictLineBreaks, sourceShown]);
}
