import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isRestoringScroll, keepPlaceInView, restoreScroll } from './scrollRestore';

// A scroller whose offset is clamped to its content's height, as a laid-out page's is; the
// content grows when the test says so, and the resize observers are told then.
let observers: Array<() => void> = [];
let scroller: HTMLElement;
let stopRestore: () => void = () => undefined;
// The latest restore, so that each test ends with none running.
const restore = (position: number) => (stopRestore = restoreScroll(scroller, position));
let contentHeight = 0;
const VIEWPORT = 500;

function grow(height: number): void {
  contentHeight = height;
  for (const notify of observers) notify();
}

beforeEach(() => {
  observers = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private readonly callback: () => void) {}
      observe() {
        observers.push(this.callback);
      }
      disconnect() {
        observers = observers.filter((o) => o !== this.callback);
      }
    },
  );
  scroller = document.createElement('div');
  scroller.appendChild(document.createElement('div'));
  document.body.appendChild(scroller);
  let offset = 0;
  Object.defineProperty(scroller, 'scrollTop', {
    get: () => offset,
    set: (value: number) => {
      offset = Math.max(0, Math.min(value, contentHeight - VIEWPORT));
    },
  });
  contentHeight = 800;
});

afterEach(() => {
  stopRestore();
  scroller.remove();
  vi.unstubAllGlobals();
});

describe('restoring a scroll position', () => {
  it('follows the content as it grows until the position is reached, then lets go', () => {
    restore(12_000);
    expect(scroller.scrollTop).toBe(300);
    expect(isRestoringScroll(scroller)).toBe(true);
    grow(6_000);
    expect(scroller.scrollTop).toBe(5_500);
    grow(20_000);
    expect(scroller.scrollTop).toBe(12_000);
    expect(isRestoringScroll(scroller)).toBe(false);
    // Later growth (an edit, an image) leaves the reader's place alone.
    scroller.scrollTop = 700;
    grow(30_000);
    expect(scroller.scrollTop).toBe(700);
  });

  it('lets go at once where the content already reaches the position', () => {
    restore(200);
    expect(scroller.scrollTop).toBe(200);
    expect(isRestoringScroll(scroller)).toBe(false);
    expect(observers).toHaveLength(0);
  });

  it.each(['keydown', 'pointerdown', 'wheel', 'touchstart'])('stops on the reader’s %s', (type) => {
    restore(12_000);
    window.dispatchEvent(new Event(type));
    expect(isRestoringScroll(scroller)).toBe(false);
    grow(20_000);
    expect(scroller.scrollTop).toBe(300);
  });

  it('a later restore of the same scroller replaces the earlier one, which can no longer stop it', () => {
    const stopEarlier = restore(12_000);
    restore(4_000);
    stopEarlier();
    expect(isRestoringScroll(scroller)).toBe(true);
    grow(20_000);
    expect(scroller.scrollTop).toBe(4_000);
    expect(observers).toHaveLength(0);
  });

  it('the returned stop ends its own restore', () => {
    const stop = restore(12_000);
    stop();
    grow(20_000);
    expect(scroller.scrollTop).toBe(300);
  });
});

describe('keeping a place of the content at the top', () => {
  it('follows the place each time the content above it changes size, until the reader acts', () => {
    grow(20_000);
    // A place 1,000 px down, below a diagram whose height changes.
    let diagram = 300;
    const placeOf = () => diagram + 700;
    stopRestore = keepPlaceInView(scroller, placeOf);
    expect(scroller.scrollTop).toBe(1_000);
    diagram = 600;
    grow(20_300);
    expect(scroller.scrollTop).toBe(1_300);
    expect(isRestoringScroll(scroller)).toBe(true);
    window.dispatchEvent(new Event('wheel'));
    diagram = 100;
    grow(19_800);
    expect(scroller.scrollTop).toBe(1_300);
  });

  it('waits while the place is not on the page yet', () => {
    let written = false;
    stopRestore = keepPlaceInView(scroller, () => (written ? 2_000 : null));
    expect(scroller.scrollTop).toBe(0);
    written = true;
    grow(10_000);
    expect(scroller.scrollTop).toBe(2_000);
  });
});
