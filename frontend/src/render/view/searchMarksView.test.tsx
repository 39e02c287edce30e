import { act, render } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from './DocumentView';

const s = () => useAppStore.getState();

test('the view marks matches, keeps the count and moves the current mark', async () => {
  const scrolled = vi.fn();
  Element.prototype.scrollIntoView = scrolled;
  const tabId = s().addTab('/n/a.md', 'x', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<p>龍 and 龙, <em>龍</em></p>' });
  const { container } = render(<DocumentView />);
  act(() => s().setSearchQuery('龙'));
  const marks = () => [...container.querySelectorAll('mark[data-search]')] as HTMLElement[];
  expect(marks()).toHaveLength(3);
  expect(s().searchMatches).toBe(3);
  expect(s().currentMatch).toBe(1);
  expect(marks()[0].style.backgroundColor).toBe('#f97316');
  act(() => s().setCurrentMatch(2));
  expect(marks()[0].style.backgroundColor).toBe('#fbbf24');
  expect(marks()[1].style.backgroundColor).toBe('#f97316');
  await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
  expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
  act(() => s().setSearchQuery('nothing'));
  expect(marks()).toHaveLength(0);
  expect(s().currentMatch).toBe(0);
  act(() => s().setSearchQuery(''));
  expect(container.querySelector('.markdown-body')!.innerHTML).toBe('<p>龍 and 龙, <em>龍</em></p>');
});

test('edit mode marks matches too', () => {
  const tabId = s().addTab('/n/a.md', 'x', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<p data-editable="1">a word and <mark>word</mark></p>' });
  s().setDocEditMode(tabId, true);
  s().setSearchQuery('word');
  const { container } = render(<DocumentView />);
  const marks = container.querySelectorAll('mark[data-search]');
  expect(marks).toHaveLength(2);
  expect(s().searchMatches).toBe(2);
  expect(s().currentMatch).toBe(1);
});

test('finding the query the bar already holds makes the first match current', () => {
  const tabId = s().addTab('/n/a.md', 'x', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<p>one word, two words</p>' });
  render(<DocumentView />);
  act(() => s().setSearchQuery('word'));
  act(() => s().setCurrentMatch(2));
  // What "kova.core.find" with that query does.
  act(() => {
    s().setSearchQuery('word');
    s().setCurrentMatch(0);
  });
  expect(s().searchMatches).toBe(2);
  expect(s().currentMatch).toBe(1);
});
