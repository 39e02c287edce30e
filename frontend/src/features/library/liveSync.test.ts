import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { resetLibraryStatusForTests } from './libraryStatus';
import { MAX_CHANGE_RETRIES, QUIET_MS } from './liveSync';
import { createZephIndex, type ZephIndex } from './zephIndex';
import { createZephPersist, type ZephPersist } from './zephPersist';

let fake: FakeZephBackend;
let index: ZephIndex;
let persist: ZephPersist;
let warn: ReturnType<typeof vi.spyOn>;

const ingests = () => fake.called('zeph_persist_ingest').map((c) => [c.args.paths, c.args.force]);
const removes = () => fake.called('zeph_persist_remove').map((c) => c.args.paths);
const quiet = () => vi.advanceTimersByTimeAsync(QUIET_MS + 10);

beforeEach(async () => {
  vi.useFakeTimers();
  fake = new FakeZephBackend();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  index = createZephIndex();
  resetLibraryStatusForTests(index);
  // Document ids are another module's concern; here they would only add file writes to the calls.
  persist = createZephPersist({ index, invalidateBooks: () => {}, ensureDocId: async () => null });
  fake.write({ '/n/a.md': '# A', '/n/b.md': '---\ntags: [keep]\n---\n' });
  await persist.chartFolder('/n');
  await persist.startLiveSync();
  fake.calls.length = 0;
});

afterEach(async () => {
  await persist.stopLiveSync();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('live synchronisation', () => {
  it('folds a burst of changes into one forced re-ingest after the quiet time', async () => {
    for (let i = 0; i < 10; i++) {
      fake.bridge.deliver('zeph-fs-change', '/n/a.md');
      await vi.advanceTimersByTimeAsync(QUIET_MS - 50);
    }
    expect(ingests()).toEqual([]);
    await quiet();
    expect(ingests()).toEqual([[['/n/a.md'], true]]);
    expect(fake.called('zeph_concepts')).toHaveLength(1);
  });

  it('applies a move first, then settles the changes of both paths; a repeated move is applied once', async () => {
    fake.move('/n/b.md', '/n/c.md');
    fake.bridge.deliver('zeph-fs-rename', { from: '/n/b.md', to: '/n/c.md' });
    fake.bridge.deliver('zeph-fs-rename', { from: '/n/b.md', to: '/n/c.md' });
    fake.bridge.deliver('zeph-fs-change', '/n/b.md');
    fake.bridge.deliver('zeph-fs-change', '/n/c.md');
    await quiet();
    expect(removes()).toEqual([['/n/b.md'], ['/n/b.md']]);
    expect(ingests()).toEqual([
      [['/n/c.md'], false],
      [['/n/c.md'], true],
    ]);
    expect(index.meta('/n/c.md')?.tags).toEqual(['keep']);
    expect(index.meta('/n/b.md')).toBeUndefined();
  });

  it('removes a file that is gone at both checks and re-ingests one that exists', async () => {
    fake.files.delete('/n/a.md');
    fake.write({ '/n/new.md': '# New' });
    fake.bridge.deliver('zeph-fs-change', '/n/a.md');
    fake.bridge.deliver('zeph-fs-change', '/n/new.md');
    await quiet();
    expect([ingests(), removes()]).toEqual([[[['/n/new.md'], true]], [['/n/a.md']]]);
    expect(index.paths()).toEqual(['/n/b.md', '/n/new.md']);
  });

  it('a file missing at the first check but back at the second is indexed by the next flush', async () => {
    let checks = 0;
    fake.on('path_exists', () => ++checks > 1, 2);
    fake.write({ '/n/saved.md': '# Saved' });
    fake.bridge.deliver('zeph-fs-change', '/n/saved.md');
    await quiet();
    expect([ingests(), removes()]).toEqual([[], []]);
    await quiet();
    expect(ingests()).toEqual([[['/n/saved.md'], true]]);
    expect(index.meta('/n/saved.md')).toBeDefined();
  });

  it('the changes of a failed flush are tried again, a few times at most', async () => {
    fake.fail('zeph_persist_remove', 'engine busy', 1);
    fake.files.delete('/n/a.md');
    fake.write({ '/n/b.md': '---\ntags: [fresh]\n---\n' });
    fake.bridge.deliver('zeph-fs-change', '/n/a.md');
    fake.bridge.deliver('zeph-fs-change', '/n/b.md');
    await quiet();
    expect(warn).toHaveBeenCalledWith(
      'Zeph live-sync dispatch failed',
      expect.objectContaining({ message: 'engine busy' }),
    );
    expect(index.meta('/n/a.md')).toBeDefined();
    await quiet();
    expect(index.meta('/n/a.md')).toBeUndefined();
    expect(ingests()).toEqual([
      [['/n/b.md'], true],
      [['/n/b.md'], true],
    ]);
    expect(index.meta('/n/b.md')?.tags).toEqual(['fresh']);

    fake.calls.length = 0;
    fake.fail('zeph_persist_remove', 'engine busy');
    fake.files.delete('/n/b.md');
    fake.bridge.deliver('zeph-fs-change', '/n/b.md');
    for (let i = 0; i <= MAX_CHANGE_RETRIES + 2; i++) await quiet();
    expect(removes()).toHaveLength(MAX_CHANGE_RETRIES + 1);
  });

  it('a moved root is relinked at once, without the quiet time', async () => {
    fake.move('/n', '/m');
    fake.bridge.deliver('zeph-root-moved', { from: '/n', to: '/m' });
    await vi.advanceTimersByTimeAsync(0);
    expect(index.roots()).toEqual(['/m']);
    expect(index.paths()).toEqual(['/m/a.md', '/m/b.md']);
    expect(warn).toHaveBeenCalledWith('[zeph] root renamed outside the app: /n → /m (followed)');
    fake.bridge.deliver('zeph-root-moved', { from: '/nowhere', to: '/m2' });
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith('Zeph root relink failed', { from: '/nowhere', to: '/m2' }, expect.any(Error));
  });

  it('starts once, stops listening and the watcher, and never starts while in memory only', async () => {
    const listeners = fake.bridge.listenerCount();
    await persist.startLiveSync();
    expect(fake.bridge.listenerCount()).toBe(listeners);
    await persist.stopLiveSync();
    expect([fake.bridge.listenerCount(), fake.watched.at(-1)]).toEqual([0, []]);
    fake.bridge.deliver('zeph-fs-change', '/n/a.md');
    await quiet();
    expect(ingests()).toEqual([]);

    const lostFake = new FakeZephBackend().fail('zeph_persist_load', 'down');
    const lost = createZephPersist({ index: createZephIndex(), invalidateBooks: () => {} });
    await lost.hydrate();
    await lost.startLiveSync();
    expect([lostFake.bridge.listenerCount(), lostFake.called('zeph_watch_roots')]).toEqual([0, []]);
  });
});
