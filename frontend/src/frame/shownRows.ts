// Long side-bar lists (the file tree, the outline of a long document) draw only the rows near
// what their scroller shows: thousands of rows on the page slowed every frame of the window,
// typing in another pane included.

import { useLayoutEffect, useState, type RefObject } from 'react';

const OVERSCAN_ROWS = 12;
const BLOCK_ROWS = 6;
// A short list is drawn whole: it costs little and keeps every row reachable with the keyboard.
const WHOLE_UP_TO = 200;

/** Whether the element's content may scroll vertically. */
export function scrollsVertically(element: Element): boolean {
  const overflow = getComputedStyle(element).overflowY;
  return overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay';
}

/** The list's section, or else its closest ancestor whose content scrolls vertically. */
function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  const section = element.closest<HTMLElement>('.kova-section-body');
  if (section) return section;
  for (let el = element.parentElement; el; el = el.parentElement) if (scrollsVertically(el)) return el;
  return null;
}

/** The first and the end index of the rows to draw of a list of `count` rows, each `rowHeight` px high. */
export function useShownRows(
  list: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
): { first: number; last: number } {
  const [view, setView] = useState({ top: 0, height: 600 });
  const windowed = count > WHOLE_UP_TO;
  useLayoutEffect(() => {
    const element = list.current;
    if (!windowed) return;
    const scroller = element ? scrollingAncestor(element) : null;
    if (!element || !scroller) return;
    // The shown slice moves in blocks of rows, so a scroll within a block draws nothing anew.
    const block = rowHeight * BLOCK_ROWS;
    const update = () => {
      const listTop = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      const top = Math.max(0, -listTop);
      const snapped = Math.floor(top / block) * block;
      const height = scroller.clientHeight;
      setView((v) => (v.top === snapped && v.height === height ? v : { top: snapped, height }));
    };
    update();
    scroller.addEventListener('scroll', update, { passive: true });
    const observer = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(update) : null;
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', update);
      observer?.disconnect();
    };
  }, [list, rowHeight, windowed]);
  if (!windowed) return { first: 0, last: count };
  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN_ROWS);
  const last = Math.min(count, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN_ROWS);
  return { first, last };
}
