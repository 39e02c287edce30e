import { beforeEach, describe, expect, test } from 'vitest';
import { splitBookChapters } from '../../core/frontmatter/books';
import { BOOK_POSITIONS_KEY, getBookPosition, readBookPositions, saveBookPosition } from './bookPositions';
import { bookPageIndicator, pageAfterLayout, pageCountOf, resetPageEstimate } from './bookPages';

class MemoryStorage {
  items = new Map<string, string>();
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, v);
  removeItem = (k: string) => void this.items.delete(k);
}

describe('remembered positions', () => {
  beforeEach(() => {
    (globalThis as { localStorage?: unknown }).localStorage = new MemoryStorage();
  });

  test('are saved with the fraction clamped and read back', () => {
    saveBookPosition('/b/a.md', 3, 1.7, 1000);
    expect(getBookPosition('/b/a.md')).toEqual({ c: 3, r: 1, t: 1000 });
    expect(getBookPosition('/b/other.md')).toBeNull();
  });

  test('the 201st book pushes out the least recently saved', () => {
    for (let i = 0; i < 200; i++) saveBookPosition(`/b/${i}.md`, 0, 0, 1000 + i);
    saveBookPosition('/b/0.md', 1, 0.5, 5000);
    saveBookPosition('/b/new.md', 0, 0, 6000);
    const all = readBookPositions();
    expect(Object.keys(all)).toHaveLength(200);
    expect(all['/b/1.md']).toBeUndefined();
    expect(all['/b/0.md']).toEqual({ c: 1, r: 0.5, t: 5000 });
  });

  test('unreadable or missing storage counts as empty and never throws', () => {
    localStorage.setItem(BOOK_POSITIONS_KEY, '{not json');
    expect(readBookPositions()).toEqual({});
    (globalThis as { localStorage?: unknown }).localStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => saveBookPosition('/b/a.md', 0, 0)).not.toThrow();
  });
});

describe('pages', () => {
  test('are counted from the columns laid out', () => {
    expect(pageCountOf(600, 600)).toBe(1);
    expect(pageCountOf(600 * 3 + 96 * 2, 600)).toBe(3);
    expect(pageCountOf(0, 600)).toBe(1);
  });

  const base = { chapter: 2, pages: 9, page: 0, restore: null, lastPageOf: null, last: null };
  test.each([
    ['a restore for the chapter', { ...base, restore: { c: 2, r: 0.5 } }, 4],
    ['a last-page request', { ...base, lastPageOf: 2 }, 8],
    ['a resize on page 5 of 9 to 5 pages', { ...base, pages: 5, page: 4, last: { chapter: 2, pages: 9 } }, 2],
    ['the current page, kept within the pages', { ...base, pages: 3, page: 7, last: { chapter: 1, pages: 9 } }, 2],
    ['a restore for another chapter waits', { ...base, page: 1, restore: { c: 3, r: 1 } }, 1],
  ])('%s', (_name, state, expected) => {
    expect(pageAfterLayout(state).page).toBe(expected);
  });

  test('the indicator counts other chapters by the estimate, the current by its pages', () => {
    resetPageEstimate();
    const chapter = (title: string, size: number) => `# ${title}\n\n${'word '.repeat(size / 5)}\n\n`;
    const book = splitBookChapters(chapter('One', 1400) + chapter('Two', 500) + chapter('Three', 4200));
    expect(bookPageIndicator(book, 1, 0, 1)).toEqual({ number: 2, total: 5, percent: 40 });
    // A chapter of more than 2000 characters measures the estimate: 4200 chars on 2 pages.
    const last = bookPageIndicator(book, 2, 1, 2);
    expect(last.number).toBe(last.total);
    expect(last.percent).toBe(100);
  });
});
