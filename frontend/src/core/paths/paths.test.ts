import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { canonicalizeParent, pathKey, trimTrailingSeparators } from './paths';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('trimTrailingSeparators', () => {
  it.each([
    ['/home/ann/notes/', '/home/ann/notes'],
    ['/home/ann/notes//\\', '/home/ann/notes'],
    ['C:\\Notes\\', 'C:\\Notes'],
    ['/home/ann/notes', '/home/ann/notes'],
    ['notes', 'notes'],
    ['/', ''],
    ['', ''],
  ])('%j -> %j', (path, trimmed) => {
    expect(trimTrailingSeparators(path)).toBe(trimmed);
  });
});

describe('pathKey', () => {
  it.each([
    // Windows-style paths fold case and separators
    ['C:\\Users\\Ann\\Notes\\Plan.md', 'c:/users/ann/notes/plan.md'],
    ['c:/users/ann/notes/plan.md', 'c:/users/ann/notes/plan.md'],
    ['D:/Mixed\\Seps/A.md', 'd:/mixed/seps/a.md'],
    ['\\\\?\\C:\\Users\\Ann\\Notes\\Plan.md', 'c:/users/ann/notes/plan.md'],
    ['\\\\Server\\Share\\A.md', '//server/share/a.md'],
    // Every other path keeps its case
    ['/home/Ann/Notes/Plan.md', '/home/Ann/Notes/Plan.md'],
    ['Notes\\Plan.md', 'Notes/Plan.md'],
    ['C:Plan.md', 'C:Plan.md'],
  ])('%j -> %j', (path, key) => {
    expect(pathKey(path)).toBe(key);
  });

  it('gives a drive path with backslashes and mixed case the key of its lower-case slash form', () => {
    expect(pathKey('C:\\Users\\Ann\\Plan.md')).toBe(pathKey('c:/users/ann/plan.md'));
    expect(pathKey('\\\\?\\C:\\Users\\Ann\\Plan.md')).toBe(pathKey('C:\\Users\\Ann\\Plan.md'));
  });
});

describe('canonicalizeParent', () => {
  const canonicalizeByTable = (table: Record<string, string>) =>
    installFakeShell(({ args }) => {
      const canonical = table[args.path as string];
      if (canonical === undefined) throw new Error('No such file or directory (os error 2)');
      return canonical;
    });

  it.each([
    ['/home/ann/../ann/new.md', '/home/ann/../ann', '/home/ann/new.md'],
    ['/link/Notes/new.md', '/link/Notes', '/data/Notes/new.md'],
    ['a/new.md', 'a', '/work/a/new.md'],
    // the later separator decides, whichever kind it is
    ['C:\\Docs/Sub\\new.md', 'C:\\Docs/Sub', 'C:\\Docs\\Sub\\new.md'],
  ])('%j canonicalises its folder %j', async (path, folder, expected) => {
    const shell = canonicalizeByTable({
      '/home/ann/../ann': '/home/ann',
      '/link/Notes': '/data/Notes',
      a: '/work/a',
      'C:\\Docs/Sub': 'C:\\Docs\\Sub',
    });
    await expect(canonicalizeParent(path)).resolves.toBe(expected);
    expect(shell.calls).toEqual([{ cmd: 'canonicalize_path', args: { path: folder } }]);
  });

  it.each(['new.md', '/new.md', '\\new.md', ''])(
    '%j is returned unchanged without asking the back end',
    async (path) => {
      const shell = canonicalizeByTable({});
      await expect(canonicalizeParent(path)).resolves.toBe(path);
      expect(shell.calls).toEqual([]);
    },
  );

  it('keeps the folder part as written when the back end fails', async () => {
    canonicalizeByTable({});
    await expect(canonicalizeParent('/gone/folder/new.md')).resolves.toBe('/gone/folder/new.md');
  });
});
