// Carries an edit of a block's serialized Markdown over onto the block's source as written, so
// that what the user did not touch keeps its own markup (`_x_`, `*` bullets, bare links, escapes).
// Pure text; the caller checks that the result renders what the block shows.

// Characters that must agree after a mismatch before the two texts count as in step again.
const ANCHOR = 2;
// How far either text may run ahead while the two are out of step.
const REACH = 48;

/** The length of the common start of `a` and `b`. */
export function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

/** The length of the common end of `a` and `b`, at most `limit`. */
export function commonSuffix(a: string, b: string, limit: number): number {
  let i = 0;
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

/** A stretch where the two texts differ: `from` [i0, i1) stands where `to` has [j0, j1). */
interface Gap {
  i0: number;
  i1: number;
  j0: number;
  j1: number;
}

/** The stretches where `to` differs from `from`, walking both from the start; null when they drift apart. */
function gapsBetween(from: string, to: string): Gap[] | null {
  const gaps: Gap[] = [];
  let i = 0;
  let j = 0;
  while (i < from.length) {
    if (j < to.length && from.charCodeAt(i) === to.charCodeAt(j)) {
      i++;
      j++;
      continue;
    }
    let found: Gap | null = null;
    for (let cost = 1; cost <= 2 * REACH && !found; cost++) {
      for (let di = Math.max(0, cost - REACH); di <= Math.min(cost, REACH); di++) {
        const dj = cost - di;
        if (i + di > from.length || j + dj > to.length) continue;
        const atEnd = i + di === from.length;
        if (atEnd ? j + dj === to.length : to.startsWith(from.slice(i + di, i + di + ANCHOR), j + dj)) {
          found = { i0: i, i1: i + di, j0: j, j1: j + dj };
          break;
        }
      }
    }
    if (!found) return null;
    gaps.push(found);
    i = found.i1;
    j = found.j1;
  }
  if (j < to.length) gaps.push({ i0: i, i1: i, j0: j, j1: to.length });
  return gaps;
}

/**
 * A point of `from` and its place in `to`. A point inside a stretch where the texts differ moves to
 * that stretch's start (`start` side) or end, so the stretch is replaced whole; at a stretch's start
 * it stays before what only `to` has there.
 */
function place(gaps: Gap[], point: number, side: 'start' | 'end'): { from: number; to: number } {
  let shift = 0;
  for (const gap of gaps) {
    if (point < gap.i0) break;
    if (point === gap.i0) return { from: point, to: gap.j0 };
    if (point < gap.i1) return side === 'start' ? { from: gap.i0, to: gap.j0 } : { from: gap.i1, to: gap.j1 };
    shift = gap.j1 - gap.i1;
  }
  return { from: point, to: point + shift };
}

/**
 * `source` with the change from `before` to `after` made at the matching place, where `before` is
 * the block as the serializer writes it unedited and `after` as it writes it now. Null when the
 * change cannot be placed.
 */
export function spliceEdit(source: string, before: string, after: string): string | null {
  if (before === after) return source;
  if (source === before) return after;
  const prefix = commonPrefix(before, after);
  const suffix = commonSuffix(before, after, Math.min(before.length, after.length) - prefix);
  const gaps = gapsBetween(before, source);
  if (!gaps) return null;
  const head = place(gaps, prefix, 'start');
  const tail = place(gaps, before.length - suffix, 'end');
  if (head.to > tail.to) return null;
  const middle = after.slice(head.from, after.length - (before.length - tail.from));
  return source.slice(0, head.to) + middle + source.slice(tail.to);
}
