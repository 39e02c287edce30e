import { act, render } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from './DocumentView';
import { CURRENT_HIGHLIGHT, LONG_FIND_HTML, MATCH_HIGHLIGHT, nextTask } from './searchMarksView';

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

// The page's highlight registry, which the test's document lacks.
function fakeHighlights() {
  const registry = new Map<string, Set<AbstractRange>>();
  vi.stubGlobal('CSS', Object.assign(Object.create(globalThis.CSS ?? null) as object, { highlights: registry }));
  vi.stubGlobal(
    'Highlight',
    class extends Set<AbstractRange> {
      priority = 0;
      constructor(...ranges: AbstractRange[]) {
        super(ranges);
      }
    },
  );
  return {
    registry,
    restore() {
      vi.unstubAllGlobals();
    },
  };
}

// A document long enough to be found over in slices: the matches in its first part.
const filler = '<p>lorem ipsum dolor sit amet</p>'.repeat(Math.ceil(LONG_FIND_HTML / 30));
const longHtml = `<p>R&amp;D one, <em>R&amp;D</em> two</p><p>and R&amp;D three</p>${filler}`;

const textOf = (r: AbstractRange) => r.startContainer.textContent!.slice(r.startOffset, r.endOffset);

async function tasksUntil(done: () => boolean): Promise<void> {
  // Bounded by turns, not by time: the work ends after a few hundred slices at most.
  for (let turn = 0; turn < 5000 && !done(); turn++) await act(() => nextTask());
  expect(done()).toBe(true);
}

test('a long document is counted and highlighted over its text in slices, the HTML left as it is', async () => {
  const highlights = fakeHighlights();
  try {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const tabId = s().addTab('/n/long.md', 'x', 'long');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setCurrentMatch(0);
    s().updateActiveTab({ renderedHTML: longHtml });
    const { container } = render(<DocumentView />);
    const body = container.querySelector('.markdown-body')!;
    const before = body.innerHTML;
    act(() => s().setSearchQuery('r&d'));
    // Nothing is counted in the key's own task.
    expect(s().searchMatches).toBe(0);
    await tasksUntil(() => s().searchMatches === 3 && highlights.registry.get(MATCH_HIGHLIGHT)?.size === 3);
    expect(s().currentMatch).toBe(1);
    const current = () => [...highlights.registry.get(CURRENT_HIGHLIGHT)!][0];
    expect(textOf(current())).toBe('R&D');
    // The current match is drawn over the others, whatever order they were registered in.
    const priority = (name: string) => (highlights.registry.get(name) as unknown as { priority: number }).priority;
    expect(priority(CURRENT_HIGHLIGHT)).toBeGreaterThan(priority(MATCH_HIGHLIGHT));
    expect(current().startContainer.textContent).toBe('R&D one, ');
    act(() => s().setCurrentMatch(3));
    expect(current().startContainer.textContent).toBe('and R&D three');
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(body.querySelector('mark')).toBeNull();
    expect(body.innerHTML).toBe(before);
    act(() => s().setSearchQuery(''));
    expect(s().searchMatches).toBe(0);
    expect(s().currentMatch).toBe(0);
    expect(highlights.registry.has(MATCH_HIGHLIGHT)).toBe(false);
  } finally {
    highlights.restore();
  }
});

test('a new key in a long document cancels the work for the query before it', async () => {
  const highlights = fakeHighlights();
  try {
    const tabId = s().addTab('/n/long.md', 'x', 'long');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setCurrentMatch(0);
    s().updateActiveTab({ renderedHTML: longHtml });
    render(<DocumentView />);
    const counts: number[] = [];
    const unsubscribe = useAppStore.subscribe((state, prev) => {
      if (state.searchMatches !== prev.searchMatches) counts.push(state.searchMatches);
    });
    act(() => s().setSearchQuery('o'));
    await act(() => nextTask());
    act(() => s().setSearchQuery('on'));
    await tasksUntil(() => s().searchMatches === 1 && highlights.registry.get(MATCH_HIGHLIGHT)?.size === 1);
    // Some more turns: the count for "o" never arrives.
    for (let turn = 0; turn < 50; turn++) await act(() => nextTask());
    unsubscribe();
    expect(counts).toEqual([1]);
    expect([...highlights.registry.get(MATCH_HIGHLIGHT)!].map(textOf)).toEqual(['on']);
  } finally {
    highlights.restore();
  }
});
