import { describe, expect, it } from 'vitest';
import { isWordStart, scoreFileQuery, scoreQuery, scoreWord } from './fuzzy';

describe('scoreWord', () => {
  it.each([
    ['of', 'Open File', 9.15],
    ['open', 'File: Open…', 23.13],
    ['tt', 'Toggle Theme', 9.12],
  ])('%s against %s scores %d', (word, text, score) => {
    expect(scoreWord(word, text)).toBeCloseTo(score, 5);
  });

  it('scores an empty word 1 and never matches a text shorter than the word', () => {
    expect(scoreWord('', 'anything')).toBe(1);
    expect(scoreWord('abcdef', 'abc')).toBe(0);
    expect(scoreWord('xyz', 'File: Open')).toBe(0);
  });

  it('ignores case', () => {
    expect(scoreWord('OPEN', 'open')).toBe(scoreWord('open', 'open'));
  });
});

describe('isWordStart', () => {
  it.each([
    ['Open File', 5, true],
    ['a/b', 2, true],
    ['camelCase', 5, true],
    ['camelcase', 5, false],
    ['ABC', 1, false],
    ['v2Beta', 2, true],
  ])('%s at %d is %s', (text, i, expected) => {
    expect(isWordStart(text, i)).toBe(expected);
  });
});

describe('scoreQuery', () => {
  it('needs every word to match', () => {
    expect(scoreQuery('save as', 'File: Save As…')).toBeGreaterThan(0);
    expect(scoreQuery('save zz', 'File: Save As…')).toBe(0);
    expect(scoreQuery('   ', 'x')).toBe(1);
  });

  it('ranks "Save As" above "Save" for the query save as', () => {
    expect(scoreQuery('save as', 'File: Save As…')).toBeGreaterThan(scoreQuery('save as', 'File: Save'));
  });
});

describe('scoreFileQuery', () => {
  it('prefers a match on the name over one through the folder path', () => {
    const byName = scoreFileQuery('notes', 'notes.md', '/home/u/a/notes.md');
    const byFolder = scoreFileQuery('notes', 'todo.md', '/home/u/notes/todo.md');
    expect(byFolder).toBeGreaterThan(0);
    expect(byName).toBeGreaterThan(byFolder);
  });
});
