// A place on a rendered page, kept as a block of the text and how far into it the top of the view
// is, rather than as pixels: the page lays the same text out at other heights (another theme,
// diagrams drawn again, a long document's parts off screen counting at an estimated height until
// they are drawn). Page thread only.
import { shownRect } from './patchBody';

/** A block of the document (its index in the body) and the part of it above the page's top. */
export interface ReadingPlace {
  index: number;
  /** 0 at the block's top, 1 at its bottom. */
  fraction: number;
  /** Pixels from the page's top down to the block, when the block begins below it. */
  gap: number;
}

export const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

function blocksIn(scroller: HTMLElement): HTMLElement[] {
  return [...scroller.querySelectorAll<HTMLElement>('.markdown-body [data-block-index]')];
}

/** The place at the top of a scroller showing a rendered document; null when it shows none. */
export function renderedPlace(scroller: HTMLElement): ReadingPlace | null {
  const blocks = blocksIn(scroller);
  if (blocks.length === 0) return null;
  const top = scroller.getBoundingClientRect().top;
  // The blocks are in page order: the first one that reaches below the top. A block in a part
  // off screen counts at its part's box, so the search lays out only the part at the top.
  let low = 0;
  let high = blocks.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (shownRect(blocks[middle]).bottom > top) high = middle;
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
