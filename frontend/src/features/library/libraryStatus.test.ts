import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import {
  beginLibraryProgress,
  isProtectedDoc,
  libraryFolders,
  libraryProgressText,
  listenLibraryProgress,
  refreshLibraryFolders,
  refreshProtectedDocs,
  resetLibraryStatusForTests,
  subscribeLibraryFolders,
  subscribeProtectedDocs,
} from './libraryStatus';
import { createZephIndex, type ZephIndex } from './zephIndex';

let fake: FakeZephBackend;
let index: ZephIndex;

beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeZephBackend();
  index = createZephIndex();
  resetLibraryStatusForTests(index);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('progress', () => {
  it.each([
    [{ op: 'ingest', done: 12, total: 40 }, 'Charting 12/40…', 120_000],
    [{ op: 'reindex', done: 40, total: 40 }, 'Rescanning — done (40)', 1200],
    [{ op: 'ingest', done: 1200, total: 1234 }, 'Charting 1,200/1,234…', 120_000],
    [{ op: 'reindex', done: 0, total: 0 }, 'Rescanning…', 1200],
  ])('event %j reads %j and clears after %i ms', async (event, text, clearMs) => {
    listenLibraryProgress();
    listenLibraryProgress();
    fake.bridge.deliver('zeph:progress', event);
    expect(fake.bridge.listenerCount()).toBe(1);
    expect(libraryProgressText()).toBe(text);
    await vi.advanceTimersByTimeAsync(clearMs - 1);
    expect(libraryProgressText()).toBe(text);
    await vi.advanceTimersByTimeAsync(1);
    expect(libraryProgressText()).toBeNull();
  });

  it('a front-end mark reads "Charting…" and its end leaves a newer operation in place', () => {
    const endReset = beginLibraryProgress('reset');
    expect(libraryProgressText()).toBe('Charting…');
    const endReindex = beginLibraryProgress('reindex');
    endReset();
    expect(libraryProgressText()).toBe('Rescanning…');
    endReindex();
    expect(libraryProgressText()).toBeNull();
  });
});

describe('folder list', () => {
  it('walks the roots depth first, skipping hidden, build and nested-root folders', async () => {
    fake.write({
      '/n/node_modules/x.md': '',
      '/n/.git/HEAD': '',
      '/n/notes/sub/a.md': '',
      '/n/notes/b.md': '',
      '/n/inner/c/d.md': '',
      '/n/Zed/e.md': '',
    });
    index.setRoots(['/n/', '/n/inner']);
    await refreshLibraryFolders();
    expect(libraryFolders()).toEqual(['/n/notes', '/n/notes/sub', '/n/Zed', '/n/inner/c']);
  });

  it('asks made during a walk fold into one more walk', async () => {
    fake.write({ '/n/a/x.md': '' });
    index.setRoots(['/n']);
    const walks = vi.fn();
    subscribeLibraryFolders(walks);
    const first = refreshLibraryFolders();
    await Promise.all([refreshLibraryFolders(), refreshLibraryFolders(), refreshLibraryFolders()]);
    await first;
    await vi.waitFor(() => expect(walks).toHaveBeenCalledTimes(2));
    await vi.advanceTimersByTimeAsync(50);
    expect(walks).toHaveBeenCalledTimes(2);
  });
});

describe('protected set', () => {
  it('tells listeners only when the set changed, and keeps it on failure', async () => {
    const changes = vi.fn();
    subscribeProtectedDocs(changes);
    fake.on('zeph_protected', () => JSON.stringify({ docs: ['/n/secret.md'] }), 2);
    await refreshProtectedDocs();
    await refreshProtectedDocs();
    fake.fail('zeph_protected', 'engine down', 1);
    await refreshProtectedDocs();
    expect([changes.mock.calls.length, isProtectedDoc('/n/secret.md')]).toEqual([1, true]);
    await refreshProtectedDocs();
    expect([changes.mock.calls.length, isProtectedDoc('/n/secret.md')]).toEqual([2, false]);
  });
});
