import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { confirmModalController } from '../core/host/confirm';
import { registerTabKind } from '../core/registries/tabKinds';
import { createTab, useAppStore } from '../core/store/appStore';
import { edgeScrollDirection, LIST_EDGE_PX, TabStrip } from './TabStrip';

const iconOf = (id: string) => document.querySelector(`[data-tab-id="${id}"] [data-tab-icon]`);
const tabRow = (id: string) => within(document.querySelector<HTMLElement>(`[data-tab-id="${id}"]`)!);

describe('TabStrip draws each tab through its kind', () => {
  it('takes icon, title and the unsaved mark from the kind', () => {
    const store = useAppStore.getState();
    const docId = store.addTab('/notes/plan.md', '# Plan');
    store.setDocDirty(docId, true);
    const webId = store.addWebTab('Site', '/notes/site.html');
    useAppStore.setState((s) => ({
      tabs: [...s.tabs, createTab('untitled-1', 'doc', { rawMarkdown: '# Groceries' })],
    }));

    render(<TabStrip />);

    expect(tabRow(docId).getByLabelText('Unsaved changes')).toBeTruthy();
    expect(iconOf(docId)?.getAttribute('data-tab-icon')).toBe('📄');
    expect(iconOf(docId)?.querySelector('svg')).toBeTruthy();
    expect(iconOf(webId)?.getAttribute('data-tab-icon')).toBe('🌐');
    expect(tabRow(webId).queryByLabelText('Unsaved changes')).toBeNull();
    // A document without a file is titled from its text.
    expect(tabRow('untitled-1').getByText('Groceries')).toBeTruthy();
  });

  it('draws a kind a feature registers, and an unknown kind with the defaults', () => {
    const undo = registerTabKind({ id: 'book', icon: () => '📖', title: (t) => `Book: ${t.name}`, dirty: () => true });
    try {
      useAppStore.setState({
        tabs: [
          createTab('b1', 'book' as never, { name: 'Atlas' }),
          createTab('x1', 'mystery' as never, { name: 'Odd' }),
        ],
      });
      render(<TabStrip />);
      expect(iconOf('b1')?.getAttribute('data-tab-icon')).toBe('📖');
      expect(screen.getByText('Book: Atlas')).toBeTruthy();
      expect(tabRow('b1').getByLabelText('Unsaved changes')).toBeTruthy();
      expect(tabRow('x1').getByText('Odd')).toBeTruthy();
      expect(tabRow('x1').queryByLabelText('Unsaved changes')).toBeNull();
    } finally {
      undo();
    }
  });
});

describe('the list of all tabs', () => {
  afterEach(() => vi.useRealTimers());

  // jsdom lays nothing out: the row overflows and the list has a box and a scroll range only as told.
  function overflowingStrip() {
    const store = useAppStore.getState();
    useAppStore.setState({ tabs: [] });
    for (let i = 0; i < 12; i++) store.addTab(`/notes/n${i}.md`, 'x');
    vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockReturnValue(2000);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(400);
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(200);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 100, 256, 200));
    vi.useFakeTimers();
    render(<TabStrip />);
    act(() => void vi.advanceTimersByTime(50));
    const open = () => act(() => void fireEvent.click(screen.getByTitle('List all tabs')));
    const list = () => document.querySelector<HTMLElement>('.kova-tab-list');
    return { open, list };
  }

  it.each([
    ['a press outside', () => fireEvent.pointerDown(document.body)],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
  ])('closes on %s, not when the pointer leaves it', (_, dismiss) => {
    const { open, list } = overflowingStrip();
    open();
    act(() => void fireEvent.pointerLeave(list()!));
    act(() => void fireEvent.pointerDown(list()!.firstElementChild!));
    expect(list()).not.toBeNull();
    act(() => void dismiss());
    expect(list()).toBeNull();
    vi.restoreAllMocks();
  });

  it('scrolls 4 pixels every 16 ms while the pointer rests on its bottom edge, and stops off the edge', () => {
    const { open, list } = overflowingStrip();
    open();
    const element = list()!;
    act(() => void fireEvent.pointerMove(element, { clientY: 300 - LIST_EDGE_PX / 2 }));
    act(() => void vi.advanceTimersByTime(16 * 5));
    expect(element.scrollTop).toBe(20);
    act(() => void fireEvent.pointerMove(element, { clientY: 200 }));
    act(() => void vi.advanceTimersByTime(16 * 5));
    expect(element.scrollTop).toBe(20);
    expect(edgeScrollDirection(element, 100 + LIST_EDGE_PX / 2)).toBe(-1);
    vi.restoreAllMocks();
  });
});

describe('closing a tab from the strip', () => {
  afterEach(() => {
    if (confirmModalController.get()) confirmModalController.resolve(false);
  });

  it('asks about a new draft whose text came after the strip last drew it', async () => {
    // Front matter not closed yet leaves the draft's title as it was, so the strip keeps its tab.
    useAppStore.setState({ tabs: [createTab('d', 'doc', { rawMarkdown: '', docDirty: true })], activeTabId: 'd' });
    render(<TabStrip />);
    act(() => useAppStore.getState().setDocRawLive('d', '---\ntitle: Plans for the week\n'));
    act(() => void fireEvent.click(tabRow('d').getByTitle('Close tab')));
    await act(async () => {});
    expect(confirmModalController.get()?.options.title).toBe('Unsaved Changes');
    confirmModalController.resolve(false);
    await act(async () => {});
    expect(useAppStore.getState().tabs.map((t) => t.id)).toEqual(['d']);
  });
});
