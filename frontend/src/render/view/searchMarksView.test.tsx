import { act, render } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from './DocumentView';
import { rememberPieces } from '../pipeline/renderedPieces';
import { nextTask } from '../../core/host/nextTask';
import { CURRENT_HIGHLIGHT, LONG_FIND_HTML, MATCH_HIGHLIGHT } from './searchMarksView';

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

test('a query matching fewer times than the current match makes the last match current', () => {
  const tabId = s().addTab('/n/a.md', 'x', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<p>wor word wore words</p>' });
  const { container } = render(<DocumentView />);
  act(() => s().setSearchQuery('wor'));
  act(() => s().setCurrentMatch(4));
  act(() => s().setSearchQuery('word'));
  expect(s().searchMatches).toBe(2);
  expect(s().currentMatch).toBe(2);
  expect(container.querySelector('mark[data-search="2"]')!.getAttribute('style')).toContain('#f97316');
});

// The page's highlight registry, which the test's document lacks.
function fakeHighlights() {
  const registry = new Map<string, Set<AbstractRange>>();
  // Ranges taken out of a highlight after they went in: each change repaints what it touches.
  const removed = { count: 0 };
  vi.stubGlobal('CSS', Object.assign(Object.create(globalThis.CSS ?? null) as object, { highlights: registry }));
  vi.stubGlobal(
    'Highlight',
    class extends Set<AbstractRange> {
      priority = 0;
      constructor(...ranges: AbstractRange[]) {
        super(ranges);
      }
      delete(range: AbstractRange) {
        removed.count++;
        return super.delete(range);
      }
      clear() {
        removed.count += this.size;
        super.clear();
      }
    },
  );
  return {
    registry,
    removed,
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
    // A style sheet added to the page restyles and lays out the whole long document again.
    const sheets = document.querySelectorAll('style, link[rel="stylesheet"]').length;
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
    const registered = highlights.registry.get(CURRENT_HIGHLIGHT);
    act(() => s().setCurrentMatch(3));
    expect(current().startContainer.textContent).toBe('and R&D three');
    // The registered highlight takes the new match: a change of the registry restyles the whole page.
    expect(highlights.registry.get(CURRENT_HIGHLIGHT)).toBe(registered);
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(body.querySelector('mark')).toBeNull();
    expect(body.innerHTML).toBe(before);
    expect(document.querySelectorAll('style, link[rel="stylesheet"]').length).toBe(sheets);
    act(() => s().setSearchQuery(''));
    expect(s().searchMatches).toBe(0);
    expect(s().currentMatch).toBe(0);
    expect(highlights.registry.has(MATCH_HIGHLIGHT)).toBe(false);
  } finally {
    highlights.restore();
  }
});

test("a long document's highlights leave out the notices shown in place of remote images", async () => {
  const highlights = fakeHighlights();
  try {
    const tabId = s().addTab('/n/long.md', 'x', 'long');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setCurrentMatch(0);
    s().updateActiveTab({
      renderedHTML: `<p>it comes first <img src="https://example.com/a.png" alt="a"></p><p>then comes two</p>${filler}`,
    });
    const { container } = render(<DocumentView />);
    expect(container.querySelector('.qn-blocked-embed')!.textContent).toContain('comes');
    act(() => s().setSearchQuery('comes'));
    await tasksUntil(() => s().searchMatches === 2 && highlights.registry.get(MATCH_HIGHLIGHT)?.size === 2);
    await act(() => nextTask());
    expect(highlights.registry.get(MATCH_HIGHLIGHT)?.size).toBe(2);
    act(() => s().setCurrentMatch(2));
    const current = [...highlights.registry.get(CURRENT_HIGHLIGHT)!][0];
    expect(current.startContainer.textContent).toBe('then comes two');
  } finally {
    act(() => s().setSearchQuery(''));
    highlights.restore();
  }
});

test('a new key in a long document cancels the work for the query before it', async () => {
  const highlights = fakeHighlights();
  // A clock that moves with each read: the first query's count takes more than one slice, however fast the machine.
  let now = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (now += 1));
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
    vi.restoreAllMocks();
    highlights.restore();
  }
});

