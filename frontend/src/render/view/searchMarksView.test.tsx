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

test('no marks are made in edit mode', () => {
  const tabId = s().addTab('/n/a.md', 'x', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<p>word</p>' });
  s().setDocEditMode(tabId, true);
  s().setSearchQuery('word');
  const { container } = render(<DocumentView />);
  expect(container.querySelectorAll('mark')).toHaveLength(0);
  expect(s().searchMatches).toBe(0);
});
