import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from '../../render/view/DocumentView';
import { installBook } from './index';
import { bookPageIndicator, resetPageEstimate } from './bookPages';
import { splitBookChapters } from '../../core/frontmatter/books';

const s = () => useAppStore.getState();
const shortBook = '---\nlayout: book\n---\n# One\n\na\n\n# Two\n\nb\n\n# Three\n\nc\n';

// jsdom lays nothing out: the body is given a page width and a column run of `pagesWide` pages.
const PAGE_WIDTH = 600;
let pagesWide = 1;
let holdChapters = false;
let unsubscribe = () => {};
beforeEach(() => {
  localStorage.clear();
  pagesWide = 1;
  holdChapters = false;
  resetPageEstimate();
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(PAGE_WIDTH);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockImplementation(
    () => pagesWide * PAGE_WIDTH + (pagesWide - 1) * 96,
  );
});
afterEach(() => {
  unsubscribe();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function openBook(chapter: number, text = shortBook) {
  installBook();
  const id = s().addTab('/books/b.md', text, 'b');
  s().setActiveTab(id);
  const write = (index: number) =>
    s().updateActiveTab({ renderedHTML: `<div data-book-chapter="${index}" style="display:none"></div><p>x</p>` });
  s().updateActiveTab({
    documentLayout: 'book',
    headings: [0, 1, 2].map((i) => ({ id: `book-chapter-${i}`, text: `C${i}`, level: 1 })),
  });
  write(chapter);
  s().setBookChapter(id, chapter);
  // As the renderer does, though at once, or after `holdChapters` asks to wait: the chapter asked for is written.
  unsubscribe = useAppStore.subscribe((now, before) => {
    if (now.docBookChapter !== before.docBookChapter && !holdChapters) write(now.docBookChapter);
  });
  // The chapter is laid out once it is written, on the next frame and a little later.
  vi.useFakeTimers();
  const view = render(<DocumentView />);
  act(() => void vi.advanceTimersByTime(500));
  return view;
}

test('keys turn across chapters and stop at the ends; typing in a field turns nothing', () => {
  const view = openBook(2);
  act(() => void fireEvent.keyDown(window, { key: 'ArrowRight' }));
  expect(s().docBookChapter).toBe(2);
  act(() => void fireEvent.keyDown(window, { key: 'ArrowLeft' }));
  expect(s().docBookChapter).toBe(1);
  act(() => void fireEvent.keyDown(window, { key: 'ArrowLeft', altKey: true }));
  act(() => void fireEvent.keyDown(window, { key: 'ArrowRight', metaKey: true }));
  expect(s().docBookChapter).toBe(1);
  const field = document.createElement('input');
  document.body.append(field);
  act(() => void fireEvent.keyDown(field, { key: 'ArrowRight' }));
  expect(s().docBookChapter).toBe(1);
  act(() => void fireEvent.keyDown(window, { key: 'ArrowLeft', ctrlKey: true }));
  expect(s().docBookChapter).toBe(0);
  act(() => void fireEvent.keyDown(window, { key: 'ArrowLeft', ctrlKey: true }));
  expect(s().docBookChapter).toBe(0);
  act(() => void vi.advanceTimersByTime(500)); // the chapter's layout, which the page line waits for
  expect(view.container.querySelector('[data-book-indicator]')?.textContent).toMatch(/^Page 1 of \d+ · \d+%$/);
  field.remove();
});

test('the margin strips turn pages and no indicator shows in edit mode', () => {
  const view = openBook(0);
  act(() => void fireEvent.click(view.container.querySelector('[data-book-turn="forward"]')!));
  expect(s().docBookChapter).toBe(1);
  act(() => s().setDocEditMode(s().activeTabId!, true));
  expect(view.container.querySelector('[data-book-indicator]')).toBeNull();
});

test('the page line counts only from a laid-out chapter and holds its last line while the next is laid out', () => {
  const long = (n: string) => `# ${n}\n\n${'Words of a long chapter. '.repeat(120)}\n\n`;
  const text = `---\nlayout: book\n---\n${long('One')}${long('Two')}${long('Three')}`;
  pagesWide = 4;
  const view = openBook(0, text);
  const line = () => view.container.querySelector('[data-book-indicator]')?.textContent;
  const book = splitBookChapters(text);
  const expected = (page: number) => {
    const { number, total, percent } = bookPageIndicator(book, 0, page, 4);
    return `Page ${number} of ${total} · ${percent}%`;
  };
  expect(line()).toBe(expected(0));
  act(() => void fireEvent.keyDown(window, { key: 'ArrowRight' }));
  expect(line()).toBe(expected(1));
  // The next chapter is asked for but not written yet: the line stays as it was.
  holdChapters = true;
  act(() => void fireEvent.keyDown(window, { key: 'ArrowRight', ctrlKey: true }));
  expect(s().docBookChapter).toBe(1);
  expect(line()).toBe(expected(1));
});
