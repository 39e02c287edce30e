// An excerpt fit to show on a card, or nothing: shouting is dropped, a text that starts in
// the middle of a sentence starts at the next one, and a long cut-off text ends at a word.

const SENTENCE_END = /[.!?。！？]\s+(?=[A-Z0-9“"(])/g;
const FINAL = /[.!?。！？…]$/;

export function cleanExcerpt(excerpt: string | null | undefined): string | null {
  let text = (excerpt ?? '').trim();
  if (!text) return null;
  const letters = text.match(/[A-Za-z]/g) ?? [];
  const capitals = letters.filter((c) => c >= 'A' && c <= 'Z').length;
  if (letters.length > 20 && capitals > letters.length * 0.6) return null;
  if (/^[a-z]/.test(text)) {
    SENTENCE_END.lastIndex = 0;
    const found = SENTENCE_END.exec(text);
    if (!found || found.index >= 80) return null;
    text = text.slice(found.index + found[0].length);
  }
  if (text.length >= 130 && !FINAL.test(text)) text = `${text.replace(/\s+\S*$/, '')}…`;
  return text || null;
}
