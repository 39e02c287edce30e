import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { provideSeams, type UpdateStatus } from '../core/seams';
import { useAppStore } from '../core/store/appStore';
import { StatusBar } from './StatusBar';

function fakeStatus(initial: UpdateStatus) {
  let status = initial;
  const listeners = new Set<() => void>();
  provideSeams({
    updateStatus: {
      get: () => status,
      subscribe: (l) => (listeners.add(l), () => void listeners.delete(l)),
      reset: () => {},
    },
  });
  return (next: UpdateStatus) =>
    act(() => {
      status = next;
      listeners.forEach((l) => l());
    });
}

describe('the status bar update notice', () => {
  it('does not bring the bar up alone', () => {
    useAppStore.setState({ rawMarkdown: '', showWordCount: false, docEditMode: false });
    fakeStatus({ kind: 'available', version: '1.5.0' });
    const { container } = render(<StatusBar />);
    expect(container.firstChild).toBeNull();
  });

  it('shows an available or installed version and opens About', () => {
    useAppStore.setState({ rawMarkdown: 'one two', showWordCount: true, docEditMode: false });
    const set = fakeStatus({ kind: 'idle' });
    render(<StatusBar />);
    expect(screen.queryByTitle('Open About to update')).toBeNull();
    set({ kind: 'available', version: '1.5.0' });
    expect(screen.getByTitle('Open About to update').textContent).toBe('Update available · 1.5.0');
    set({ kind: 'downloading', version: '1.5.0', pct: 40 });
    expect(screen.queryByTitle('Open About to update')).toBeNull();
    set({ kind: 'installed', version: '1.5.0' });
    fireEvent.click(screen.getByTitle('Open About to update'));
    expect(screen.getByTitle('Open About to update').textContent).toBe('Restart to update · 1.5.0');
    expect(useAppStore.getState().aboutOpen).toBe(true);
  });
});

describe('the reading statistics', () => {
  it('counts a short text at once, a long one a task after its first screen, a key in it at once, and keeps the last count while it counts a new one', async () => {
    useAppStore.setState({
      rawMarkdown: 'one two three',
      renderedHTML: '',
      showWordCount: true,
      showTokenCount: false,
      showReadingTime: false,
    });
    render(<StatusBar />);
    expect(screen.getByText('3 words')).toBeTruthy();
    const long = 'word '.repeat(20_000);
    // Not counted while the page has nothing of it to show.
    act(() => useAppStore.setState({ rawMarkdown: long }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.queryByText('20000 words')).toBeNull();
    act(() => useAppStore.setState({ renderedHTML: '<p>word word</p>' }));
    expect(await screen.findByText('20000 words')).toBeTruthy();
    act(() => useAppStore.setState({ rawMarkdown: `${long}more` }));
    expect(screen.getByText('20001 words')).toBeTruthy();
    act(() => useAppStore.setState({ rawMarkdown: `${long.slice(0, 50_000)}x ${long.slice(50_000)}more` }));
    expect(screen.getByText('20002 words')).toBeTruthy();
    act(() => useAppStore.setState({ rawMarkdown: 'other '.repeat(30_000) }));
    expect(screen.getByText('20002 words')).toBeTruthy();
    expect(await screen.findByText('30000 words')).toBeTruthy();
  });
  it('counts a long text whose rendering shows nothing a while later', async () => {
    const definitions = '[label]: https://example.com/a-long-address\n'.repeat(2_000);
    useAppStore.setState({ rawMarkdown: '', renderedHTML: '', showWordCount: true });
    render(<StatusBar />);
    act(() => useAppStore.setState({ rawMarkdown: definitions }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(screen.queryByText(/words$/)).toBeNull();
    expect(await screen.findByText('4000 words')).toBeTruthy();
  });
});
