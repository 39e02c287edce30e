import { act, fireEvent, render } from '@testing-library/react';
import { expect, test } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from '../../render/view/DocumentView';
import { installBook } from './index';

const s = () => useAppStore.getState();
const text = '---\nlayout: book\n---\n# One\n\na\n\n# Two\n\nb\n\n# Three\n\nc\n';

function openBook(chapter: number) {
  installBook();
  const id = s().addTab('/books/b.md', text, 'b');
  s().setActiveTab(id);
  s().updateActiveTab({
    documentLayout: 'book',
    renderedHTML: `<div data-book-chapter="${chapter}" style="display:none"></div><p>x</p>`,
    headings: [0, 1, 2].map((i) => ({ id: `book-chapter-${i}`, text: `C${i}`, level: 1 })),
  });
  s().setBookChapter(id, chapter);
  return render(<DocumentView />);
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
