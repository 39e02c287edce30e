// The reading place across a switch to or from source mode and across a theme switch. The place
// is a block of the text and how far into it the top of the page is: the rendered page and the
// source editor lay the same text out at different heights, and a theme draws diagrams again at
// other sizes, so a pixel offset would not survive either. Main thread only.

import { splitFrontMatter } from '../../core/frontmatter';
import { keepPlaceInView } from '../../core/host/scrollRestore';
import { useAppStore } from '../../core/store/appStore';
import { blockSourceMap } from './blockSourceMap';

/** A block of the document (its index in the body) and the part of it above the page's top. */
export interface ReadingPlace {
  index: number;
  /** 0 at the block's top, 1 at its bottom. */
  fraction: number;
  /** Pixels from the page's top down to the block, when the block begins below it. */
  gap: number;
}

const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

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

function blocksIn(scroller: HTMLElement): HTMLElement[] {
  return [...scroller.querySelectorAll<HTMLElement>('.markdown-body [data-block-index]')];
}

/** The place at the top of a scroller showing a rendered document; null when it shows none. */
export function renderedPlace(scroller: HTMLElement): ReadingPlace | null {
  const blocks = blocksIn(scroller);
  if (blocks.length === 0) return null;
  const top = scroller.getBoundingClientRect().top;
  // The blocks are in page order: the first one that reaches below the top.
  let low = 0;
  let high = blocks.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].getBoundingClientRect().bottom > top) high = middle;
    else low = middle + 1;
  }
  const block = blocks[low];
  const rect = block.getBoundingClientRect();
  const index = Number(block.getAttribute('data-block-index'));
  if (!Number.isInteger(index)) return null;
  return { index, fraction: clamp01((top - rect.top) / Math.max(1, rect.height)), gap: Math.max(0, rect.top - top) };
}

/** The scroll offset that puts a place at the top of the scroller; null while its block is not on the page. */
export function scrollOffsetOfPlace(scroller: HTMLElement, place: ReadingPlace): number | null {
  const block = scroller.querySelector<HTMLElement>(`.markdown-body [data-block-index="${place.index}"]`);
  if (!block) return null;
  const rect = block.getBoundingClientRect();
  const top = scroller.getBoundingClientRect().top;
  return scroller.scrollTop + rect.top - top + place.fraction * rect.height - place.gap;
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
