import '../../test/pipelineSetup';
import { describe, expect, it } from 'vitest';
import { docFolderOf, isLocalDocLink, resolveDocLink } from './linkFollowing';
import { normalizeLinkInput, placeBubble } from './overlay/OverlayViews';
import { wholeBodyIndex } from './overlay/overlayController';

describe('link following', () => {
  it.each<[string, string, string | null]>([
    ['other.md', '/home/u/notes/doc.md', '/home/u/notes/other.md'],
    ['../x.md#part', 'C:\\Users\\u\\doc.md', 'C:/Users/x.md#part'],
    ['sub%20dir/a.md', '/n/doc.md', '/n/sub dir/a.md'],
    ['/abs/../x.md', '/n/doc.md', '/abs/../x.md'],
    ['file:///tmp/a.md', '', '/tmp/a.md'],
    ['./a/./b.md?x=1#h', '/n/doc.md', '/n/a/b.md#h'],
    ['other.md', '', null],
    ['notes.txt', '/n/doc.md', '/n/notes.txt'],
  ])('resolveDocLink(%s, %s)', (link, doc, expected) => {
    expect(resolveDocLink(link, doc)).toBe(expected);
  });

  it.each<[string, boolean]>([
    ['notes.md', true],
    ['a/b.MARKDOWN#x', true],
    ['file:///x.mdx', true],
    ['https://x.test/a.md', false],
    ['mailto:a@b.md', false],
    ['notes.txt', false],
    ['report.pdf', false],
  ])('isLocalDocLink(%s)', (link, expected) => {
    expect(isLocalDocLink(link)).toBe(expected);
  });

  it('docFolderOf', () => {
    expect(docFolderOf('/a/b.md')).toBe('/a');
    expect(docFolderOf('/b.md')).toBe('');
    expect(docFolderOf('C:\\u\\b.md')).toBe('C:\\u');
  });
});

describe('format bubble', () => {
  it.each<[string, string]>([
    ['example.com', 'https://example.com'],
    ['example.com/a?b', 'https://example.com/a?b'],
    ['notes/plan.md', 'notes/plan.md'],
    ['#results', '#results'],
    ['./x', './x'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['plain words', 'plain words'],
  ])('normalizeLinkInput(%s)', (input, expected) => {
    expect(normalizeLinkInput(input)).toBe(expected);
  });

  it('goes below a selection near the top and stays inside the wrapper', () => {
    const anchor = { top: 10, bottom: 30, centerX: 990, spaceAbove: 10, wrapperWidth: 1000 };
    expect(placeBubble(anchor, 178, 34)).toEqual({ top: 38, left: 1000 - 178 - 4 });
    expect(placeBubble({ ...anchor, spaceAbove: 200, centerX: 20 }, 178, 34)).toEqual({ top: 10 - 34 - 8, left: 4 });
  });
});

describe('reading highlight in a book', () => {
  const book = '# One\n\nfirst text\n\n# Two\n\nsecond text\n\nmore\n';
  it('maps a block of the chapter shown to the whole body', () => {
    // chapter 1 is "# Two", "second text", "more": its block 1 is block 3 of the body
    expect(wholeBodyIndex(book, 1, 1)).toBe(3);
    expect(wholeBodyIndex(book, 0, 1)).toBe(1);
    expect(wholeBodyIndex(`---\ntheme: x\n---\n${book}`, 1, 2)).toBe(4);
  });
  it('refuses a block it cannot find', () => {
    expect(wholeBodyIndex(book, 5, 0)).toBeNull();
    expect(wholeBodyIndex(book, 1, 9)).toBeNull();
  });
});