test("a long document's count is cleared while another query or case is taken, not while its text changes", async () => {
  const highlights = fakeHighlights();
  try {
    const tabId = s().addTab('/n/long.md', 'x', 'long');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setSearchCaseSensitive(false);
    s().setCurrentMatch(0);
    s().updateActiveTab({ renderedHTML: longHtml });
    render(<DocumentView />);
    act(() => s().setSearchQuery('R&D'));
    await tasksUntil(() => s().searchMatches === 3);
    act(() => s().setCurrentMatch(2));
    act(() => s().setSearchCaseSensitive(true));
    // The old count is gone in the key's own task; the current match waits for the new one.
    expect(s().searchMatches).toBe(0);
    expect(s().currentMatch).toBe(2);
    await tasksUntil(() => s().searchMatches === 3 && highlights.registry.has(CURRENT_HIGHLIGHT));
    expect(s().currentMatch).toBe(2);
    act(() => s().updateActiveTab({ renderedHTML: `${longHtml}<p>R&amp;D four</p>` }));
    expect(s().searchMatches).toBe(3);
    await tasksUntil(() => s().searchMatches === 4);
    expect(s().currentMatch).toBe(2);
  } finally {
    s().setSearchCaseSensitive(false);
    highlights.restore();
  }
});

test('a long document still going onto the page has the matches of its later parts highlighted as they arrive', async () => {
  const highlights = fakeHighlights();
  // jsdom lays nothing out: each layout of a batch takes 10 ms of a held clock, so a batch holds two pieces.
  let now = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(() => ((now += 10), 0));
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  try {
    const pieces = Array.from(
      { length: 40 },
      (_v, i) => `<p>Needle ${i + 1} in part ${i + 1}. ${'lorem ipsum dolor sit amet '.repeat(200)}</p>`,
    );
    const html = pieces.join('');
    expect(html.length).toBeGreaterThan(LONG_FIND_HTML);
    rememberPieces(html, pieces);
    const tabId = s().addTab('/n/growing.md', 'x', 'growing');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setCurrentMatch(0);
    s().updateActiveTab({ renderedHTML: html });
    const { container } = render(<DocumentView />);
    const body = container.querySelector('.markdown-body')!;
    const onPage = body.querySelectorAll('p').length;
    expect(onPage).toBeLessThan(pieces.length);
    act(() => s().setSearchQuery('needle'));
    const shown = () => [...(highlights.registry.get(MATCH_HIGHLIGHT) ?? [])].map(textOf);
    // The count is the whole document's; the highlight holds what is on the page.
    await tasksUntil(() => s().searchMatches === 40 && shown().length === onPage);
    const current = () => [...highlights.registry.get(CURRENT_HIGHLIGHT)!][0].startContainer.textContent;
    expect(current()).toMatch(/^Needle 1 in part 1\./);
    // The 30th is not on the page yet: the first stays drawn as current until it is.
    act(() => s().setCurrentMatch(30));
    expect(current()).toMatch(/^Needle 1 in part 1\./);
    act(() => vi.runAllTimers());
    expect(body.querySelectorAll('p').length).toBe(pieces.length);
    await tasksUntil(() => shown().length === 40);
    expect(current()).toMatch(/^Needle 30 in part 30\./);
    expect(s().searchMatches).toBe(40);
    expect(s().currentMatch).toBe(30);
  } finally {
    vi.useRealTimers();
    vi.restoreAllMocks();
    highlights.restore();
  }
});

test('while a long find collects its matches, the highlight keeps those near the view as they are', async () => {
  const highlights = fakeHighlights();
  // Each paragraph 20 px below the one before it; a slice ends after a few reads of the clock.
  let now = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (now += 1));
  const top = (node: Node) => 20 * Number(/^Needle (\d+)/.exec(node.textContent ?? '')?.[1] ?? 0);
  Object.defineProperty(Range.prototype, 'getBoundingClientRect', {
    configurable: true,
    value(this: Range) {
      const y = top(this.startContainer);
      return { top: y, bottom: y + 16, left: 0, right: 10, width: 10, height: 16 } as DOMRect;
    },
  });
  try {
    const html = Array.from({ length: 300 }, (_v, i) => `<p>Needle ${i + 1}, ${'dolor sit amet '.repeat(50)}</p>`).join(
      '',
    );
    expect(html.length).toBeGreaterThan(LONG_FIND_HTML);
    const tabId = s().addTab('/n/needles.md', 'x', 'needles');
    s().setActiveTab(tabId);
    s().setSearchQuery('');
    s().setCurrentMatch(0);
    s().updateActiveTab({ renderedHTML: html });
    render(<DocumentView />);
    act(() => s().setSearchQuery('needle'));
    // The view's matches and 200 more below them.
    const near = Math.floor(window.innerHeight / 20) + 200;
    const shown = () => highlights.registry.get(MATCH_HIGHLIGHT)?.size ?? 0;
    await tasksUntil(() => s().searchMatches === 300 && shown() >= near);
    // Some more slices of the collection: none takes a range out of the highlight to put it back.
    for (let turn = 0; turn < 50; turn++) await act(() => nextTask());
    expect(shown()).toBe(near);
    expect(highlights.removed.count).toBe(0);
  } finally {
    delete (Range.prototype as { getBoundingClientRect?: unknown }).getBoundingClientRect;
    vi.restoreAllMocks();
    highlights.restore();
  }
});
