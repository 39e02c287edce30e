import { describe, expect, it } from 'vitest';
import { displayName, findTreeRoot, initialExpandSet, listedEntries, parentOf } from './fileTree';

/** A list_dir stand-in over a set of folders that exist. */
const folders = (existing: string[]) => async (path: string) => {
  if (!existing.includes(path)) throw new Error('Not a directory (os error 20)');
  return [];
};

describe('findTreeRoot', () => {
  it('climbs to the folder that holds .git', async () => {
    const listDir = folders(['C:\\notes\\proj\\.git']);
    expect(await findTreeRoot('C:\\notes\\proj\\docs', listDir)).toBe('C:\\notes\\proj');
  });

  it('takes the document folder when no marker is above it', async () => {
    expect(await findTreeRoot('C:\\notes\\proj\\docs', folders([]))).toBe('C:\\notes\\proj\\docs');
  });

  it('does not count a marker that is a file (the listing fails)', async () => {
    expect(await findTreeRoot('/home/u/proj/docs', folders(['/home/.obsidian']))).toBe('/home');
    expect(await findTreeRoot('/home/u/proj/docs', folders([]))).toBe('/home/u/proj/docs');
  });

  it('gives up after 30 probes', async () => {
    const deep = '/p' + '/d'.repeat(30);
    expect(await findTreeRoot(deep, folders(['/p/.git']))).toBe(deep);
    const shallower = '/p' + '/d'.repeat(29);
    expect(await findTreeRoot(shallower, folders(['/p/.git']))).toBe('/p');
  });
});

describe('paths', () => {
  it.each([
    ['/a/b', '/a'],
    ['/a', ''],
    ['a', ''],
    ['C:\\x\\y', 'C:\\x'],
  ])('parent of %s is %j', (path, parent) => expect(parentOf(path)).toBe(parent));

  it('names a folder by its last component', () => {
    expect(displayName('C:\\notes\\proj')).toBe('proj');
    expect(displayName('/home/u/')).toBe('u');
  });

  it('expands the way down to the document', () => {
    expect([...initialExpandSet('/r', '/r/a/b')].sort()).toEqual(['/r', '/r/a', '/r/a/b']);
  });
});

describe('listedEntries', () => {
  const entries = [
    { name: 'c.png', path: '/c.png', is_dir: false },
    { name: 'b.txt', path: '/b.txt', is_dir: false },
    { name: 'a.md', path: '/a.md', is_dir: false },
    { name: 'sub', path: '/sub', is_dir: true },
  ];
  it.each([
    [{ showAllFiles: false, showOpenableDocs: false }, ['sub', 'a.md']],
    [{ showAllFiles: false, showOpenableDocs: true }, ['sub', 'a.md', 'b.txt']],
    [{ showAllFiles: true, showOpenableDocs: false }, ['sub', 'a.md', 'b.txt', 'c.png']],
  ])('filter %j lists %j', (filter, names) => {
    expect(listedEntries(entries, filter).map((e) => e.name)).toEqual(names);
  });

  it('sorts by the locale, not by character code', () => {
    const names = listedEntries(
      [
        { name: 'Zeta.md', path: '/Zeta.md', is_dir: false },
        { name: 'alpha.md', path: '/alpha.md', is_dir: false },
      ],
      { showAllFiles: false, showOpenableDocs: false },
    ).map((e) => e.name);
    expect(names).toEqual(['alpha.md', 'Zeta.md']);
  });
});
