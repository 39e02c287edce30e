// The book reader inside the document view: the chapter laid out in columns
// one page wide and shown a page at a time, turned by keys, wheel, margin
// clicks, swipes and taps; the place is remembered per book and a page line
// counts pages through the whole book.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { useMobileUiStore } from '../../core/store/mobileUiStore';
import { splitBookChapters } from '../../core/frontmatter/books';
import { getBookPosition, saveBookPosition } from './bookPositions';
import {
  COLUMN_GAP,
  fractionOf,
  pageAfterLayout,
  pageCountOf,
  settledIndicator,
  type ShownIndicator,
} from './bookPages';

const WHEEL_THRESHOLD = 12;
const WHEEL_PAUSE_MS = 150;
const SWIPE_PX = 24;
const EDGE_PX = 28;
const TAP_MS = 600;
const SLIDE = 'transform 120ms ease-out';
const SAVE_DELAY_MS = 500;
const LATE_LAYOUT_MS = 400;
const CAP_CLASS = 'qn-book-cap';
const NO_TOUCH_TURN = '.qn-interact, a, button, input, textarea, select, [contenteditable="true"]';

export interface BookReaderProps {
  bodyRef: RefObject<HTMLElement | null>;
  wrapperRef: RefObject<HTMLElement | null>;
  containerRef: RefObject<HTMLElement | null>;
  html: string;
  /** Off in edit mode: the book is then a normal document. */
  reading: boolean;
}

const s = () => useAppStore.getState();

// The view confines a document with layout and paint containment; paint containment
// would clip every column past the first, so a book keeps layout containment only and
// the wrapper around the body, which hides its overflow, does the clipping.
const CONFINED = 'layout paint';
const CONFINED_BOOK = 'layout';

function clearBookStyles(body: HTMLElement): void {
  for (const name of ['column-width', 'column-gap', 'column-fill', 'height', 'transform', 'transition', 'padding']) {
    body.style.removeProperty(name);
  }
  body.style.setProperty('contain', CONFINED, 'important');
}

/** Blocks larger than a page scroll inside a box of one page. */
function capOversizeBlocks(body: HTMLElement, width: number, height: number): void {
  for (const child of [...body.children] as HTMLElement[]) {
    if (child.classList.contains(CAP_CLASS)) {
      const inner = child.firstElementChild as HTMLElement | null;
      if (inner && inner.getBoundingClientRect().height <= height) child.replaceWith(inner);
      else child.style.maxHeight = `${height}px`;
      continue;
    }
    const box = child.getBoundingClientRect();
    if (box.width > width + 1 || box.height > height) {
      const cap = child.ownerDocument.createElement('div');
      cap.className = CAP_CLASS;
      cap.style.maxHeight = `${height}px`;
      cap.style.overflowY = 'auto';
      cap.style.touchAction = 'pan-y';
      child.replaceWith(cap);
      cap.append(child);
    }
  }
}

function editableTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.closest !== 'function') return false;
  return el.isContentEditable || Boolean(el.closest('input, textarea, select, [contenteditable="true"]'));
}

