// The reading place across a switch to or from source mode and across a theme switch. The place
// is a block of the text and how far into it the top of the page is: the rendered page and the
// source editor lay the same text out at different heights, and a theme draws diagrams again at
// other sizes, so a pixel offset would not survive either. Main thread only.

import { splitFrontMatter } from '../../core/frontmatter';
import { keepPlaceInView } from '../../core/host/scrollRestore';
import { useAppStore } from '../../core/store/appStore';
import { blockSourceMap } from './blockSourceMap';
import { clamp01, renderedPlace, scrollOffsetOfPlace, type ReadingPlace } from '../../render';

export type { ReadingPlace };

/** Where in `text` (a character offset) a place of the rendered page begins. */
export function sourceOffsetOfPlace(text: string, place: ReadingPlace): number {
  const { prefix, body } = splitFrontMatter(text);
  const span = blockSourceMap(body).find((s) => s.index === place.index && s.start >= 0);
  if (!span) return 0;
  return prefix.length + span.start + Math.round(place.fraction * (span.end - span.start));
}

/** The editable block of `text` at (or, between blocks, after) a character offset. */
export function placeAtSourceOffset(text: string, offset: number): ReadingPlace | null {
  const { prefix, body } = splitFrontMatter(text);
  const at = offset - prefix.length;
  const spans = blockSourceMap(body).filter((s) => s.editable && s.start >= 0);
  const span = spans.find((s) => s.end > at) ?? spans[spans.length - 1];
  if (!span) return null;
  return { index: span.index, fraction: clamp01((at - span.start) / Math.max(1, span.end - span.start)), gap: 0 };
}

function scrollerOf(tabId: string): HTMLElement | null {
  for (const area of document.querySelectorAll<HTMLElement>('.kova-document-area')) {
    if (area.dataset.paneTab === tabId) return area.querySelector<HTMLElement>('.kova-doc-scroller');
  }
  return null;
}

// ----- the hand-over between the two views -----

/** Where the source editor opens for a tab, as an offset into its text. */
let sourceOpening: { tabId: string; offset: number } | null = null;

/** The open source editor's top: its text and the offset there. */
type SourceTopReader = () => { text: string; offset: number } | null;
let sourceTop: { tabId: string; read: SourceTopReader } | null = null;

/** The offset the source editor of `tabId` should open at, once. */
export function takeSourceOpening(tabId: string): number | null {
  const opening = sourceOpening;
  sourceOpening = null;
  return opening && opening.tabId === tabId ? opening.offset : null;
}

/** The source editor tells where its top is while it is open; null when it closes. */
export function setSourceTopReader(tabId: string, read: SourceTopReader | null): void {
  if (read) sourceTop = { tabId, read };
  else if (sourceTop?.tabId === tabId) sourceTop = null;
}

function keepPlace(tabId: string, place: ReadingPlace): void {
  const scroller = scrollerOf(tabId);
  if (scroller) keepPlaceInView(scroller, () => scrollOffsetOfPlace(scroller, place));
}

const nextFrame = (run: () => void) =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 0);

const showsSource = (s: { docEditMode: boolean; docSourceMode: boolean }) => s.docEditMode && s.docSourceMode;

/** Follows switches of source mode and of the theme on the active tab, keeping its place. */
export function installReadingPlace(): () => void {
  return useAppStore.subscribe((s, prev) => {
    const tabId = s.activeTabId;
    if (!tabId || tabId !== prev.activeTabId) return;
    const fromSource = showsSource(prev);
    const toSource = showsSource(s);
    if (!fromSource && toSource) {
      // Still the rendered page: the store's subscribers run before the views change.
      const scroller = scrollerOf(tabId);
      const place = scroller ? renderedPlace(scroller) : null;
      sourceOpening = place ? { tabId, offset: sourceOffsetOfPlace(s.rawMarkdown, place) } : null;
    } else if (fromSource && !toSource) {
      const top = sourceTop?.tabId === tabId ? sourceTop.read() : null;
      const place = top ? placeAtSourceOffset(top.text, top.offset) : null;
      // The rendered page comes in the next frame; its blocks as the text is written onto it.
      if (place) nextFrame(() => keepPlace(tabId, place));
    } else if (s.theme !== prev.theme && !toSource) {
      const scroller = scrollerOf(tabId);
      const place = scroller ? renderedPlace(scroller) : null;
      if (place) keepPlace(tabId, place);
    }
  });
}
