import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_DATA, installFakeCloudShell, type FakeCloudShell } from '../../test/fakeCloudShell';
import { cloudCache, resetCloudCache } from './cloudCache';

const DIR = `${APP_DATA}/cloud-cache`;
const MANIFEST = `${DIR}/manifest.json`;
const manifest = (shell: FakeCloudShell) => JSON.parse(shell.files.get(MANIFEST) ?? '{}');
const meta = { etag: '"e"', title: 'T', handle: 'ann' };

let shell: FakeCloudShell;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  resetCloudCache();
  shell = installFakeCloudShell();
});
afterEach(() => vi.useRealTimers());

describe('the cloud cache', () => {
  it('keeps the text as sent and the entry in key order, written compactly', async () => {
    await cloudCache.put('abc', 'héllo', meta);
    expect(shell.files.get(`${DIR}/abc.md`)).toBe('héllo');
    const text = shell.files.get(MANIFEST)!;
    expect(text).not.toMatch(/\s/);
    expect(Object.keys(manifest(shell).abc)).toEqual(['etag', 'title', 'handle', 'size', 'atime']);
    expect(manifest(shell).abc.size).toBe(6);
    expect(await cloudCache.get('abc')).toEqual({ md: 'héllo', entry: manifest(shell).abc });
  });

  it('evicts the oldest other entries until the total is back under the cap, and no more', async () => {
    resetCloudCache(100);
    for (const [slug, at] of [
      ['newer', 3000],
      ['oldest', 1000],
      ['older', 2000],
    ] as const) {
      vi.setSystemTime(at);
      await cloudCache.put(slug, 'x'.repeat(30), meta);
    }
    vi.setSystemTime(4000);
    await cloudCache.put('fresh', 'x'.repeat(11), meta); // 101 bytes: one over the cap
    expect(Object.keys(manifest(shell)).sort()).toEqual(['fresh', 'newer', 'older']);
    expect(shell.files.get(`${DIR}/oldest.md`)).toBe('');
    expect(shell.files.get(`${DIR}/older.md`)).toBe('x'.repeat(30));
  });

  it('keeps a single document larger than the cap and evicts every other', async () => {
    resetCloudCache(100);
    await cloudCache.put('a', 'aaa', meta);
    await cloudCache.put('b', 'bbb', meta);
    await cloudCache.put('huge', 'y'.repeat(150), meta);
    expect(Object.keys(manifest(shell))).toEqual(['huge']);
    expect(await cloudCache.get('huge')).toMatchObject({ md: 'y'.repeat(150) });
  });

  it('never answers an empty document, and forgets its entry', async () => {
    await cloudCache.put('empty', '', meta);
    expect(manifest(shell).empty.size).toBe(0);
    expect(await cloudCache.get('empty')).toBeNull();
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(manifest(shell).empty).toBeUndefined();
  });

  it('touch moves the time, drop empties the file; a lost manifest makes every document a miss', async () => {
    await cloudCache.put('abc', 'text', meta);
    const before = manifest(shell).abc.atime;
    vi.setSystemTime(before + 5000);
    await cloudCache.touch('abc');
    expect(manifest(shell).abc.atime).toBeGreaterThan(before);
    await cloudCache.put('gone', 'text', meta);
    await cloudCache.drop('gone');
    expect(shell.files.get(`${DIR}/gone.md`)).toBe('');
    expect(manifest(shell).gone).toBeUndefined();

    shell.files.delete(MANIFEST);
    resetCloudCache();
    expect(await cloudCache.get('abc')).toBeNull();
  });

  it('fails open when nothing can be written', async () => {
    shell.files.set = () => {
      throw new Error('disk full');
    };
    await expect(cloudCache.put('abc', 'text', meta)).resolves.toBeUndefined();
    await expect(cloudCache.touch('abc')).resolves.toBeUndefined();
    await expect(cloudCache.drop('abc')).resolves.toBeUndefined();
  });
});
