import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { zephPersist as seamPersist } from '../../core/seams';
import { stopLibrary, installLibrary } from '.';
import { startLibrary } from './plugin';
import { libraryProgressText } from './libraryStatus';
import { zephStore } from './zephIndex';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the library start-up', () => {
  it('loads, asks for the library record, reindexes a non-empty library, then follows the disk', async () => {
    installLibrary();
    const fake = new FakeZephBackend().write({ '/n/a.md': '# A' });
    fake.roots = ['/n'];
    fake.charted.add('/n/a.md');
    await startLibrary();
    expect(fake.called().map((c) => c.cmd)).toEqual([
      'zeph_roots',
      'zeph_persist_load',
      'zeph_tension',
      'zeph_concepts',
      'zeph_library',
      'path_exists',
      'zeph_persist_reindex',
      'zeph_concepts',
      'zeph_watch_roots',
    ]);
    expect(fake.called('zeph_library')[0].args).toEqual({ ensure: true, device: { id: expect.any(String) } });
    expect(zephStore.paths()).toEqual(['/n/a.md']);
    // The frame's seam reaches the same gateway.
    expect(seamPersist.coveringRoot('/n/a.md')).toBe('/n');

    fake.bridge.deliver('zeph:progress', { op: 'ingest', done: 3, total: 60 });
    expect(libraryProgressText()).toBe('Charting 3/60…');

    stopLibrary();
    await vi.waitFor(() => expect(fake.watched.at(-1)).toEqual([]));
    expect(fake.bridge.listenerCount()).toBe(1);
  });
});
