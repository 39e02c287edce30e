// Small DOM helpers the hydrated blocks share: building elements and taking
// each fence's code block once.

/** An element with an optional class and text; buttons are never submit buttons. */
export function makeElement<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  if (el instanceof HTMLButtonElement) el.type = 'button';
  return el;
}

/**
 * Hands every code block of the fence kind not taken yet to `take`, with its text and
 * its `pre`; each is marked `data-qn-<kind>-claimed` first, so a second pass skips it.
 */
export function takeFenceBlocks(
  container: HTMLElement,
  kind: string,
  take: (text: string, pre: HTMLPreElement) => void,
): void {
  const claimed = `data-qn-${kind}-claimed`;
  for (const code of container.querySelectorAll<HTMLElement>(`code.language-${kind}:not([${claimed}])`)) {
    code.setAttribute(claimed, '1');
    const pre = code.closest('pre');
    if (pre) take(code.textContent ?? '', pre);
  }
}
