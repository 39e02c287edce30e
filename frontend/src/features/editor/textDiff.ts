// The stretches where one text differs from another, as few as can be: a shortest edit script
// over characters, for texts that differ in a few places (a block before and after typing).

/** Old text [from, to) stands where the new text has [newFrom, newTo). */
export interface Hunk {
  from: number;
  to: number;
  newFrom: number;
  newTo: number;
}

/** The hunks that turn `a` into `b`; null when they differ in more than `limit` characters. */
export function textHunks(a: string, b: string, limit = 400): Hunk[] | null {
  const n = a.length;
  const m = b.length;
  const max = Math.min(n + m, limit);
  const offset = max + 1;
  let v: Int32Array = new Int32Array(2 * max + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  for (let d = 0; d <= max && found < 0; d++) {
    trace.push(v.slice());
    for (let k = -d; k <= d; k += 2) {
      let x =
        k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a.charCodeAt(x) === b.charCodeAt(y)) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return null;
  // Back from the end: each step is one character taken out of `a` or put in from `b`.
  const steps: { x: number; y: number; del: boolean }[] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    v = trace[d];
    const k = x - y;
    const down = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]);
    const prevK = down ? k + 1 : k - 1;
    const prevX = v[offset + prevK];
    const prevY = prevX - prevK;
    while (x > prevX + (down ? 0 : 1) && y > prevY + (down ? 1 : 0)) {
      x--;
      y--;
    }
    if (down) steps.push({ x, y: y - 1, del: false });
    else steps.push({ x: x - 1, y, del: true });
    x = prevX;
    y = prevY;
  }
  steps.reverse();
  const hunks: Hunk[] = [];
  for (const step of steps) {
    const last = hunks[hunks.length - 1];
    const from = step.x;
    const newFrom = step.y;
    if (last && last.to === from && last.newTo === newFrom) {
      if (step.del) last.to++;
      else last.newTo++;
    } else hunks.push({ from, to: from + (step.del ? 1 : 0), newFrom, newTo: newFrom + (step.del ? 0 : 1) });
  }
  return hunks;
}
