import { afterEach, describe, expect, it, vi } from 'vitest';
import { Direction, type EditorView } from '@codemirror/view';
import { BLINK_MS, BLINK_TIMEOUT_MS, CaretBlink, caretPlace } from './sourceCaret';

interface Layout {
  scrollTop: number;
  scrollLeft: number;
  scale: number;
  direction: Direction;
}

// A view whose scroller's box starts at (100, 50) on the page, 600 px wide inside, 700 px outside.
function viewAt(
  { scrollTop, scrollLeft, scale, direction }: Layout,
  coords: { left: number; top: number; bottom: number } | null,
) {
  return {
    state: { selection: { main: { head: 5, assoc: 0 } } },
    coordsAtPos: () => (coords ? { ...coords, right: coords.left } : null),
    scrollDOM: {
      getBoundingClientRect: () => ({ left: 100, top: 50, right: 100 + 700 * scale, bottom: 50 + 400 * scale }),
      clientWidth: 600,
      scrollLeft,
      scrollTop,
    },
    textDirection: direction,
    scaleX: scale,
    scaleY: scale,
  } as unknown as EditorView;
}

describe('the drawn caret', () => {
  const at = (layout: Partial<Layout>): Layout => ({
    scrollTop: 0,
    scrollLeft: 0,
    scale: 1,
    direction: Direction.LTR,
    ...layout,
  });
  it.each([
    ['unscrolled', at({}), { left: 130, top: 70, height: 20 }],
    ['scrolled far down a long note', at({ scrollTop: 787_000 }), { left: 130, top: 787_070, height: 20 }],
    ['scrolled sideways', at({ scrollTop: 40, scrollLeft: 25 }), { left: 155, top: 110, height: 20 }],
    ['in a page zoomed by two', at({ scrollTop: 10, scale: 2 }), { left: 65, top: 45, height: 10 }],
    ['right to left', at({ direction: Direction.RTL }), { left: 30, top: 70, height: 20 }],
  ])('stands where the text puts it in the scroller, %s', (_, layout, expected) => {
    expect(caretPlace(viewAt(layout, { left: 230, top: 120, bottom: 140 }))).toEqual(expected);
  });

  it('is not placed when the caret has no coordinates', () => {
    expect(caretPlace(viewAt(at({}), null))).toBeNull();
  });
});

describe('the caret blink', () => {
  afterEach(() => {
    vi.useRealTimers();
  });
  const blinking = () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    const turns: boolean[] = [];
    const blink = new CaretBlink((shown) => turns.push(shown));
    return { blink, turns };
  };

  it('blinks after a move, then rests shown with nothing left to run', () => {
    const { blink, turns } = blinking();
    blink.restart();
    vi.advanceTimersByTime(BLINK_MS * 2);
    expect(turns).toEqual([false, true, false, true]);
    vi.advanceTimersByTime(BLINK_TIMEOUT_MS);
    expect(turns.at(-1)).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    const count = turns.length;
    vi.advanceTimersByTime(BLINK_TIMEOUT_MS * 10);
    expect(turns.length).toBe(count);
  });

  it('shows at once on a move and counts the rest from the last one', () => {
    const { blink, turns } = blinking();
    blink.restart();
    vi.advanceTimersByTime(BLINK_TIMEOUT_MS - BLINK_MS / 4);
    blink.restart();
    vi.advanceTimersByTime(BLINK_TIMEOUT_MS - BLINK_MS);
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(BLINK_MS * 2);
    expect(vi.getTimerCount()).toBe(0);
    expect(turns.at(-1)).toBe(true);
  });

  it('stops shown when the window or the editor loses the focus', () => {
    const { blink, turns } = blinking();
    blink.restart();
    vi.advanceTimersByTime(BLINK_MS / 2);
    expect(turns).toEqual([false]);
    blink.stop();
    expect(turns).toEqual([false, true]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
