import { describe, expect, it, vi } from 'vitest';
import type { DocMeta } from './docMeta';
import { createZephIndex } from './zephIndex';

const doc = (path: string, extra: Partial<DocMeta> = {}): DocMeta => ({
  path,
  title: path.split('/').pop()!.replace(/\.md$/, ''),
  folder: path.slice(0, path.lastIndexOf('/')),
  tags: [],
  category: null,
  links: [],
  confidence: null,
  ...extra,
});

function withListener() {
  const index = createZephIndex();
  const listener = vi.fn();
  index.subscribe(listener);
  return { index, listener };
}

describe('createZephIndex', () => {
  it('ingest skips stored paths; upsert replaces them', () => {
    const { index, listener } = withListener();
    expect(index.ingest([doc('/n/a.md', { title: 'one' }), doc('/n/a.md', { title: 'two' })])).toBe(1);
    expect(index.meta('/n/a.md')?.title).toBe('one');
    expect(index.ingest([doc('/n/a.md', { title: 'three' })])).toBe(0);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(index.upsert([doc('/n/a.md', { title: 'x', tags: ['t'] }), doc('/n/a.md', { title: 'y' })])).toBe(2);
    expect(index.meta('/n/a.md')?.title).toBe('y');
    expect(index.allTags()).toEqual([]);
    expect([listener.mock.calls.length, index.version()]).toEqual([2, 2]);
  });

  it('computes ancestors against the roots when the record has none', () => {
    const index = createZephIndex();
    index.setRoots(['/n']);
    index.ingest([doc('/n/a/b/c.md'), doc('/n/d.md', { ancestors: [] })]);
    expect(index.meta('/n/a/b/c.md')?.ancestors).toEqual(['/n/a/b', '/n/a', '/n']);
    expect(index.meta('/n/d.md')?.ancestors).toEqual([]);
  });

  it('tags, categories and backlinks share their maps and empty keys disappear', () => {
    const index = createZephIndex();
    index.ingest([
      doc('/n/a.md', { tags: ['category:x', 'b'], links: ['/n/c.md'] }),
      doc('/n/c.md', { category: 'x', tags: ['b'] }),
    ]);
    expect(index.allTags()).toEqual(['b']);
    expect(index.tagDocs('category:x')).toEqual(['/n/a.md', '/n/c.md']);
    expect(index.backlinks('/n/c.md')).toEqual(['/n/a.md']);
    expect(index.connectivity('/n/a.md')).toBe(2);
    index.remove('/n/a.md');
    expect([index.backlinks('/n/c.md'), index.tagDocs('category:x'), index.connectivity('/n/c.md')]).toEqual([
      [],
      ['/n/c.md'],
      0,
    ]);
  });

  it('clear keeps roots, offline roots, tensions and concepts', () => {
    const index = createZephIndex();
    index.setRoots(['/n']);
    index.setRootOffline('/n', true);
    index.setTensions([{ id: '1', kind: 'contradicts', status: 'unresolved', a: '/n/a.md', b: '/n/b.md', note: '' }]);
    index.setConcepts([{ name: 'Z', count: 1, refs: ['/n/a.md'] }]);
    index.ingest([doc('/n/a.md', { tags: ['t'] })]);
    index.clear();
    expect([index.count(), index.allTags(), index.roots(), index.offlineRoots()]).toEqual([0, [], ['/n'], ['/n']]);
    expect([index.unresolvedTensions().length, index.conceptsFor('/n/a.md').length]).toEqual([1, 1]);
  });

  it('ranks related documents by shared tags, then by closeness of folder', () => {
    const index = createZephIndex();
    index.setRoots(['/n']);
    index.ingest([
      doc('/n/p/target.md', { tags: ['t'] }),
      doc('/n/q/sibling.md'),
      doc('/n/p/same.md'),
      doc('/n/q/tagged.md', { tags: ['t'] }),
      doc('/alone.md', { folder: '' }),
    ]);
    expect(index.related('/n/p/target.md').map((r) => [r.path, r.score])).toEqual([
      ['/n/q/tagged.md', 1.2],
      ['/n/p/same.md', 0.6000000000000001],
      ['/n/q/sibling.md', 0.2],
    ]);
    expect(index.related('/n/p/target.md', 1)).toHaveLength(1);
    expect(index.related('/alone.md')).toEqual([]);
    expect(index.related('/missing.md')).toEqual([]);
  });

  it('spread never lifts another document above a single seed', () => {
    const index = createZephIndex();
    index.setRoots(['/n']);
    index.ingest([doc('/n/a.md', { tags: ['x', 'y'] }), doc('/n/b.md', { tags: ['x'] }), doc('/n/c/d.md')]);
    const activation = index.spread(new Map([['/n/a.md', 1]]));
    const seed = activation.get('/n/a.md')!;
    for (const [path, value] of activation) if (path !== '/n/a.md') expect(value).toBeLessThan(seed);
    expect([...activation.keys()][0]).toBe('/n/a.md');
  });

  it('roots drop empties and repeats without notifying; offline changes notify only on change', () => {
    const { index, listener } = withListener();
    index.setRoots(['a', '', 'a', 'b']);
    index.addRoot('a');
    index.addRoot('');
    expect(index.roots()).toEqual(['a', 'b']);
    index.setRootOffline('a', false);
    expect(listener).not.toHaveBeenCalled();
    index.setRootOffline('a', true);
    index.setRootOffline('a', true);
    expect([listener.mock.calls.length, index.isRootOffline('a')]).toEqual([1, true]);
  });

  it('tree flags are taken once', () => {
    const { index, listener } = withListener();
    index.revealFolder('C:\\notes\\');
    expect([index.takeRevealFolder(), index.takeRevealFolder()]).toEqual(['C:\\notes', null]);
    index.collapseAllFolders();
    expect([index.takeCollapseAll(), index.takeCollapseAll()]).toEqual([true, false]);
    index.cancelRename();
    index.beginRename('/n/a.md');
    index.cancelRename();
    index.beginCreateFolder('/n');
    expect([index.renaming(), index.creatingFolderIn(), listener.mock.calls.length]).toEqual([null, '/n', 5]);
  });

  it('tells listeners in order, after the change, and stops telling an unsubscribed one', () => {
    const index = createZephIndex();
    const seen: string[] = [];
    const stop = index.subscribe(() => seen.push(`first:${index.count()}`));
    index.subscribe(() => seen.push(`second:${index.count()}`));
    index.ingest([doc('/n/a.md')]);
    stop();
    index.remove('/n/a.md');
    index.removeMany(['/n/none.md']);
    expect(seen).toEqual(['first:1', 'second:1', 'second:0']);
  });
});
