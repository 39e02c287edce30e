// The arithmetic of the book reader: pages of a laid-out chapter, the page to
// show after a layout, and the page number within the whole book.

import type { BookChapters } from '../../core/frontmatter/books';

export const COLUMN_GAP = 96;
const FIRST_CHARS_PER_PAGE = 1400;
const MEASURED_CHAPTER_CHARS = 2000;

export function pageCountOf(scrollWidth: number, width: number): number {
  return Math.max(1, Math.round((scrollWidth + COLUMN_GAP) / (width + COLUMN_GAP)));
}

export function fractionOf(page: number, count: number): number {
  return count > 1 ? page / (count - 1) : 0;
}

export interface LayoutState {
  chapter: number;
  pages: number;
  page: number;
  restore: { c: number; r: number } | null;
  lastPageOf: number | null;
  /** The chapter and page count of the previous layout. */
  last: { chapter: number; pages: number } | null;
}

/** The page a new layout shows, and which pending request it used up. */
export function pageAfterLayout(state: LayoutState): { page: number; usedRestore: boolean; usedLastPage: boolean } {
  const { chapter, pages, page, restore, lastPageOf, last } = state;
  if (restore && restore.c === chapter) {
    return { page: Math.round(restore.r * (pages - 1)), usedRestore: true, usedLastPage: false };
  }
  if (lastPageOf === chapter) return { page: pages - 1, usedRestore: false, usedLastPage: true };
  if (last && last.chapter === chapter && last.pages !== pages) {
    return { page: Math.round(fractionOf(page, last.pages) * (pages - 1)), usedRestore: false, usedLastPage: false };
  }
  return { page: Math.min(page, pages - 1), usedRestore: false, usedLastPage: false };
}

// One estimate for the page's lifetime, carried from book to book.
let charsPerPage = FIRST_CHARS_PER_PAGE;

export function resetPageEstimate(): void {
  charsPerPage = FIRST_CHARS_PER_PAGE;
}

export interface PageIndicator {
  number: number;
  total: number;
  percent: number;
}

export function bookPageIndicator(
  book: BookChapters,
  chapterIndex: number,
  page: number,
  pages: number,
): PageIndicator {
  const current = Math.min(Math.max(0, chapterIndex), book.chapters.length - 1);
  const chars = book.chapters[current].chars;
  if (chars > MEASURED_CHAPTER_CHARS && pages >= 1) charsPerPage = chars / pages;
  const counts = book.chapters.map((c, i) => (i === current ? pages : Math.max(1, Math.round(c.chars / charsPerPage))));
  const number = counts.slice(0, current).reduce((a, b) => a + b, 0) + page + 1;
  const total = counts.reduce((a, b) => a + b, 0);
  return { number, total, percent: Math.min(100, Math.round((number / Math.max(1, total)) * 100)) };
}

export interface ShownIndicator {
  tabId: string | null;
  chapter: number;
  page: number;
  pages: number;
  indicator: PageIndicator;
}

/**
 * The page line to show. It counts only from a layout of the chapter the reader is on, so the line never
 * shows a total built on another chapter's page count (or on none yet); until that layout comes the line
 * shown before stays, when it was for the same tab. Gives `shown` itself when nothing changed.
 */
export function settledIndicator(
  shown: ShownIndicator | null,
  book: BookChapters | null,
  at: { tabId: string | null; chapter: number; page: number },
  measured: { tabId: string | null; chapter: number; pages: number } | null,
): ShownIndicator | null {
  if (!book || book.chapters.length === 0) return null;
  const chapter = Math.min(Math.max(0, at.chapter), book.chapters.length - 1);
  if (!measured || measured.tabId !== at.tabId || measured.chapter !== chapter) {
    return shown?.tabId === at.tabId ? shown : null;
  }
  const page = Math.min(at.page, measured.pages - 1);
  if (
    shown &&
    shown.tabId === at.tabId &&
    shown.chapter === chapter &&
    shown.page === page &&
    shown.pages === measured.pages
  ) {
    return shown;
  }
  return {
    tabId: at.tabId,
    chapter,
    page,
    pages: measured.pages,
    indicator: bookPageIndicator(book, chapter, page, measured.pages),
  };
}
