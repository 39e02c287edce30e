// Puts a scroller back at a position its content may not reach yet. A long document goes onto
// the page a batch at a time, and a tab switched back to is written again, so a position set
// once is clamped to the first batch's height. The position is set again each time the
// content grows, until it is reached or the reader does anything (a key, a click, the wheel,
// a touch): from then on the place is theirs. A place in the content can be kept at the top the
// same way while the content above it changes. Page thread only.

/** Each scroller's running restore, by what ends it. */
const restores = new WeakMap<HTMLElement, () => void>();

const READER_INPUT = ['keydown', 'pointerdown', 'wheel', 'touchstart'] as const;

/**
 * Scrolls `scroller` to `position` now and as its content grows; a later call for the same
 * scroller replaces it. Returns what stops this restore, and only this one.
 */
export function restoreScroll(scroller: HTMLElement, position: number): () => void {
  return follow(scroller, () => {
    scroller.scrollTop = position;
    return reached(scroller, position);
  });
}

/**
 * Keeps a place of the content (`placeOf` gives its scroll offset, or null while it is not on
 * the page) at the top of `scroller`, now and each time the content changes size, until the
 * reader does anything: a diagram drawn again above the place must not move what is read.
 */
export function keepPlaceInView(scroller: HTMLElement, placeOf: () => number | null): () => void {
  return follow(scroller, () => {
    const position = placeOf();
    if (position !== null) scroller.scrollTop = position;
    return false;
  });
}

/** Runs `apply` now and on every resize of the content until it answers true or the reader acts. */
function follow(scroller: HTMLElement, apply: () => boolean): () => void {
  cancelScrollRestore(scroller);
  if (apply() || typeof ResizeObserver === 'undefined') return () => undefined;
  const win = scroller.ownerDocument.defaultView ?? window;
  const observer = new ResizeObserver(() => {
    if (apply()) cancelScrollRestore(scroller);
  });
  for (const child of scroller.children) observer.observe(child);
  const onInput = () => cancelScrollRestore(scroller);
  for (const type of READER_INPUT) win.addEventListener(type, onInput, { capture: true, passive: true });
  const end = () => {
    observer.disconnect();
    for (const type of READER_INPUT) win.removeEventListener(type, onInput, { capture: true });
  };
  restores.set(scroller, end);
  return () => {
    if (restores.get(scroller) === end) cancelScrollRestore(scroller);
  };
}

function cancelScrollRestore(scroller: HTMLElement): void {
  restores.get(scroller)?.();
  restores.delete(scroller);
}

/** True while the scroller is still being taken to a position: its scroll events are not the reader's. */
export function isRestoringScroll(scroller: HTMLElement): boolean {
  return restores.has(scroller);
}

function reached(scroller: HTMLElement, position: number): boolean {
  return Math.abs(scroller.scrollTop - position) < 1;
}

/** The element's nearest ancestor that scrolls. */
function scrollerOf(element: Element): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

/**
 * `element.scrollIntoView(options)`, except inside a long document's body (`data-kova-long`),
 * whose groups off screen count at an estimated height until they are drawn: there a smooth
 * scroll lands short or long of the element, so it goes there at once and keeps the element in
 * place while the groups around it take their drawn height, until the reader does anything.
 */
export function revealElement(element: Element, options: ScrollIntoViewOptions): void {
  const scroller = element.closest('.markdown-body[data-kova-long]') ? scrollerOf(element) : null;
  if (!scroller) {
    element.scrollIntoView(options);
    return;
  }
  element.scrollIntoView({ ...options, behavior: 'instant' });
  const centred = options.block === 'center';
  keepPlaceInView(scroller, () => {
    if (!element.isConnected) return null;
    const at = element.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    return scroller.scrollTop + at.top - view.top - (centred ? (view.height - at.height) / 2 : 0);
  });
}
