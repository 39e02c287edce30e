import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { useAppStore } from '../../core/store/appStore';
import { installFakeCloudShell, type FakeCloudShell } from '../../test/fakeCloudShell';
import { AuthorGalaxyPage } from './AuthorGalaxyPage';
import { DiscoverPage } from './DiscoverPage';
import { discoverMode } from './discoverState';

const BASE = 'http://127.0.0.1:7777';
let shell: FakeCloudShell;

beforeEach(() => {
  applyCloudConfig({ baseUrl: BASE, authUrl: BASE, anonKey: '', signingKey: '' });
  shell = installFakeCloudShell((r) => {
    if (r.url.includes('/api/authors/ann')) {
      return {
        status: 200,
        body: JSON.stringify({
          handle: 'ann',
          docs: [
            { slug: 'one', title: 'One', category: 'Maths' },
            { slug: 'two', title: 'Two' },
          ],
        }),
      };
    }
    if (r.url.includes('/api/search')) return { status: 200, body: '{"results":[],"authors":[]}' };
    return { status: 200, body: '{"docs":[]}' };
  });
  discoverMode.set({ mode: 'feed' });
});

describe('the author page', () => {
  it('asks for nothing with a handle that is not one', async () => {
    useAppStore.setState({ starMap3d: false });
    render(<AuthorGalaxyPage handle="../../api/me" active />);
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(shell.requests).toEqual([]);
    useAppStore.setState({ starMap3d: true });
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(shell.requests).toEqual([]);
    expect(screen.getByText('Can’t reach @../../api/me’s galaxy.')).toBeTruthy();
  });

  it('counts stars and constellations and lists documents without a category under "Uncategorized"', async () => {
    useAppStore.setState({ starMap3d: false });
    render(<AuthorGalaxyPage handle="ann" active />);
    expect(await screen.findByText('2 stars · 2 constellations')).toBeTruthy();
    expect(screen.getByText('Uncategorized')).toBeTruthy();
    expect(shell.requests.map((r) => r.url).sort()).toEqual([
      `${BASE}/api/authors/ann`,
      `${BASE}/api/authors/ann/chart`,
    ]);
  });
});

describe('the Discover view', () => {
  it('sends one search 300 ms after the last of three quick letters', async () => {
    vi.useFakeTimers();
    render(<DiscoverPage />);
    const box = screen.getByPlaceholderText('Search Kova Cloud…');
    for (const text of ['s', 'st', 'sta']) {
      fireEvent.change(box, { target: { value: text } });
      await act(async () => void vi.advanceTimersByTime(100));
    }
    await act(async () => void vi.advanceTimersByTime(300));
    vi.useRealTimers();
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    const searches = shell.requests.filter((r) => r.url.includes('/api/search'));
    expect(searches.map((r) => r.url)).toEqual([`${BASE}/api/search?q=sta`]);
    expect(
      await screen.findByText('No matches for “sta”. Try an author handle (@name) or a shorter keyword.'),
    ).toBeTruthy();
  });

  it('lists an author’s documents without a category under "Uncategorized"', async () => {
    render(<DiscoverPage />);
    act(() => discoverMode.set({ mode: 'author', handle: 'ann' }));
    expect(await screen.findByText('Uncategorized')).toBeTruthy();
    expect(screen.getByText('Maths')).toBeTruthy();
  });
});
