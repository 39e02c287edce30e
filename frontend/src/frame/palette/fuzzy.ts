// The small fuzzy scorer of quick open and the command palette: contiguous
// runs and matches at word starts and camel-case humps score higher, and
// shorter texts win ties.

const WORD_BREAKERS = new Set([' ', '/', '\\', '-', '_', '.', '(', ')', '[', ']']);
const UPPER_A = 65;
const UPPER_Z = 90;

export function isWordStart(text: string, i: number): boolean {
  if (i === 0) return true;
  const before = text[i - 1];
  if (WORD_BREAKERS.has(before)) return true;
  const code = before.charCodeAt(0);
  if ((code >= 9 && code <= 13) || (code > 127 && /\s/.test(before))) return true;
  const here = text.charCodeAt(i);
  if (here < UPPER_A || here > UPPER_Z) return false;
  return before === before.toLowerCase();
}

// The palette scores the same names and paths on every keystroke; their lower-case forms are kept.
const LOWER_CACHE_LIMIT = 100_000;
const lowerCache = new Map<string, string>();
function lower(text: string): string {
  let cached = lowerCache.get(text);
  if (cached === undefined) {
    if (lowerCache.size >= LOWER_CACHE_LIMIT) lowerCache.clear();
    cached = text.toLowerCase();
    lowerCache.set(text, cached);
  }
  return cached;
}

/** Whether the word's characters occur in the text in order: the cheap test before any scoring. */
function isSubsequence(word: string, text: string): boolean {
  let at = -1;
  for (let i = 0; i < word.length; i++) {
    at = text.indexOf(word[i], at + 1);
    if (at < 0) return false;
  }
  return true;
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

/** `scoreWord` for a word and text already in lower case beside the text as written. */
export function scoreLowerWord(lowerWord: string, text: string, lowerText: string): number {
  if (lowerWord.length === 0) return 1;
  if (lowerWord.length > text.length || !isSubsequence(lowerWord, lowerText)) return 0;
  const best = Math.max(contiguousScore(lowerWord, text, lowerText), subsequenceScore(lowerWord, text, lowerText));
  return best > 0 ? best + 0.01 * Math.max(0, 24 - text.length) : 0;
}

/** How well one query word matches a text; 0 is no match. */
export function scoreWord(word: string, text: string): number {
  return scoreLowerWord(lower(word), text, lower(text));
}

/** The query's words in lower case. */
export const queryWords = (query: string) => lower(query).split(/\s+/).filter(Boolean);

/** Every word of the query must match the title; the scores add up. */
export function scoreQuery(query: string, title: string): number {
  const words = queryWords(query);
  if (words.length === 0) return 1;
  const lowerTitle = lower(title);
  let total = 0;
  for (const word of words) {
    const score = scoreLowerWord(word, title, lowerTitle);
    if (score === 0) return 0;
    total += score;
  }
  return total;
}

/** `scoreFileQuery` for words, name and path already in lower case. */
export function scoreFileWords(
  words: readonly string[],
  name: string,
  lowerName: string,
  path: string,
  lowerPath: string,
): number {
  if (words.length === 0) return 1;
  let total = 0;
  for (const word of words) {
    const onName = scoreLowerWord(word, name, lowerName);
    const score = onName > 0 ? onName * 4 : scoreLowerWord(word, path, lowerPath);
    if (score === 0) return 0;
    total += score;
  }
  return total;
}

/** A word matching the file name counts four times; else it may match the full path. */
export function scoreFileQuery(query: string, name: string, path: string): number {
  return scoreFileWords(queryWords(query), name, lower(name), path, lower(path));
}
