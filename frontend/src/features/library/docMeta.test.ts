import { describe, expect, it } from 'vitest';
import { ancestorsOf, basename, dirname, extractMeta, parseChapterRefs, safeFileName } from './docMeta';

const fm = (...lines: string[]) => `---\n${lines.join('\n')}\n---\nBody\n`;

describe('extractMeta', () => {
  it.each([
    ["tags: [alpha, 'beta', ]", ['alpha', 'beta']],
    ['tags: a,,b', ['a', 'b']],
    ['tags: a b', ['a b']],
    ['tags: a, a, b', ['a', 'b']],
    ['tags:\n  - x\n  - y', ['x', 'y']],
    ['tags:\n- x', []],
    ['tags: a\nkeywords:\n  - b', ['a', 'b']],
    ['keywords:\n  - b\ntags: a', ['a']],
    ['Tags: "q"', ['q']],
  ])('reads the tags of %j', (block, tags) => {
    expect(extractMeta('/n/a.md', fm(block)).tags).toEqual(tags);
  });

  it('takes the title from the front matter, else from the file name', () => {
    expect(extractMeta('/n/Notes.MD', '# x').title).toBe('Notes');
    expect(extractMeta('/n/Notes.txt', '').title).toBe('Notes.txt');
    expect(extractMeta('/n/a.kovamd', fm("title: ''")).title).toBe('a');
    expect(extractMeta('/n/a.md', fm('title: "Real"')).title).toBe('Real');
  });

  it('reads one category, the last one winning and an empty one clearing it', () => {
    expect(extractMeta('/n/a.md', fm('category: [a, b]')).category).toBe('[a, b]');
    expect(extractMeta('/n/a.md', fm('category: x', 'categories: y')).category).toBe('y');
    expect(extractMeta('/n/a.md', fm('category: x', 'category:')).category).toBeNull();
  });

  it('finds no front matter after a byte-order mark or a blank line', () => {
    expect(extractMeta('/n/a.md', '\ufeff' + fm('tags: a')).tags).toEqual([]);
    expect(extractMeta('/n/a.md', '\n' + fm('tags: a')).tags).toEqual([]);
    expect(extractMeta('/n/a.md', fm('tags: a').replaceAll('\n', '\r\n')).tags).toEqual(['a']);
  });

  it('reads a book and its chapter references', () => {
    const text = fm('Kind: Book') + '1. [[Intro|Start]]\n- [[Intro]]\n2) [[Part #2]]\nSee [[Other]]\n';
    const meta = extractMeta('/n/b.md', text);
    expect(meta).toMatchObject({ isBook: true, chapterRefs: ['Intro', 'Part'], links: [], confidence: null });
    expect(extractMeta('/n/b.md', fm('kind: book')).chapterRefs).toEqual([]);
    expect('isBook' in extractMeta('/n/c.md', fm('kind: note'))).toBe(false);
  });
});

describe('paths', () => {
  it.each([
    ['a/b/', 'a/b/'],
    ['C:\\x\\y.md', 'y.md'],
    ['', ''],
    ['/n/z.md', 'z.md'],
  ])('basename of %j is %j', (path, name) => expect(basename(path)).toBe(name));

  it.each([
    ['y.md', ''],
    ['/y.md', ''],
    ['C:\\x\\y.md', 'C:\\x'],
    ['/a/b/c.md', '/a/b'],
  ])('dirname of %j is %j', (path, dir) => expect(dirname(path)).toBe(dir));

  it.each([
    ['C:\\notes\\a\\b', ['C:/notes', 'D:/x'], ['C:\\notes\\a\\b', 'C:\\notes\\a', 'C:\\notes']],
    ['', ['/n'], []],
    ['/n/', ['/n'], ['/n']],
    ['/elsewhere/x', ['/n'], ['/elsewhere/x']],
    ['/n/inner/a', ['/n', '/n/inner'], ['/n/inner/a', '/n/inner']],
    ['/notes2/a', ['/notes'], ['/notes2/a']],
    ['/n/a', [''], ['/n/a']],
  ])('ancestorsOf %j within %j', (folder, roots, expected) => {
    expect(ancestorsOf(folder, roots)).toEqual(expected);
  });

  it('parses chapter references from list items only, without repeats', () => {
    expect(parseChapterRefs('* [[A]]\n+ [[ b ]] and [[c]]\n  10. [[A]]\n[[D]]\n- no link\n')).toEqual(['A', 'b']);
  });

  it.each([
    ['a/b: c?', 'a_b_ c_'],
    ['  ', 'untitled'],
    ['..', '..'],
    ['../x', '.._x'],
    ['tab\there', 'tab_here'],
    ['Travels', 'Travels'],
  ])('safeFileName(%j) is %j', (name, safe) => expect(safeFileName(name)).toBe(safe));
});
