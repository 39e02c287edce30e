// The document view's side of the find bar: the display HTML with the marks,
// the store's match count kept up to date, and the current mark scrolled to
// the middle of the view once the new body is in place. A long document keeps
// its HTML as it is: its matches are counted and then highlighted over the
// page's text a slice at a time, so typing never holds the page.

import { useEffect, useMemo, useRef, type RefObject } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { nextTask } from '../../core/host/nextTask';
import { htmlMatchCounter, markSearchMatches } from '../../core/search/searchMarks';
import { variantSearchRegExp } from '../../core/search/variantSearch';
import { findInDocument, skippedGroupOf, stillGrowing } from './patchBody';
import { revealElement } from '../../core/host/scrollRestore';
import { BLOCKED_EMBED_CLASS } from './blockRemoteEmbeds';
import './searchMarksView.css';

/** From this length of HTML on, matches are highlighted over the page rather than written into it. */
export const LONG_FIND_HTML = 200_000;
// Work done in one task before the page gets its turn.
const SLICE_MS = 8;
export const MATCH_HIGHLIGHT = 'kova-search';
export const CURRENT_HIGHLIGHT = 'kova-search-current';

type HighlightCtor = new (...ranges: AbstractRange[]) => Set<AbstractRange> & { priority: number };
interface HighlightRegistry {
  get(name: string): Set<AbstractRange> | undefined;
  set(name: string, highlight: Set<AbstractRange>): void;
  delete(name: string): void;
}

function highlightApi(): { registry: HighlightRegistry; Highlight: HighlightCtor } | null {
  const registry = (globalThis.CSS as unknown as { highlights?: HighlightRegistry } | undefined)?.highlights;
  const Highlight = (globalThis as unknown as { Highlight?: HighlightCtor }).Highlight;
  return registry && Highlight ? { registry, Highlight } : null;
}

/** Static where the page has them: the engine updates each live range on every change to the page. */
function matchRange(node: Text, from: number, to: number): AbstractRange {
  if (typeof StaticRange === 'function') {
    try {
      return new StaticRange({ startContainer: node, startOffset: from, endContainer: node, endOffset: to });
    } catch {
      // An engine without the constructor.
    }
  }
  const range = node.ownerDocument.createRange();
  range.setStart(node, from);
  range.setEnd(node, to);
  return range;
}

function scrollRangeToMiddle(match: AbstractRange): void {
  const range = liveRange(match);
  let box = range.startContainer.parentElement;
  // A long document's parts off screen count at an estimated height: a smooth scroll lands wrong.
  if (box?.closest('.markdown-body[data-kova-long]')) {
    revealElement(box, { block: 'center' });
    return;
  }
  if (typeof range.getBoundingClientRect !== 'function') {
    box?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    return;
  }
  const rect = range.getBoundingClientRect();
  while (box) {
    const overflow = getComputedStyle(box).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && box.scrollHeight > box.clientHeight) break;
    box = box.parentElement;
  }
  if (!box) {
    range.startContainer.parentElement?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    return;
  }
  const view = box.getBoundingClientRect();
  box.scrollBy({ top: rect.top + rect.height / 2 - (view.top + box.clientHeight / 2), behavior: 'smooth' });
}

/** Matches the current search is making known to the page: the count, then the ranges as they are found. */
interface LongFind {
  count: number | null;
  ranges: AbstractRange[];
  shownCurrent: number;
}

/** A live range over a match, for its place on the screen. */
function liveRange(match: AbstractRange): Range {
  const range = match.startContainer.ownerDocument!.createRange();
  range.setStart(match.startContainer, match.startOffset);
  range.setEnd(match.endContainer, match.endOffset);
  return range;
}

// The most matches the highlight holds at once, and how many beyond the view's edges it takes.
const NEAR_VIEW_MOST = 5000;
const NEAR_VIEW_EXTRA = 200;

/** A match's box; in a long document's part off screen, the part's (measuring the match would lay it out). */
function matchRect(match: AbstractRange): DOMRect {
  const element = match.startContainer.parentElement;
  const skipped = element && skippedGroupOf(element);
  return skipped ? skipped.getBoundingClientRect() : liveRange(match).getBoundingClientRect();
}

