// The auto-hide's scroll sum and its thresholds.

import { describe, expect, it } from 'vitest';
import { ScrollAutoHide } from './autoHide';

/** Feeds positions in turn, flipping `shown` as the tracker says; returns the final state and the verdicts. */
function scroll(positions: number[], shown = true) {
  const tracker = new ScrollAutoHide();
  const verdicts: string[] = [];
  for (const position of positions) {
    const verdict = tracker.update(position, shown);
    if (verdict) {
      verdicts.push(verdict);
      shown = verdict === 'show';
    }
  }
  return { shown, verdicts };
}

describe('scroll auto-hide', () => {
  it.each([
    ['30 down hides', [0, 30], ['hide']],
    ['24 down is not yet past the threshold', [0, 24], []],
    ['30 down then 10 up stays hidden', [0, 30, 20], ['hide']],
    ['30 down then 13 up shows again', [0, 30, 17], ['hide', 'show']],
    ['the sum restarts at each turn', [0, 20, 15, 35], []],
    ['small steps add up', [0, 10, 20, 30], ['hide']],
    ['a turn restarts the upward sum too', [0, 30, 22, 25, 14], ['hide']],
  ])('%s', (_name, positions, verdicts) => {
    expect(scroll(positions).verdicts).toEqual(verdicts);
  });

  it('counts the first scroll from where following began', () => {
    expect(new ScrollAutoHide(0).update(30, true)).toBe('hide');
    expect(new ScrollAutoHide(400).update(420, true)).toBeNull();
  });

  it('does not hide what is hidden or show what is shown', () => {
    const tracker = new ScrollAutoHide();
    tracker.update(100, false);
    expect(tracker.update(200, false)).toBeNull();
    const other = new ScrollAutoHide();
    other.update(100, true);
    expect(other.update(50, true)).toBeNull();
  });

  it('starts afresh after a reset', () => {
    const tracker = new ScrollAutoHide();
    tracker.update(0, true);
    tracker.update(20, true);
    tracker.reset();
    tracker.update(500, true);
    expect(tracker.update(510, true)).toBeNull();
  });
});
