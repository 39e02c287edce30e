import { beforeEach, describe, expect, it } from 'vitest';
import type { GrepMatch } from '../../core/channel/commandTypes';
import type { DocMeta } from './docMeta';
import {
  highlightSegments,
  pushSearchHistory,
  rankContentMatches,
  resetLibrarySearchForTests,
  searchHistory,
  setLibrarySearchOpen,
  titleMatches,
} from './librarySearch';
import { createZephIndex } from './zephIndex';

const doc = (path: string, title: string, tags: string[] = [], category: string | null = null): DocMeta => ({
  path,
  title,
  folder: path.slice(0, path.lastIndexOf('/')),
  tags,
  category,
  links: [],
  confidence: null,
});

const hits = (path: string, n: number): GrepMatch[] =>
  Array.from({ length: n }, (_, i) => ({ path, line: i + 1, text: `line ${i}` }));

beforeEach(() => resetLibrarySearchForTests());

describe('highlightSegments', () => {
  it.each([
    [
      'xabyAb',
      'AB',
      [
        ['x', false],
        ['ab', true],
        ['y', false],
        ['Ab', true],
      ],
    ],
    [
      'abab',
      'ab',
      [
        ['ab', true],
        ['ab', true],
      ],
    ],
    [
      'aaa',
      'aa',
      [
        ['aa', true],
        ['a', false],
      ],
    ],
    ['nothing', 'zz', [['nothing', false]]],
    ['text', '  ', [['text', false]]],
    [
      'c++ rocks',
      ' c++ ',
      [
        ['c++', true],
        [' rocks', false],
      ],
    ],
  ])('%s with %s', (text, query, expected) => {
    expect(highlightSegments(text, query).map((s) => [s.text, s.hit])).toEqual(expected);
  });
});

describe('rankContentMatches', () => {
  it('adds 5 for a title hit and ranks the file better connected to the other hits first', () => {
    const index = createZephIndex();
    index.ingest([
      doc('/a/a.md', 'Alpha', ['x']),
      doc('/b/b.md', 'Beta', ['x']),
      doc('/c/c.md', 'Gamma', ['y']),
      doc('/e/e.md', 'Epsilon', ['y']),
      doc('/f/f.md', 'Phi', ['y']),
      doc('/k/plain.md', 'Plain query here'),
    ]);
    const { ranked, related } = rankContentMatches(
      [...hits('/c/c.md', 2), ...hits('/a/a.md', 2), ...hits('/b/b.md', 2), ...hits('/k/plain.md', 2)],
      'QUERY',
      index,
    );
    expect(ranked.map((r) => r.path)).toEqual(['/k/plain.md', '/a/a.md', '/b/b.md', '/c/c.md']);
    const [plain, a, b, c] = ranked;
    // a and b reinforce each other through the tag they share; equal scores keep the reply order.
    expect(a.score).toBe(b.score);
    expect(a.score).toBeGreaterThan(c.score);
    expect(plain.score - 5).toBeLessThan(a.score);
    expect(a.matches).toHaveLength(2);
    expect(related.map((r) => r.path).sort()).toEqual(['/e/e.md', '/f/f.md']);
  });

  it('keeps at most three related documents, rounded to two decimals', () => {
    const index = createZephIndex();
    index.ingest(Array.from({ length: 8 }, (_, i) => doc(`/n/d${i}.md`, `D${i}`, ['t'])));
    const { ranked, related } = rankContentMatches(hits('/n/d0.md', 7), 'q', index);
    expect(ranked).toEqual([expect.objectContaining({ path: '/n/d0.md', score: 10 })]);
    expect(related).toHaveLength(3);
    for (const r of related) expect(Math.round(r.activation * 100) / 100).toBe(r.activation);
  });

  it('gives no activation bonus when nothing is activated', () => {
    const { ranked, related } = rankContentMatches(hits('/x/unindexed.md', 3), 'unindexed', createZephIndex());
    // The file name stands in for the title of a path the index does not hold.
    expect(ranked[0].score).toBe(8);
    expect(related).toEqual([]);
  });
});

describe('titleMatches', () => {
  it('lists prefix matches of title or file name before substring matches', () => {
    const index = createZephIndex();
    index.ingest([doc('/n/zebra.md', 'About notes'), doc('/n/notes.md', 'Misc'), doc('/n/other.md', 'Notes')]);
    expect(titleMatches('notes', index)).toEqual(['/n/notes.md', '/n/other.md', '/n/zebra.md']);
  });

  it('sees documents added, changed and removed after an earlier search', () => {
    const index = createZephIndex();
    index.ingest([doc('/n/a.md', 'Alpha')]);
    expect(titleMatches('beta', index)).toEqual([]);
    index.ingest([doc('/n/b.md', 'Beta')]);
    index.upsert([doc('/n/a.md', 'Beta too')]);
    expect(titleMatches('beta', index)).toEqual(['/n/a.md', '/n/b.md']);
    index.remove('/n/b.md');
    expect(titleMatches('beta', index)).toEqual(['/n/a.md']);
  });
});

describe('search history', () => {
  it('keeps ten entries, most recent first, and moves a repeated query to the front', () => {
    for (let i = 0; i < 12; i++) pushSearchHistory(`q${i}`);
    expect(searchHistory()).toHaveLength(10);
    expect(searchHistory()[0]).toBe('q11');
    pushSearchHistory('  q5 ');
    expect(searchHistory().slice(0, 2)).toEqual(['q5', 'q11']);
    expect(searchHistory().filter((h) => h === 'q5')).toHaveLength(1);
    pushSearchHistory('   ');
    expect(searchHistory()[0]).toBe('q5');
  });

  it('closing the panel stores nothing for an empty query', () => {
    setLibrarySearchOpen(true);
    setLibrarySearchOpen(false);
    expect(searchHistory()).toEqual([]);
  });
});
