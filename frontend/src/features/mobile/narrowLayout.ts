// When the narrow layout is on (a phone, or a window under 768 pixels wide)
// and whether the soft keyboard is up.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { isMobile } from '../../core/store/appStore';

export const NARROW_QUERY = '(max-width: 767.98px)';

function narrowMedia(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(NARROW_QUERY)
    : null;
}

/**
 * A window that is not shown yet has a viewport of 0 by 0, which the query counts as narrow: the
 * first rendering, before the window is shown, would draw and load the narrow layout for nothing.
 */
export function isNarrowLayout(): boolean {
  if (isMobile) return true;
  return window.innerWidth > 0 && Boolean(narrowMedia()?.matches);
}

function subscribeNarrow(listener: () => void): () => void {
  const media = narrowMedia();
  if (!media) return () => {};
  media.addEventListener('change', listener);
  // From 0 pixels to a narrow window the query's answer does not change; the size does.
  window.addEventListener('resize', listener);
  return () => {
    media.removeEventListener('change', listener);
    window.removeEventListener('resize', listener);
  };
}

export function useNarrowLayout(): boolean {
  return useSyncExternalStore(subscribeNarrow, isNarrowLayout, isNarrowLayout);
}

const KEYBOARD_GAP = 150;

function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if ((element as HTMLElement).isContentEditable) return true;
  const tag = element.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA';
}

/** The keyboard counts as up when the visual viewport lost more than 150 pixels or an editable has the focus. */
export function softKeyboardUp(viewportHeight: number | null, innerHeight: number, focused: Element | null): boolean {
  if (viewportHeight !== null && innerHeight - viewportHeight > KEYBOARD_GAP) return true;
  return isEditable(focused);
}

function readKeyboard(): boolean {
  if (typeof window === 'undefined') return false;
  return softKeyboardUp(window.visualViewport?.height ?? null, window.innerHeight, document.activeElement);
}

export function useSoftKeyboard(): boolean {
  const [up, setUp] = useState(readKeyboard);
  useEffect(() => {
    let frame = 0;
    const recompute = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setUp(readKeyboard()));
    };
    const viewport = window.visualViewport;
    viewport?.addEventListener('resize', recompute);
    document.addEventListener('focusin', recompute);
    document.addEventListener('focusout', recompute);
    return () => {
      cancelAnimationFrame(frame);
      viewport?.removeEventListener('resize', recompute);
      document.removeEventListener('focusin', recompute);
      document.removeEventListener('focusout', recompute);
    };
  }, []);
  return up;
}
