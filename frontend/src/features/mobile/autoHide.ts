// The reading chrome's auto-hide: a scroll sum that restarts when the
// direction turns, hiding after 24 pixels down and showing after 12 up, and
// the taps that bring hidden controls back.

export const HIDE_AFTER_PX = 24;
export const SHOW_AFTER_PX = 12;
export const TAP_MAX_MS = 350;
export const TAP_MAX_TRAVEL_PX = 12;

/** Follows one scroll container's position and says when the controls should change. */
export class ScrollAutoHide {
  private sum = 0;

  /** `start`: the container's position when following begins, so that the first scroll counts too. */
  constructor(private last: number | null = null) {}

  /** Feeds a new scroll position; answers 'hide', 'show' or nothing. */
  update(position: number, shown: boolean): 'hide' | 'show' | null {
    if (this.last === null) {
      this.last = position;
      return null;
    }
    const delta = position - this.last;
    this.last = position;
    if (delta === 0) return null;
    if (Math.sign(delta) !== Math.sign(this.sum)) this.sum = 0;
    this.sum += delta;
    if (shown && this.sum > HIDE_AFTER_PX) {
      this.sum = 0;
      return 'hide';
    }
    if (!shown && this.sum < -SHOW_AFTER_PX) {
      this.sum = 0;
      return 'show';
    }
    return null;
  }

  reset(): void {
    this.last = null;
    this.sum = 0;
  }
}

const INTERACTIVE = 'a, button, input, textarea, select, .qn-interact, [contenteditable=""], [contenteditable="true"]';

/** A short, still touch on something that is not a control. */
export function isRevealingTap(
  target: Element | null,
  start: { x: number; y: number; at: number },
  end: { x: number; y: number; at: number },
): boolean {
  if (end.at - start.at > TAP_MAX_MS) return false;
  if (Math.hypot(end.x - start.x, end.y - start.y) > TAP_MAX_TRAVEL_PX) return false;
  if (!target) return true;
  if ((target as HTMLElement).isContentEditable) return false;
  return !target.closest(INTERACTIVE);
}
