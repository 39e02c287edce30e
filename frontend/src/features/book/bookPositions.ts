// Where each book was left: chapter and relative page, per document path, in
// the browser storage. Every failure (storage off or full, unreadable text) is
// dropped: a lost position only means the book opens at its start.

export const BOOK_POSITIONS_KEY = 'kova.bookpos.v1';
export const MAX_REMEMBERED_BOOKS = 200;

export interface BookPosition {
  /** Chapter index. */
  c: number;
  /** Fraction 0..1 through the chapter's pages. */
  r: number;
  /** Time of saving, ms since the epoch. */
  t: number;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readBookPositions(): Record<string, BookPosition> {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(BOOK_POSITIONS_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, BookPosition>)
      : {};
  } catch {
    return {};
  }
}

export function getBookPosition(path: string): BookPosition | null {
  const found = readBookPositions()[path];
  return found && typeof found.c === 'number' && typeof found.r === 'number' ? found : null;
}

export function saveBookPosition(path: string, chapter: number, fraction: number, now: number = Date.now()): void {
  try {
    const all = readBookPositions();
    all[path] = { c: chapter, r: Math.min(1, Math.max(0, fraction)), t: now };
    const paths = Object.keys(all);
    if (paths.length > MAX_REMEMBERED_BOOKS) {
      paths
        .sort((a, b) => (all[a].t ?? 0) - (all[b].t ?? 0))
        .slice(0, paths.length - MAX_REMEMBERED_BOOKS)
        .forEach((old) => delete all[old]);
    }
    storage()?.setItem(BOOK_POSITIONS_KEY, JSON.stringify(all));
  } catch {
    // storage full or disabled: the position is not remembered
  }
}
