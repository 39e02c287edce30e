// The document view's side of the find bar: the display HTML with the marks,
// the store's match count kept up to date, and the current mark scrolled to
// the middle of the view once the new body is in place.

import { useEffect, useMemo, type RefObject } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { markSearchMatches } from '../../core/search/searchMarks';
import { findInDocument } from './patchBody';

/** Marks in edit mode too: the editor leaves the find bar's marks out of what it writes back. */
export function useSearchDisplayHtml(html: string, bodyRef: RefObject<HTMLElement | null>): string {
  const query = useAppStore((s) => s.searchQuery);
  const caseSensitive = useAppStore((s) => s.searchCaseSensitive);
  const current = useAppStore((s) => s.currentMatch);
  const marked = useMemo(
    () => markSearchMatches(html, query, caseSensitive, current),
    [html, query, caseSensitive, current],
  );

  // Also when only the current match went back to none (a find asked again for the same query):
  // the first match becomes current.
  useEffect(() => {
    const s = useAppStore.getState();
    if (s.searchMatches !== marked.count) s.setSearchMatches(marked.count);
    if (marked.count > 0 && s.currentMatch === 0) s.setCurrentMatch(1);
    if (marked.count === 0 && s.currentMatch !== 0) s.setCurrentMatch(0);
  }, [marked.count, current]);

  useEffect(() => {
    if (current < 1) return;
    const frame = requestAnimationFrame(() => {
      const target = findInDocument(() => bodyRef.current?.querySelector(`mark[data-search="${current}"]`));
      target?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    });
    return () => cancelAnimationFrame(frame);
  }, [current, marked.html, bodyRef]);

  return marked.html;
}