export function BookReader({ bodyRef, wrapperRef, containerRef, html, reading }: BookReaderProps) {
  const tabId = useAppStore((st) => st.activeTabId);
  const chapter = useAppStore((st) => st.docBookChapter);
  const chapters = useAppStore((st) => st.headings.length);
  const fontSize = useAppStore((st) => st.fontSize);
  const currentFile = useAppStore((st) => st.currentFile);
  const text = useAppStore((st) => st.rawMarkdown);
  const [page, setPage] = useState(0);
  const [pages, setPages] = useState(1);
  // What the last layout measured: the page line counts from it alone, never from a chapter not laid out yet.
  const [measured, setMeasured] = useState<{ tabId: string | null; chapter: number; pages: number } | null>(null);
  const [shownIndicator, setShownIndicator] = useState<ShownIndicator | null>(null);
  const pageRef = useRef(0);
  const pagesRef = useRef(1);
  const restore = useRef<{ c: number; r: number } | null>(null);
  const lastPageOf = useRef<number | null>(null);
  const last = useRef<{ chapter: number; pages: number } | null>(null);
  const restoredFor = useRef<string | null>(null);
  const editChapter = useRef<number | null>(null);
  pageRef.current = page;
  pagesRef.current = pages;

  const placeBody = useCallback(
    (at: number, slide: boolean) => {
      const body = bodyRef.current;
      if (!body) return;
      body.style.transition = slide ? SLIDE : 'none';
      body.style.transform = `translateX(${-at * (body.clientWidth + COLUMN_GAP)}px)`;
    },
    [bodyRef],
  );

  const layout = useCallback(() => {
    const body = bodyRef.current;
    // Only a written chapter is laid out: a pending restore must wait for its pages.
    if (!body || !reading || !body.querySelector('[data-book-chapter]')) return;
    body.style.padding = '0';
    body.style.setProperty('contain', CONFINED_BOOK, 'important');
    const width = body.clientWidth;
    if (width === 0) return;
    body.style.height = '100%';
    body.style.columnWidth = `${width}px`;
    body.style.columnGap = `${COLUMN_GAP}px`;
    body.style.columnFill = 'auto';
    const height = body.clientHeight;
    if (height) capOversizeBlocks(body, width, height);
    const count = pageCountOf(body.scrollWidth, width);
    const shown = Number(body.querySelector('[data-book-chapter]')!.getAttribute('data-book-chapter'));
    const next = pageAfterLayout({
      chapter: shown,
      pages: count,
      page: pageRef.current,
      restore: restore.current,
      lastPageOf: lastPageOf.current,
      last: last.current,
    });
    if (next.usedRestore) restore.current = null;
    if (next.usedLastPage) lastPageOf.current = null;
    last.current = { chapter: shown, pages: count };
    pageRef.current = next.page;
    pagesRef.current = count;
    setPage(next.page);
    setPages(count);
    setMeasured({ tabId: s().activeTabId, chapter: shown, pages: count });
    placeBody(next.page, false);
    requestAnimationFrame(() => {
      if (bodyRef.current) bodyRef.current.style.transition = SLIDE;
    });
  }, [bodyRef, reading, placeBody]);

  // Lay out at once, on the next frame and a little later (fonts, images), on every trigger.
  useEffect(() => {
    if (!reading) return;
    layout();
    const frame = requestAnimationFrame(layout);
    const late = setTimeout(layout, LATE_LAYOUT_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(late);
    };
  }, [reading, html, fontSize, layout]);

  useEffect(() => {
    const body = bodyRef.current;
    const wrapper = wrapperRef.current;
    if (!reading || !body || !wrapper) return;
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => layout());
    observer?.observe(wrapper);
    const onLoad = (event: Event) => {
      if ((event.target as Element | null)?.tagName === 'IMG') layout();
    };
    body.addEventListener('load', onLoad, true);
    return () => {
      observer?.disconnect();
      body.removeEventListener('load', onLoad, true);
      clearBookStyles(body);
    };
  }, [reading, bodyRef, wrapperRef, layout]);

  useEffect(() => {
    if (reading) placeBody(page, true);
  }, [reading, page, pages, placeBody]);

  // A new chapter opens at its first page unless a restore or a last-page request is waiting for it.
  useEffect(() => {
    if (!restore.current && lastPageOf.current === null) {
      pageRef.current = 0;
      setPage(0);
    }
  }, [chapter]);

  // The remembered place, once per activation of a book tab.
  useEffect(() => {
    if (!reading || !tabId || restoredFor.current === tabId) return;
    restoredFor.current = tabId;
    const saved = currentFile ? getBookPosition(currentFile) : null;
    if (!saved) return;
    restore.current = { c: Math.min(saved.c, Math.max(0, chapters - 1)), r: saved.r };
    if (restore.current.c !== s().docBookChapter) s().setBookChapter(tabId, restore.current.c);
  }, [reading, tabId, currentFile, chapters]);

  useEffect(() => {
    if (!reading) restoredFor.current = null;
  }, [reading]);

  useEffect(() => {
    if (!reading || !currentFile) return;
    const timer = setTimeout(
      () => saveBookPosition(currentFile, s().docBookChapter, fractionOf(page, pages)),
      SAVE_DELAY_MS,
    );
    return () => clearTimeout(timer);
  }, [reading, currentFile, page, pages]);

  const turn = useCallback((forward: boolean) => {
    const id = s().activeTabId;
    const current = s().docBookChapter;
    const count = s().headings.length;
    if (!id) return;
    if (forward) {
      if (pageRef.current < pagesRef.current - 1) setPage(pageRef.current + 1);
      else if (current < count - 1) s().setBookChapter(id, current + 1);
    } else if (pageRef.current > 0) setPage(pageRef.current - 1);
    else if (current > 0) {
      lastPageOf.current = current - 1;
      s().setBookChapter(id, current - 1);
    }
  }, []);

  const jumpChapter = useCallback((delta: number) => {
    const id = s().activeTabId;
    const target = s().docBookChapter + delta;
    if (!id || target < 0 || target >= s().headings.length) return;
    s().setBookChapter(id, target);
  }, []);

  useEffect(() => {
    if (!reading) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.altKey || event.metaKey || editableTarget(event.target)) return;
      let act: (() => void) | null = null;
      if (event.ctrlKey) {
        if (event.key === 'ArrowRight') act = () => jumpChapter(1);
        else if (event.key === 'ArrowLeft') act = () => jumpChapter(-1);
      } else if (event.key === 'ArrowRight' || event.key === 'PageDown') act = () => turn(true);
      else if (event.key === 'ArrowLeft' || event.key === 'PageUp') act = () => turn(false);
      if (!act) return;
      event.preventDefault();
      act();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [reading, turn, jumpChapter]);

  useEffect(() => {
    const container = containerRef.current;
    if (!reading || !container) return;
    let lastWheel = 0;
    const onWheel = (event: WheelEvent) => {
      if ((event.target as Element | null)?.closest?.(`.${CAP_CLASS}`)) return;
      const amount = Math.abs(event.deltaY) >= Math.abs(event.deltaX) ? event.deltaY : event.deltaX;
      if (Math.abs(amount) < WHEEL_THRESHOLD) return;
      const now = performance.now();
      if (now - lastWheel < WHEEL_PAUSE_MS) return;
      lastWheel = now;
      turn(amount > 0);
    };
    let start: { x: number; y: number; time: number; target: EventTarget | null } | null = null;
    const onDown = (event: PointerEvent) => {
      start =
        event.pointerType === 'touch' && event.isPrimary
          ? { x: event.clientX, y: event.clientY, time: performance.now(), target: event.target }
          : null;
    };
    const onCancel = () => {
      start = null;
    };
    const onUp = (event: PointerEvent) => {
      const began = start;
      start = null;
      if (!began || event.pointerType !== 'touch' || !event.isPrimary) return;
      const target = event.target as Element | null;
      if ((began.target as Element | null)?.closest?.(NO_TOUCH_TURN) || target?.closest?.(NO_TOUCH_TURN)) return;
      const viewport = window.innerWidth;
      if (began.x < EDGE_PX || began.x > viewport - EDGE_PX) return;
      const dx = event.clientX - began.x;
      const dy = event.clientY - began.y;
      const chrome = useMobileUiStore.getState();
      if (Math.abs(dx) >= SWIPE_PX && Math.abs(dx) > Math.abs(dy)) {
        chrome.setBookChrome(false);
        turn(dx < 0);
      } else if (Math.abs(dy) >= SWIPE_PX && Math.abs(dy) > Math.abs(dx)) {
        if (target?.closest?.(`.${CAP_CLASS}`)) return;
        chrome.setBookChrome(false);
        turn(dy < 0);
      } else if (Math.hypot(dx, dy) < SWIPE_PX && performance.now() - began.time < TAP_MS) {
        if (event.clientX < viewport * 0.28) {
          chrome.setBookChrome(false);
          turn(false);
        } else if (event.clientX > viewport * 0.72) {
          chrome.setBookChrome(false);
          turn(true);
        } else if (!chrome.bookChrome) chrome.setBookChrome(true);
      }
    };
    container.addEventListener('wheel', onWheel, { passive: true });
    container.addEventListener('pointerdown', onDown);
    container.addEventListener('pointercancel', onCancel);
    container.addEventListener('pointerup', onUp);
    return () => {
      container.removeEventListener('wheel', onWheel);
      container.removeEventListener('pointerdown', onDown);
      container.removeEventListener('pointercancel', onCancel);
      container.removeEventListener('pointerup', onUp);
    };
  }, [reading, containerRef, turn]);

  // Entering edit mode keeps the chapter being read and scrolls the whole document to it.
  useEffect(() => {
    if (!reading) editChapter.current ??= s().docBookChapter;
    else editChapter.current = null;
  }, [reading]);

  useEffect(() => {
    const body = bodyRef.current;
    const remembered = editChapter.current;
    if (reading || !body || remembered === null || body.querySelector('[data-book-chapter]')) return;
    const book = splitBookChapters(s().rawMarkdown);
    if (book.chapterLevel === 0 || !book.chapters[remembered]?.title) return;
    const index = remembered - (book.chapters[0].title ? 0 : 1);
    body.querySelectorAll(`h${book.chapterLevel}`)[index]?.scrollIntoView({ block: 'start' });
  }, [reading, html, bodyRef]);

  const book = useMemo(() => (reading && text ? splitBookChapters(text) : null), [reading, text]);
  const next = settledIndicator(shownIndicator, book, { tabId, chapter, page }, measured);
  // Held in state, so that a chapter being laid out keeps showing the last settled line.
  if (next !== shownIndicator) setShownIndicator(next);
  if (!reading) return null;
  const indicator = next?.indicator ?? null;
  const strip = 'absolute top-0 bottom-0 cursor-pointer';
  const stripWidth = 'max(6%, calc((100% - 46rem) / 2))';
  return (
    <>
      <div
        className={`${strip} left-0`}
        style={{ width: stripWidth }}
        data-book-turn="back"
        onClick={() => turn(false)}
      />
      <div
        className={`${strip} right-0`}
        style={{ width: stripWidth }}
        data-book-turn="forward"
        onClick={() => turn(true)}
      />
      {indicator ? (
        <div
          className="absolute bottom-2 left-1/2 -translate-x-1/2 text-[11px] opacity-50 select-none pointer-events-none whitespace-nowrap"
          data-book-indicator=""
        >
          {`Page ${indicator.number} of ${indicator.total} · ${indicator.percent}%`}
        </div>
      ) : null}
    </>
  );
}
