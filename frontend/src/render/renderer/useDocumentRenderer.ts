import { useEffect, useRef } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { isCloudDocPath } from '../../core/frontmatter/frontMatter';
import { ActiveDocumentRenderer } from './activeDocumentRenderer';
import type { RenderInputs } from './renderPlan';

// Behind the source editor nobody sees the rendering: it follows the typing once it pauses, and
// at once when the rendered page shows again.
export const SOURCE_RENDER_PAUSE_MS = 300;

type AppState = ReturnType<typeof useAppStore.getState>;

function activeTab(s: AppState = useAppStore.getState()) {
  return s.tabs.find((t) => t.id === s.activeTabId);
}

function inputsOf(s: AppState): RenderInputs {
  const tab = activeTab(s);
  return {
    text: s.rawMarkdown,
    bookChapter: s.docBookChapter,
    editMode: s.docEditMode,
    codeLang: tab?.codeLang ?? null,
    cloud: isCloudDocPath(tab?.path),
    strictLineBreaks: s.strictLineBreaks,
  };
}

const sameInputs = (a: RenderInputs, b: RenderInputs) =>
  (Object.keys(a) as (keyof RenderInputs)[]).every((key) => a[key] === b[key]);

/**
 * Renders the active document whenever its text or anything that shapes its rendering changes.
 * It follows the store outside the component tree: a keystroke in the source editor changes the
 * text, and the component holding this must not draw again for it.
 */
export function useDocumentRenderer(): void {
  const renderer = useRef<ActiveDocumentRenderer | null>(null);
  renderer.current ??= new ActiveDocumentRenderer({
    activeTab: () => activeTab(),
    updateActiveTab: (partial) => useAppStore.getState().updateActiveTab(partial),
  });

  useEffect(() => {
    let last: { inputs: RenderInputs; tabId: string | null; sourceShown: boolean } | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const follow = (s: AppState) => {
      const inputs = inputsOf(s);
      const sourceShown = s.docEditMode && (s.docSourceMode || inputs.codeLang !== null);
      if (last && last.tabId === s.activeTabId && last.sourceShown === sourceShown && sameInputs(last.inputs, inputs))
        return;
      last = { inputs, tabId: s.activeTabId, sourceShown };
      if (timer !== null) clearTimeout(timer);
      timer = null;
      const request = () => void renderer.current!.request(inputs);
      if (sourceShown) timer = setTimeout(request, SOURCE_RENDER_PAUSE_MS);
      else request();
    };
    follow(useAppStore.getState());
    const unsubscribe = useAppStore.subscribe(follow);
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);
}
