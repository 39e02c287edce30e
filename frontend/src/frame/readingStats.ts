// The counts the status bar and the About dialog show for a document: the
// status bar's reading statistics and the dialog's simpler document count.

const CJK = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/gu;

export interface ReadingStats {
  cjkChars: number;
  latinWords: number;
  words: number;
  tokens: number;
  minutes: number;
}

// What a character is to the count: space and CJK characters end a word, a letter or a number
// makes a run of other characters a word. Kinds of the first plane are learnt once each; a long
// document is counted on every edit, and splitting it into pieces took 70-120 ms for 1 MB.
const SPACE = 1;
const WORD = 2;
const CJK_CHAR = 3;
const OTHER = 4;
const CJK_ONE = new RegExp(`^${CJK.source}$`, 'u');
const kinds = new Uint8Array(0x10000);

function kindOf(char: string): number {
  if (CJK_ONE.test(char)) return CJK_CHAR;
  if (/^\s$/u.test(char)) return SPACE;
  if (/^[\p{L}\p{N}]$/u.test(char)) return WORD;
  return OTHER;
}

interface Counts {
  cjkChars: number;
  latinWords: number;
}

/** The counts of text[from, to); `from` and `to` are the text's ends or stand before a space. */
function countRange(text: string, from: number, to: number): Counts {
  let cjkChars = 0;
  let latinWords = 0;
  let runIsWord = false;
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i);
    let kind: number;
    if (code >= 0xd800 && code <= 0xdbff) {
      const point = text.codePointAt(i)!;
      kind = kindOf(String.fromCodePoint(point));
      if (point > 0xffff) i++;
    } else {
      kind = kinds[code] || (kinds[code] = kindOf(text[i]));
    }
    if (kind === SPACE || kind === CJK_CHAR) {
      if (runIsWord) latinWords++;
      runIsWord = false;
      if (kind === CJK_CHAR) cjkChars++;
    } else if (kind === WORD) {
      runIsWord = true;
    }
  }
  if (runIsWord) latinWords++;
  return { cjkChars, latinWords };
}

function statsOf({ cjkChars, latinWords }: Counts): ReadingStats {
  const words = cjkChars + latinWords;
  return {
    cjkChars,
    latinWords,
    words,
    tokens: Math.round(cjkChars * 1.5 + latinWords * 1.3),
    minutes: words === 0 ? 0 : Math.max(1, Math.round(latinWords / 200 + cjkChars / 350)),
  };
}

export function readingStats(text: string): ReadingStats {
  return statsOf(countRange(text, 0, text.length));
}

/** A space of the first plane outside the surrogates: words never run across one. */
function isSpaceAt(text: string, i: number): boolean {
  const code = text.charCodeAt(i);
  if (code >= 0xd800 && code <= 0xdfff) return false;
  return (kinds[code] || (kinds[code] = kindOf(text[i]))) === SPACE;
}

/**
 * Counts a text by what changed since the text it counted last: only the words around the
 * change are counted again (a key in a long note), found between the parts both texts share.
 */
export class ReadingCounter {
  private text: string | null = null;
  private counts: Counts = { cjkChars: 0, latinWords: 0 };

  /** The stats of `text`, or null when more than `limit` characters would be counted again. */
  count(text: string, limit = Infinity): ReadingStats | null {
    const before = this.text;
    if (before === text) return statsOf(this.counts);
    if (before === null) {
      if (text.length > limit) return null;
      this.take(text, countRange(text, 0, text.length));
      return statsOf(this.counts);
    }
    const shorter = Math.min(before.length, text.length);
    let start = 0;
    while (start < shorter && before.charCodeAt(start) === text.charCodeAt(start)) start++;
    let end = 0;
    while (
      end < shorter - start &&
      before.charCodeAt(before.length - 1 - end) === text.charCodeAt(text.length - 1 - end)
    )
      end++;
    // Out to a space on either side, within what both texts share.
    let from = start;
    while (from > 0 && !isSpaceAt(before, from - 1)) from--;
    let to = before.length - end;
    while (to < before.length && !isSpaceAt(before, to)) to++;
    const toNow = to + text.length - before.length;
    if (toNow - from > limit) return null;
    const gone = countRange(before, from, to);
    const come = countRange(text, from, toNow);
    this.take(text, {
      cjkChars: this.counts.cjkChars - gone.cjkChars + come.cjkChars,
      latinWords: this.counts.latinWords - gone.latinWords + come.latinWords,
    });
    return statsOf(this.counts);
  }

  private take(text: string, counts: Counts): void {
    this.text = text;
    this.counts = counts;
  }
}

export function formatTokenCount(tokens: number): string {
  return tokens >= 10000 ? `${(tokens / 1000).toFixed(1)}k` : String(tokens);
}

export interface DocumentStats {
  chars: number;
  chineseChars: number;
  englishWords: number;
  words: number;
  lines: number;
  tokenEstimate: number;
}

export function documentStats(text: string): DocumentStats | null {
  if (!text) return null;
  const chineseChars = text.match(/[\u4e00-\u9fff\u3400-\u4dbf]/g)?.length ?? 0;
  const englishWords = text.match(/[A-Za-z0-9]+/g)?.length ?? 0;
  return {
    chars: text.replace(/\s/g, '').length,
    chineseChars,
    englishWords,
    words: chineseChars + englishWords,
    lines: text.split('\n').length,
    tokenEstimate: Math.round(englishWords / 0.75 + chineseChars * 1.5),
  };
}
