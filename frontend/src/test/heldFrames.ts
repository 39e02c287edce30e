// A window whose frames come only when the test draws one: requestAnimationFrame callbacks wait
// for drawFrame, and settle lets awaited shell calls finish (setImmediate is left real for it).

import { afterEach, beforeEach, vi } from 'vitest';

let pendingFrames: FrameRequestCallback[] = [];

/** Runs the frame callbacks asked for so far; those they ask for wait for the next frame. */
export function drawFrame(): void {
  const callbacks = pendingFrames;
  pendingFrames = [];
  for (const callback of callbacks) callback(performance.now());
}

export const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

/** Holds frame callbacks until drawFrame, dropping any held before; undo with vi.unstubAllGlobals. */
export function holdFrames(): void {
  pendingFrames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    pendingFrames.push(callback);
    return pendingFrames.length;
  });
}

/** For each test of the calling file: frames held and timeouts faked, both undone with the mocks after it. */
export function holdFramesAndTimersPerTest(): void {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    holdFrames();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
}
