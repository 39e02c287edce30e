import { describe, expect, it } from 'vitest';
import { documentStats, formatTokenCount, readingStats } from './readingStats';

describe('readingStats', () => {
  it('counts CJK characters and Latin words', () => {
    expect(readingStats('Hello, world! 你好')).toEqual({ cjkChars: 2, latinWords: 2, words: 4, tokens: 6, minutes: 1 });
  });

  // The count as first written: CJK characters, then the runs between spaces that hold a letter or a number.
  const byPieces = (text: string) => {
    const cjk = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/gu;
    const latin = text
      .replace(cjk, ' ')
      .split(/\s+/)
      .filter((piece) => /[\p{L}\p{N}]/u.test(piece)).length;
    return { cjkChars: text.match(cjk)?.length ?? 0, latinWords: latin };
  };

  it.each([
    ['no-break\u00a0space, tabs\tand\r\nline ends'],
    ['Café naïve résumé — “quotes” ... -- ** ## 42'],
    ['漢字かなカナ한글mixed中文words字字'],
    ['astral 𠀀𠀁 Han, emoji 😀👍🏽 and math 𝐀𝐁'],
    ['a lone \ud800 high and \udc00 low surrogate'],
    ['\u2028line\u2029para\ufeffbom\u3000ideographic space'],
    [''],
  ])('counts %j as splitting it into pieces did', (text) => {
    expect(readingStats(text)).toMatchObject(byPieces(text));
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