/**
 * Keeps in the page's highlight only the matches near the view, found by halving over the
 * matches in document order: the engine repaints every range a highlight holds whenever it
 * changes, and a one-letter query holds hundreds of thousands.
 */
function nearViewHighlighter(
  highlight: Set<AbstractRange>,
  ranges: AbstractRange[],
): { refresh(): void; stop(): void } {
  if (typeof Range.prototype.getBoundingClientRect !== 'function') {
    let added = 0;
    const refresh = () => {
      for (; added < ranges.length; added++) highlight.add(ranges[added]);
    };
    return { refresh, stop: () => {} };
  }
  const first = (past: (rect: DOMRect) => boolean) => {
    let lo = 0;
    let hi = ranges.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (past(matchRect(ranges[mid]))) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  // The matches the highlight holds now: [shownFrom, shownTo) of `ranges`.
  let shownFrom = 0;
  let shownTo = 0;
  const refresh = () => {
    const height = window.innerHeight;
    const from = Math.max(0, first((r) => r.bottom >= 0) - NEAR_VIEW_EXTRA);
    const to = Math.min(ranges.length, first((r) => r.top > height) + NEAR_VIEW_EXTRA, from + NEAR_VIEW_MOST);
    // Only what changed: every change to a highlight repaints the ranges it touches.
    for (let i = shownFrom; i < shownTo; i++) if (i < from || i >= to) highlight.delete(ranges[i]);
    for (let i = from; i < to; i++) if (i < shownFrom || i >= shownTo) highlight.add(ranges[i]);
    shownFrom = from;
    shownTo = to;
  };
  let frame = 0;
  const onScroll = () => {
    if (!frame) frame = requestAnimationFrame(() => ((frame = 0), refresh()));
  };
  document.addEventListener('scroll', onScroll, { capture: true, passive: true });
  window.addEventListener('resize', onScroll);
  return {
    refresh,
    stop: () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', onScroll);
    },
  };
}

function showCurrent(find: LongFind, current: number): void {
  const api = highlightApi();
  const range = find.ranges[current - 1];
  if (!range || find.shownCurrent === current) return;
  find.shownCurrent = current;
  if (api) {
    // The registered highlight takes the new range: a change of the registry itself restyles and
    // lays out a long document again (a second and more with a one-letter query's matches).
    const shown = api.registry.get(CURRENT_HIGHLIGHT);
    if (shown) {
      shown.clear();
      shown.add(range);
    } else {
      const highlight = new api.Highlight(range);
      // Above the other matches whichever of the two was registered last (a new rendering
      // registers the matches again after the current one).
      highlight.priority = 1;
      api.registry.set(CURRENT_HIGHLIGHT, highlight);
    }
  }
  scrollRangeToMiddle(range);
}

/** Writes the count; a current match past it (the query now matches less) becomes the last one. */
function settleCurrent(count: number): void {
  const s = useAppStore.getState();
  if (s.searchMatches !== count) s.setSearchMatches(count);
  if (count > 0 && s.currentMatch === 0) s.setCurrentMatch(1);
  else if (s.currentMatch > count) s.setCurrentMatch(count);
}

