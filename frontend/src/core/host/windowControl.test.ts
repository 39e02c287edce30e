import { describe, expect, it } from 'vitest';
import { centredPosition, isUsableSize, logicalSizeToStore } from './windowControl';

const monitor = { size: { width: 1920, height: 1080 }, position: { x: 100, y: 0 } };

describe('window size and place', () => {
  it.each([
    [{ width: 0, height: 800 }, false],
    [{ width: 800, height: -1 }, false],
    [{ width: '800', height: '600' }, false],
    [null, false],
    [{ width: 800, height: 600 }, true],
  ])('a stored size %o is usable: %s', (size, usable) => {
    expect(isUsableSize(size)).toBe(usable);
  });

  it('centres on the monitor, and puts a window larger than it at its top-left corner', () => {
    expect(centredPosition(monitor, { width: 1600, height: 1000 })).toEqual({ x: 260, y: 40 });
    expect(centredPosition(monitor, { width: 2500, height: 1500 })).toEqual({ x: 100, y: 0 });
  });

  it.each([
    [{ width: 1920, height: 1200 }, 1.5, false, { width: 1280, height: 800 }],
    [{ width: 1920, height: 1200 }, 1, true, null],
    [{ width: 0, height: 1200 }, 1, false, null],
  ])('a resize to %o at scale %s (maximised %s) stores %o', (physical, scale, maximized, stored) => {
    expect(logicalSizeToStore(physical, scale, maximized)).toEqual(stored);
  });
});
