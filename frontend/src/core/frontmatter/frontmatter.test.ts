import { describe, expect, test } from 'vitest';
import {
  cloudDocSlug,
  isCloudDocPath,
  readDocFrontMatter,
  readFrontMatterFields,
  resolveDocLayout,
  splitFrontMatter,
  bookChapterLinks,
} from './frontMatter';
import { splitBookChapters } from './books';

describe('splitting', () => {
  test.each([
    ['no block', 'text', '', 'text'],
    ['opening with trailing spaces', '---  \na: 1\n---\nbody', '', '---  \na: 1\n---\nbody'],
    ['never closed', '---\na: 1\nbody', '', '---\na: 1\nbody'],
    ['four dashes do not close', '---\na: 1\n----\nb', '', '---\na: 1\n----\nb'],
    ['blank lines go with the prefix', '---\na: 1\n---\n\n\ntext', '---\na: 1\n---\n\n\n', 'text'],
    ['crlf', '---\r\na: 1\r\n---  \r\n\r\ntext', '---\r\na: 1\r\n---  \r\n\r\n', 'text'],
    ['nothing after', '---\na: 1\n---\n  \n', '---\na: 1\n---\n  \n', ''],
  ])('%s', (_n, text, prefix, body) => {
    expect(splitFrontMatter(text)).toEqual({ prefix, body });
  });
});

describe('shaping keys', () => {
  test.each([
    ['---\ntheme: "book"\nkind: Book\n---\nx', { theme: 'book', kind: 'book', layout: null }],
    ['---\n  theme: book\n---\nx', { theme: null, kind: null, layout: null }],
    ['---\ntheme: a\ntheme: b # note\n---\nx', { theme: 'b # note', kind: null, layout: null }],
    ['no block', { theme: null, kind: null, layout: null }],
  ])('%j', (text, keys) => {
    expect(readDocFrontMatter(text)).toMatchObject(keys);
  });

  test.each([
    ['doc', 'book', 'x', null],
    [null, 'book', '- [[Chapter one]]', null],
    [null, 'book', 'plain', 'book'],
    ['canvas', null, '', 'canvas'],
    [null, 'note', '', null],
  ])('layout %j kind %j', (layout, kind, body, expected) => {
    expect(resolveDocLayout(layout, kind, body)).toBe(expected);
  });
});

describe('fields', () => {
  test('lists, brackets, empty values and comments', () => {
    const text =
      '---\ntags:\n  - a\n  - "b"\nkeys: [x, "y", ]\nempty:\n# comment\ntitle: \'Hi\'\nlong: one\n  two\n---\nbody';
    expect(readFrontMatterFields(text)).toEqual([
      { key: 'tags', value: 'a, b' },
      { key: 'keys', value: 'x, y' },
      { key: 'title', value: 'Hi' },
      { key: 'long', value: 'one two' },
    ]);
  });
  test('a key twice gives two fields', () => {
    expect(readFrontMatterFields('---\na: 1\na: 2\n---\n')).toHaveLength(2);
  });
});

describe('book chapters', () => {
  test('one title and several sections split at level 2 with a preface', () => {
    const book = splitBookChapters('# Title\n\n## One\nx\n## Two\ny');
    expect(book.chapterLevel).toBe(2);
    expect(book.chapters.map((c) => [c.title, c.startLine])).toEqual([
      ['', 0],
      ['One', 2],
      ['Two', 4],
    ]);
  });
  test('one heading of each level is one chapter', () => {
    const book = splitBookChapters('# A\n## B\ntext');
    expect(book.chapterLevel).toBe(0);
    expect(book.chapters).toHaveLength(1);
  });
  test.each([
    ['backticks', '# A\n```\n# not\n```\n# B'],
    ['tildes', '# A\n~~~\n# not\n~~~\n# B'],
    ['longer run not closed by a shorter', '# A\n````\n```\n# not\n````\n# B'],
  ])('headings inside %s fences do not split', (_n, text) => {
    const book = splitBookChapters(text);
    expect(book.chapters.map((c) => c.title)).toEqual(['A', 'B']);
    expect(book.chapters[0].chars).toBe(4);
  });
  test('front matter is removed and titles lose emphasis marks', () => {
    const book = splitBookChapters('---\nkind: book\n---\n# *One* #\nx\n# `Two`\ny');
    expect(book.chapters.map((c) => c.title)).toEqual(['One', 'Two']);
    expect(book.totalChars).toBe(book.chapters[0].chars + book.chapters[1].chars);
  });
  test('the same text returns the identical result', () => {
    const text = '# A\n# B';
    expect(splitBookChapters(text)).toBe(splitBookChapters(text));
  });
  test('chapter links', () => {
    expect(bookChapterLinks('- [[One]]\n1. [[Two|2]]\n* [[One]]\ntext [[Three]]')).toEqual(['One', 'Two']);
  });
});

test.each([
  ['kova-cloud://abc', true, 'abc'],
  ['', false, null],
  [undefined, false, null],
  ['/home/a.md', false, null],
])('cloud path %j', (path, cloud, slug) => {
  expect(isCloudDocPath(path)).toBe(cloud);
  expect(cloudDocSlug(path)).toBe(slug);
});