/** Counts, then highlights, the matches in a long document; a new query, case or text cancels the run. */
function useLongFind(
  html: string,
  bodyRef: RefObject<HTMLElement | null>,
  query: string,
  caseSensitive: boolean,
  current: number,
  long: boolean,
): void {
  const find = useRef<LongFind>({ count: null, ranges: [], shownCurrent: 0 });
  // The query and case of the last run: the count of another query is cleared while the new one is taken.
  const asked = useRef('');

  useEffect(() => {
    if (!long) return;
    const state: LongFind = { count: null, ranges: [], shownCurrent: 0 };
    find.current = state;
    const api = highlightApi();
    api?.registry.delete(MATCH_HIGHLIGHT);
    api?.registry.delete(CURRENT_HIGHLIGHT);
    if (!query || !html) {
      state.count = 0;
      settleCurrent(0);
      return;
    }
    const question = `${caseSensitive ? 'case' : 'any'}:${query}`;
    if (asked.current !== question && useAppStore.getState().searchMatches !== 0) {
      // Its current match stays: the new count keeps it, as a short document's marks do.
      useAppStore.getState().setSearchMatches(0);
    }
    asked.current = question;
    let cancelled = false;
    const pattern = variantSearchRegExp(query, caseSensitive);
    const run = async () => {
      // The key's own task only asks: its letter shows at once, and a key right after it costs nothing.
      await nextTask();
      if (cancelled) return;
      const counter = htmlMatchCounter(html, pattern);
      for (;;) {
        const end = performance.now() + SLICE_MS;
        if (counter.step(() => performance.now() >= end)) break;
        await nextTask();
        if (cancelled) return;
      }
      state.count = counter.count;
      settleCurrent(counter.count);
      const body = bodyRef.current;
      if (!body || counter.count === 0) return;
      const all = api ? new api.Highlight() : new Set<AbstractRange>();
      api?.registry.set(MATCH_HIGHLIGHT, all);
      const show = nearViewHighlighter(all, state.ranges);
      stopShowing = show.stop;
      // The notices the view puts in place of remote images are not the document's text: the
      // count, read from the HTML, never holds them.
      const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: (n) =>
          n.nodeType === Node.TEXT_NODE
            ? NodeFilter.FILTER_ACCEPT
            : (n as Element).classList.contains(BLOCKED_EMBED_CLASS)
              ? NodeFilter.FILTER_REJECT
              : NodeFilter.FILTER_SKIP,
      });
      let node = walker.nextNode() as Text | null;
      for (;;) {
        while (node) {
          const end = performance.now() + SLICE_MS;
          for (; node && performance.now() < end; node = walker.nextNode() as Text | null) {
            for (const m of node.data.matchAll(pattern)) {
              if (m[0].length > 0) state.ranges.push(matchRange(node, m.index, m.index + m[0].length));
            }
          }
          show.refresh();
          showCurrent(state, useAppStore.getState().currentMatch);
          if (!node) break;
          await nextTask();
          if (cancelled) return;
        }
        // The walk is at the page's end; a long document still going onto the page adds its
        // later parts below it, where the walk goes on (the walker stays on the last text).
        if (!stillGrowing(body)) return;
        await new Promise<void>((resolve) => {
          stopWaiting = new MutationObserver(() => resolve());
          stopWaiting.observe(body, { childList: true, subtree: true });
        });
        stopWaiting?.disconnect();
        stopWaiting = null;
        // A task of its own, not the end of the one that added the part.
        await nextTask();
        if (cancelled) return;
        node = walker.nextNode() as Text | null;
      }
    };
    let stopShowing = () => {};
    let stopWaiting: MutationObserver | null = null;
    void run();
    return () => {
      cancelled = true;
      stopWaiting?.disconnect();
      stopShowing();
      api?.registry.delete(MATCH_HIGHLIGHT);
      api?.registry.delete(CURRENT_HIGHLIGHT);
    };
  }, [html, query, caseSensitive, long, bodyRef]);

  useEffect(() => {
    if (!long) return;
    const state = find.current;
    if (state.count === null) return;
    // Finding the same query again leaves no match current: the first one becomes it.
    settleCurrent(state.count);
    if (current > 0) showCurrent(state, current);
  }, [current, long]);
}

/** Marks in edit mode too: the editor leaves the find bar's marks out of what it writes back. */
export function useSearchDisplayHtml(html: string, bodyRef: RefObject<HTMLElement | null>): string {
  const query = useAppStore((s) => s.searchQuery);
  const caseSensitive = useAppStore((s) => s.searchCaseSensitive);
  const current = useAppStore((s) => s.currentMatch);
  const long = html.length >= LONG_FIND_HTML;
  const marked = useMemo(
    () => (long ? { html, count: 0 } : markSearchMatches(html, query, caseSensitive, current)),
    [html, query, caseSensitive, current, long],
  );
  useLongFind(html, bodyRef, query, caseSensitive, current, long);

  // Also when only the current match went back to none (a find asked again for the same query):
  // the first match becomes current.
  useEffect(() => {
    if (!long) settleCurrent(marked.count);
  }, [marked.count, current, long]);

  useEffect(() => {
    if (long || current < 1) return;
    const frame = requestAnimationFrame(() => {
      const target = findInDocument(() => bodyRef.current?.querySelector(`mark[data-search="${current}"]`));
      target?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    });
    return () => cancelAnimationFrame(frame);
  }, [current, marked.html, bodyRef, long]);

  return marked.html;
}
