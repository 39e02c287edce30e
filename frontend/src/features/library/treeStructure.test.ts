import { describe, expect, it } from 'vitest';
import { ancestorsOf, dirname, type DocMeta } from './docMeta';
import {
  buildTreeStructure,
  flattenTree,
  folderAndAncestors,
  folderLabel,
  folderTotal,
  sortedTreeRoots,
  starCountText,
  windowRange,
} from './treeStructure';
import { createZephIndex } from './zephIndex';

function library(roots: string[], paths: string[]) {
  const index = createZephIndex();
  index.setRoots(roots);
  index.ingest(
    paths.map((path): DocMeta => ({
      path,
      title: path,
      folder: dirname(path),
      tags: [],
      category: null,
      links: [],
      confidence: null,
      ancestors: ancestorsOf(dirname(path), roots),
    })),
  );
  return index;
}

const rows = (index: ReturnType<typeof library>, open: string[], folders: string[] = []) =>
  flattenTree(buildTreeStructure('k', index, folders), new Set(open)).map(
    (r) => `${'  '.repeat(r.depth)}${r.kind === 'folder' ? '▸' : '·'} ${r.path}`,
  );

describe('the tree structure', () => {
  it('hangs a root inside another root below it through the folders in between', () => {
    const index = library(['/lib', '/lib/deep/inner'], ['/lib/a.md', '/lib/deep/inner/b.md']);
    const structure = buildTreeStructure('k', index, []);
    expect(sortedTreeRoots(structure)).toEqual(['/lib']);
    expect(rows(index, ['/lib', '/lib/deep', '/lib/deep/inner'])).toEqual([
      '▸ /lib',
      '  ▸ /lib/deep',
      '    ▸ /lib/deep/inner',
      '      · /lib/deep/inner/b.md',
      '  · /lib/a.md',
    ]);
    expect(folderTotal(structure, '/lib')).toBe(2);
    expect(folderTotal(structure, '/lib/deep')).toBe(1);
  });

  it('shows a root without documents at depth 0 and a document charted alone under its own folder', () => {
    const index = library(['/empty', '/notes'], ['/notes/x.md', '/loose/alone.md']);
    const structure = buildTreeStructure('k', index, []);
    expect(sortedTreeRoots(structure)).toEqual(['/empty', '/loose', '/notes']);
    expect(folderTotal(structure, '/empty')).toBe(0);
    expect(rows(index, ['/loose'])).toEqual(['▸ /empty', '▸ /loose', '  · /loose/alone.md', '▸ /notes']);
  });

  it('puts sub-folders before documents, orders documents by file name and shows empty listed folders', () => {
    const index = library(['/r'], ['/r/zeta.md', '/r/Alpha.md', '/r/sub/b.md']);
    expect(rows(index, ['/r'], ['/r/sub', '/r/aaa-empty'])).toEqual([
      '▸ /r',
      '  ▸ /r/aaa-empty',
      '  ▸ /r/sub',
      '  · /r/Alpha.md',
      '  · /r/zeta.md',
    ]);
  });

  it('builds from backslash paths as well', () => {
    const index = library(['C:\\lib', 'C:\\lib\\in'], ['C:\\lib\\in\\a.md']);
    expect(rows(index, ['C:\\lib', 'C:\\lib\\in'])).toEqual([
      '▸ C:\\lib',
      '  ▸ C:\\lib\\in',
      '    · C:\\lib\\in\\a.md',
    ]);
  });
});

describe('tree helpers', () => {
  it.each([
    // rows, row height, viewport, scroll, offset → start, end
    [1000, 20, 400, 0, 0, 0, 44],
    [1000, 20, 400, 2000, 0, 88, 132],
    [1000, 20, 400, 2000, 100, 83, 127],
    [50, 20, 400, 900, 0, 33, 50],
  ])('a window of %i rows of %ipx in %ipx scrolled %i (list at %i)', (count, h, v, scroll, offset, start, end) => {
    expect(windowRange(count, h, v, scroll, offset)).toEqual({ start, end });
  });

  it.each([
    [[], true, ''],
    [[], false, 'In-memory only — persistence bridge unavailable.'],
    [['/a/x.md'], true, '1 star · 1 constellation'],
    [['/a/x.md', '/a/y.md', '/b/z.md'], true, '3 stars · 2 constellations'],
    [['/a/x.md', '/b/y.md'], false, '2 stars · 2 constellations · in-memory only (bridge unavailable)'],
  ])('status for %j (persistent %s)', (paths, persistent, text) => {
    expect(starCountText(paths, persistent)).toBe(text);
  });

  it.each([
    ['/lib/notes/sub', ['/lib'], 'notes/sub'],
    ['/lib', ['/lib/'], 'lib'],
    ['/lib/in/x', ['/lib', '/lib/in'], 'x'],
    ['C:\\lib\\a', ['C:\\lib'], 'a'],
    ['/elsewhere/f', ['/lib'], '/elsewhere/f'],
  ])('folderLabel(%s)', (folder, roots, label) => {
    expect(folderLabel(folder, roots)).toBe(label);
  });

  it('lists a folder and its ancestors', () => {
    expect(folderAndAncestors('/a/b/c')).toEqual(['/a/b/c', '/a/b', '/a']);
    expect(folderAndAncestors('')).toEqual([]);
  });
});
