// Two helpers of the About dialog: the active document's counts and the platform test that
// labels the default-application button.

export interface DocumentStats {
  chars: number;
  words: number;
  chineseChars: number;
  englishWords: number;
  lines: number;
  tokenEstimate: number;
}

export function documentStats(text: string | null | undefined): DocumentStats | null {
  if (!text) return null;
  const chars = text.replace(/\s/g, '').length;
  const chineseChars = (text.match(/[\u4e00-\u9fff\u3400-\u4dbf]/g) ?? []).length;
  const englishWords = (text.match(/[a-zA-Z0-9]+/g) ?? []).length;
  return {
    chars,
    words: chineseChars + englishWords,
    chineseChars,
    englishWords,
    lines: text.split('\n').length,
    tokenEstimate: Math.round(englishWords / 0.75 + chineseChars * 1.5),
  };
}

export const isLinuxDesktop: boolean = typeof navigator !== 'undefined' && /linux/i.test(navigator.userAgent);
