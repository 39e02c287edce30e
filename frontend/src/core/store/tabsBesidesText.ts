// Selecting tabs for what the frame draws of them: while only a document's text changes (every
// key in the source editor), the tab that was selected before stays the one returned, so the tab
// strip, the toolbar and the panes around the editor are not drawn again for each key. The text
// still counts where the frame shows what follows from it: whether the document is a canvas, and
// the title of a tab without a file, which comes from its first line. A tab returned here is for
// drawing: what acts on one (closing, saving) reads the store's own, whose text may be newer.

import { useRef } from 'react';
import { tabDisplayTitle } from '../paths/naming';
import { isCanvasDocument } from '../seams/seamFunctions';
import { type AppState, useAppStore } from './appStore';
import type { Tab } from './types';

/** Whether `b` differs from `a` only in its text, and not in what the frame shows of that text. */
export function sameBesidesText(a: Tab | undefined, b: Tab | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  for (const key in b) {
    if (key !== 'rawMarkdown' && a[key as keyof Tab] !== b[key as keyof Tab]) return false;
  }
  for (const key in a) if (!(key in b)) return false;
  if (a.rawMarkdown === b.rawMarkdown) return true;
  if (!b.path && tabDisplayTitle(a) !== tabDisplayTitle(b)) return false;
  return isCanvasDocument(a.rawMarkdown) === isCanvasDocument(b.rawMarkdown);
}

/** The tab `pick` selects, kept the same object while only its text changes. */
export function useTabBesidesText(pick: (s: AppState) => Tab | undefined): Tab | undefined {
  const last = useRef<Tab | undefined>(undefined);
  return useAppStore((s) => {
    const next = pick(s);
    if (!sameBesidesText(last.current, next)) last.current = next;
    return last.current;
  });
}

/** The store's tabs, kept the same array while only the text of one of them changes. */
export function useTabsBesidesText(): Tab[] {
  const last = useRef<Tab[] | null>(null);
  return useAppStore((s) => {
    const prev = last.current;
    const same =
      prev !== null &&
      (prev === s.tabs || (prev.length === s.tabs.length && s.tabs.every((t, i) => sameBesidesText(prev[i], t))));
    if (!same) last.current = s.tabs;
    return last.current!;
  });
}
