import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { registerTabKind } from '../core/registries/tabKinds';
import { createTab, useAppStore } from '../core/store/appStore';
import { TabStrip } from './TabStrip';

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
