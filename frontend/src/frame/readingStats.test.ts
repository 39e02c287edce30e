import { describe, expect, it } from 'vitest';
import { documentStats, formatTokenCount, ReadingCounter, readingStats } from './readingStats';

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

describe('ReadingCounter: a change counts only the words around it', () => {
  const base = 'Alpha beta, 漢字 gamma\tdelta\n\nepsilon 😀 zeta-eta theta.';
  it.each([
    ['a letter inside a word', (t: string) => t.replace('gamma', 'gammas')],
    ['a space that splits a word', (t: string) => t.replace('zeta-eta', 'zeta- eta')],
    ['a space that joins two words', (t: string) => t.replace('beta, ', 'beta,')],
    ['a word typed at the start', (t: string) => `New ${t}`],
    ['a word typed at the end', (t: string) => `${t} end`],
    ['CJK typed between words', (t: string) => t.replace('delta', 'del字ta')],
    ['an astral character next to the change', (t: string) => t.replace('😀 ', '😀x ')],
    ['everything deleted', () => ''],
    ['a line pasted in the middle', (t: string) => t.replace('\n\n', '\n\nPasted line of words 42.\n')],
    ['the same letters repeated', () => 'aa aa aa'],
  ])('%s', (_name, change) => {
    const counter = new ReadingCounter();
    counter.count(base);
    const next = change(base);
    expect(counter.count(next)).toEqual(readingStats(next));
    expect(counter.count(base)).toEqual(readingStats(base));
  });

  it('gives nothing when more than the limit would be counted again, and keeps its last text', () => {
    const counter = new ReadingCounter();
    const long = 'word '.repeat(1000);
    expect(counter.count(long)).toEqual(readingStats(long));
    expect(counter.count('other '.repeat(1000), 100)).toBeNull();
    expect(counter.count(`${long}x`, 100)).toEqual(readingStats(`${long}x`));
  });

  it('a run of typing in a long text keeps the count the whole text gives', () => {
    const counter = new ReadingCounter();
    let text = 'Some words here. '.repeat(200);
    counter.count(text);
    for (const [at, typed] of [
      [100, 'a'],
      [100, ' '],
      [3000, 'xy z'],
      [0, '字'],
      [text.length, ' w'],
    ] as const) {
      text = text.slice(0, at) + typed + text.slice(at);
      expect(counter.count(text, 64)).toEqual(readingStats(text));
    }
  });
});
