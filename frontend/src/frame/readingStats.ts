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

export function readingStats(text: string): ReadingStats {
  const cjkChars = text.match(CJK)?.length ?? 0;
  const latinWords = text
    .replace(CJK, ' ')
    .split(/\s+/)
    .filter((piece) => /[\p{L}\p{N}]/u.test(piece)).length;
  const words = cjkChars + latinWords;
  return {
    cjkChars,
    latinWords,
    words,
    tokens: Math.round(cjkChars * 1.5 + latinWords * 1.3),
    minutes: words === 0 ? 0 : Math.max(1, Math.round(latinWords / 200 + cjkChars / 350)),
  };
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
