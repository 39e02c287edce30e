// The width a pane is drawn at. A narrow window shrinks the side bars and the side pane below their
// stored widths; the blocks of the top bar above them follow the drawn width through a style variable.

import { type RefObject, useLayoutEffect } from 'react';

export const SIDEBAR_SHOWN_VAR = '--kova-sidebar-shown-w';
export const SIDE_PANE_SHOWN_VAR = '--kova-side-pane-shown-w';

/** A width for a style: the drawn width once known, else the stored one. */
export const shownWidth = (variable: string, stored: number) => `var(${variable}, ${stored}px)`;

/** The width to start a resize drag from: what the user sees, not the stored width. */
export function drawnWidth(element: Element | null, stored: number): number {
  const width = element?.getBoundingClientRect().width ?? 0;
  return width > 0 ? Math.round(width) : stored;
}

/** Publishes the drawn width of `ref`'s element as `variable` on the root element while it is mounted. */
export function usePublishedWidth(ref: RefObject<HTMLElement | null>, variable: string): void {
  useLayoutEffect(() => {
    const element = ref.current;
    const root = document.documentElement.style;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const publish = () => root.setProperty(variable, `${Math.round(element.getBoundingClientRect().width)}px`);
    publish();
    const observer = new ResizeObserver(publish);
    observer.observe(element);
    return () => {
      observer.disconnect();
      root.removeProperty(variable);
    };
  }, [ref, variable]);
}
