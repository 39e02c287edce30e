// The small fuzzy scorer of quick open and the command palette: contiguous
// runs and matches at word starts and camel-case humps score higher, and
// shorter texts win ties.

const WORD_BREAKERS = new Set([' ', '\t', '\n', '\r', '/', '\\', '-', '_', '.', '(', ')', '[', ']']);

export function isWordStart(text: string, i: number): boolean {
  if (i === 0) return true;
  const before = text[i - 1];
  if (WORD_BREAKERS.has(before) || /\s/.test(before)) return true;
  const here = text[i];
  return before === before.toLowerCase() && here >= 'A' && here <= 'Z';
}

function contiguousScore(word: string, text: string, lowerText: string): number {
  const at = lowerText.indexOf(word);
  if (at < 0) return 0;
  return 2 * word.length + 3 * (word.length - 1) + (isWordStart(text, at) ? 6 : 0);
}

function subsequenceScore(word: string, text: string, lowerText: string): number {
  let score = 0;
  let previous = -1;
  for (const ch of word) {
    let found = -1;
    let first = -1;
    for (let i = lowerText.indexOf(ch, previous + 1); i >= 0; i = lowerText.indexOf(ch, i + 1)) {
      if (first < 0) first = i;
      if (isWordStart(text, i)) {
        found = i;
        break;
      }
    }
    if (found < 0) found = first;
    if (found < 0) return 0;
    score += 2;
    if (previous >= 0 && found === previous + 1) score += 3;
    if (isWordStart(text, found)) score += 4;
    if (previous >= 0 && found > previous + 1) score -= Math.min(3, found - previous - 1);
    previous = found;
  }
  return Math.max(1, score);
}

/** How well one query word matches a text; 0 is no match. */
export function scoreWord(word: string, text: string): number {
  if (word.length === 0) return 1;
  if (word.length > text.length) return 0;
  const lowerWord = word.toLowerCase();
  const lowerText = text.toLowerCase();
  const best = Math.max(contiguousScore(lowerWord, text, lowerText), subsequenceScore(lowerWord, text, lowerText));
  return best > 0 ? best + 0.01 * Math.max(0, 24 - text.length) : 0;
}

const wordsOf = (query: string) => query.split(/\s+/).filter(Boolean);

/** Every word of the query must match the title; the scores add up. */
export function scoreQuery(query: string, title: string): number {
  const words = wordsOf(query);
  if (words.length === 0) return 1;
  let total = 0;
  for (const word of words) {
    const score = scoreWord(word, title);
    if (score === 0) return 0;
    total += score;
  }
  return total;
}

/** A word matching the file name counts four times; else it may match the full path. */
export function scoreFileQuery(query: string, name: string, path: string): number {
  const words = wordsOf(query);
  if (words.length === 0) return 1;
  let total = 0;
  for (const word of words) {
    const onName = scoreWord(word, name);
    const score = onName > 0 ? onName * 4 : scoreWord(word, path);
    if (score === 0) return 0;
    total += score;
  }
  return total;
}
