import { beforeEach, describe, expect, it } from 'vitest';
import { type Bookmark, useAppStore } from '../core/store/appStore';
import { provideSeams } from '../core/seams';
import { groupBookmarks, relocateBookmark } from './bookmarks';

const mark = (docPath: string, extra: Partial<Bookmark> = {}): Bookmark => ({
  docPath,
  docName: docPath.split('/').pop() ?? docPath,
  kind: 'heading',
  anchorId: 'intro',
  anchorLabel: 'Intro',
  createdAt: 1,
  ...extra,
});

const library = (paths: string[]) => provideSeams({ zephStore: { paths: () => paths, revealFolder() {} } });

beforeEach(() => useAppStore.setState({ bookmarks: [] }));

describe('relocateBookmark', () => {
  it('re-points every bookmark of the old path to the one library document of that name', () => {
    library(['/notes/new/Plan.md', '/notes/other.md']);
    const old = mark('/notes/old/plan.md');
    useAppStore.setState({ bookmarks: [old, mark('/notes/old/plan.md', { anchorId: 'b' }), mark('/x/keep.md')] });
    expect(relocateBookmark(old)).toBe('/notes/new/Plan.md');
    expect(useAppStore.getState().bookmarks.map((b) => b.docPath)).toEqual([
      '/notes/new/Plan.md',
      '/notes/new/Plan.md',
      '/x/keep.md',
    ]);
  });

  it.each([
    ['no document of that name', ['/notes/other.md']],
    ['several documents of that name', ['/a/plan.md', '/b/plan.md']],
  ])('finds nothing with %s', (_, paths) => {
    library(paths);
    const old = mark('/notes/old/plan.md');
    useAppStore.setState({ bookmarks: [old] });
    expect(relocateBookmark(old)).toBeNull();
    expect(useAppStore.getState().bookmarks[0].docPath).toBe('/notes/old/plan.md');
  });

  it('matches Windows paths by their file name too', () => {
    library(['D:\\moved\\Plan.md']);
    expect(relocateBookmark(mark('C:\\notes\\plan.md'))).toBe('D:\\moved\\Plan.md');
  });
});

describe('groupBookmarks', () => {
  it('makes one group per document with its own bookmark and its heading rows', () => {
    const groups = groupBookmarks([
      mark('/a.md', { kind: 'doc', anchorId: '', anchorLabel: 'a.md' }),
      mark('/b.md'),
      mark('/a.md', { anchorId: 'h' }),
    ]);
    expect(groups.map((g) => [g.docPath, g.own?.kind ?? null, g.headings.map((h) => h.anchorId)])).toEqual([
      ['/a.md', 'doc', ['h']],
      ['/b.md', null, ['intro']],
    ]);
  });
});
