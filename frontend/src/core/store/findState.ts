/** The match after `current` among `matches`, wrapping from the last to the first; 0 without matches. */
export function nextMatch(current: number, matches: number): number {
  return matches > 0 ? (current % matches) + 1 : current;
}

export function previousMatch(current: number, matches: number): number {
  if (matches === 0) return current;
  return current <= 1 ? matches : current - 1;
}

export const FONT_MIN = 12;
export const FONT_MAX = 28;
export const FONT_STEP = 2;
export const clampFontSize = (size: number) => Math.min(FONT_MAX, Math.max(FONT_MIN, size));
