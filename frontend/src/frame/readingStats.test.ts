import { describe, expect, it } from 'vitest';
import { documentStats, formatTokenCount, readingStats } from './readingStats';

describe('readingStats', () => {
  it('counts CJK characters and Latin words', () => {
    expect(readingStats('Hello, world! 你好')).toEqual({ cjkChars: 2, latinWords: 2, words: 4, tokens: 6, minutes: 1 });
  });

  it('gives nothing for punctuation and Markdown marks only', () => {
    expect(readingStats('# **')).toMatchObject({ words: 0, minutes: 0 });
  });

  it.each([
    ['word '.repeat(400), 2],
    ['word '.repeat(100), 1],
    ['字'.repeat(700), 2],
  ])('reading time of a long text', (text, minutes) => {
    expect(readingStats(text).minutes).toBe(minutes);
  });
});

describe('formatTokenCount', () => {
  it.each([
    [9999, '9999'],
    [10000, '10.0k'],
    [12345, '12.3k'],
  ])('%d shows as %s', (n, shown) => expect(formatTokenCount(n)).toBe(shown));
});

describe('documentStats', () => {
  it('counts the About dialog figures', () => {
    expect(documentStats('Hello, world! 你好')).toEqual({
      chars: 14,
      chineseChars: 2,
      englishWords: 2,
      words: 4,
      lines: 1,
      tokenEstimate: 6,
    });
  });

  it('has none for an empty text and counts an empty last line', () => {
    expect(documentStats('')).toBeNull();
    expect(documentStats('a\n')?.lines).toBe(2);
  });
});
