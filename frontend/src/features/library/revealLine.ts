// Opening a document at a line of its file: the top-level block whose source holds the line
// is scrolled into view once the document has rendered. Page thread only.

import { restoreScroll } from '../../core/host/scrollRestore';
import { useAppStore } from '../../core/store/appStore';
import { findInDocument, splitFrontMatter } from '../../render';
import { blockSourceMap } from '../editor/blockSourceMap';

/**
 * The index of the top-level block whose source holds `line` (counted from 1 in the whole
 * file), else of the nearest block above it; null for a line of the front matter.
 */
export function blockIndexAtLine(text: string, line: number): number | null {
  const { prefix, body } = splitFrontMatter(text);
  const bodyLine = line - (prefix.match(/\n/g)?.length ?? 0);
  if (bodyLine < 1) return null;
  let lineEnd = -1;
  for (let n = 0; n < bodyLine; n++) {
    const next = body.indexOf('\n', lineEnd + 1);
    if (next < 0) {
      lineEnd = body.length;
      break;
    }
    lineEnd = next;
  }
  let found: number | null = null;
  for (const span of blockSourceMap(body)) {
    if (span.start >= 0 && span.start <= lineEnd) found = span.index;
  }
  return found;
}

const TRIES = 40;
const TRY_MS = 100;
// The block lands a little below the top of the view, so that the line reads in context.
const ABOVE_PX = 48;

/**
 * The rendered block of `index` in the shown document, else the nearest one above it once the
 * page holds a block below it too (or `last` says no more will come): a long document arrives
 * in parts, and the last block of the first part is not the nearest one above a later line.
 */
function renderedBlock(scroller: Element, index: number, last: boolean): HTMLElement | null {
  const exact = findInDocument(() => scroller.querySelector<HTMLElement>(`[data-block-index="${index}"]`));
  if (exact) return exact;
  let best: HTMLElement | null = null;
  let bestIndex = -1;
  let below = false;
  for (const block of scroller.querySelectorAll<HTMLElement>('[data-block-index]')) {
    const at = Number(block.getAttribute('data-block-index'));
    if (at <= index && at > bestIndex) [best, bestIndex] = [block, at];
    if (at > index) below = true;
  }
  return below || last ? best : null;
}

const shownBody = () => document.querySelector('[data-kova-doc-scroll] .markdown-body');

/**
 * Opens `path` with `open` and scrolls it to the block holding `line`; false when that never
 * showed. Until the document is written the page still shows the one before it, whose blocks
 * carry the same kind of indexes: those are told apart by the content they had before.
 */
export async function openAtLine(open: () => Promise<void>, path: string, line: number): Promise<boolean> {
  const state = useAppStore.getState();
  const showing = state.tabs.find((t) => t.id === state.activeTabId)?.path === path;
  const before = showing ? null : (shownBody()?.firstElementChild ?? null);
  await open();
  return revealSourceLine(path, line, before);
}

async function revealSourceLine(path: string, line: number, before: Element | null): Promise<boolean> {
  for (let i = 0; i < TRIES; i++) {
    const state = useAppStore.getState();
    const tab = state.tabs.find((t) => t.id === state.activeTabId);
    if (!tab || tab.kind !== 'doc' || tab.path !== path) return false;
    const scroller = document.querySelector<HTMLElement>(
      `[data-pane-tab="${CSS.escape(tab.id)}"] [data-kova-doc-scroll]`,
    );
    // Read once the document has rendered: by then the pipeline that maps its blocks is there.
    const written = scroller && tab.renderedHTML && (!before || shownBody()?.firstElementChild !== before);
    const index = written ? blockIndexAtLine(tab.rawMarkdown, line) : undefined;
    if (index === null) return true;
    const block = scroller && index !== undefined ? renderedBlock(scroller, index, i === TRIES - 1) : null;
    if (scroller && block) {
      const top = block.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      restoreScroll(scroller, Math.max(0, top - ABOVE_PX));
      return true;
    }
    await new Promise((resolve) => setTimeout(resolve, TRY_MS));
  }
  return false;
}
