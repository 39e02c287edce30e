// The main window starts hidden; it is shown once the first frame is drawn so
// that the user never sees an empty page. A timer backs up the frame callback
// for a slow first frame; whichever fires first wins.

import { invokePlugin, isInsideShell } from '../channel/ipc';

const REVEAL_TIMEOUT_MS = 250;

let revealed = false;
let placed: Promise<unknown> = Promise.resolve();
let shown = false;
let painted = false;
let notePainted: () => void = () => {};
const paintedOnce = new Promise<void>((resolve) => (notePainted = resolve));
const afterShown: (() => void)[] = [];

function showSettled(): void {
  shown = true;
  for (const run of afterShown.splice(0)) setTimeout(run, 0);
}

/**
 * Holds the window's show until `ready` settles (its size and place are restored), so that the
 * page may render meanwhile without the user seeing the window at another size or place.
 */
export function revealAfter(ready: Promise<unknown>): void {
  placed = ready.catch(() => {});
}

/** Shows and focuses the window, at most once per run. */
export async function revealWindow(): Promise<void> {
  if (revealed || !isInsideShell()) return;
  revealed = true;
  performance.mark('kova:reveal-asked');
  try {
    await placed;
    await invokePlugin('window', 'show');
    performance.mark('kova:reveal-shown');
    showSettled();
    await invokePlugin('window', 'set_focus');
  } catch (err) {
    console.error('reveal window failed', err);
  } finally {
    if (!shown) showSettled();
  }
}

/**
 * Runs `work` in a task of its own once the window's show call has settled (at once in a plain
 * browser): work that is only warming up for later stays off the path to the first shown window.
 */
export function whenWindowShown(work: () => void): void {
  if (shown || !isInsideShell()) setTimeout(work, 0);
  else afterShown.push(work);
}

/** Reveals the window after two animation frames or after 250 ms, whichever comes first. */
export function scheduleRevealWindow(): void {
  requestAnimationFrame(() => requestAnimationFrame(() => void revealWindow()));
  setTimeout(() => void revealWindow(), REVEAL_TIMEOUT_MS);
}

/** Notes that the shown window has drawn its first frame. */
export function markWindowPainted(): void {
  painted = true;
  notePainted();
}

/** Settles once the shown window has drawn its first frame; at once in a plain browser. */
export function whenWindowPainted(): Promise<void> {
  return isInsideShell() ? paintedOnce : Promise.resolve();
}

/** Whether the window has drawn its first frame; always true in a plain browser. */
export function windowPainted(): boolean {
  return painted || !isInsideShell();
}
