// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { currentHeadingId } from './sidePanels';

afterEach(() => document.body.replaceChildren());

/** Headings at the given tops (null: no box, as in a closed fold), in a window 1000 px high. */
function page(tops: (number | null)[]) {
  const headings = tops.map((top, i) => {
    const el = document.createElement('h2');
    el.id = `h-${i}`;
    el.getClientRects = () => (top === null ? [] : [{}]) as unknown as DOMRectList;
    el.getBoundingClientRect = () => ({ top: top ?? 0 }) as DOMRect;
    document.body.append(el);
    return { id: el.id, text: el.id, level: 2 };
  });
  return headings;
}

describe('the heading being read', () => {
  it.each([
    ['the first before any reaches the reading line', [500, 900, 1400], 'h-0'],
    ['the last at or above the reading line (200 px)', [-900, -300, 150, 202, 700], 'h-2'],
    ['one just past the line by a pixel still counts', [-50, 201, 260], 'h-1'],
    ['a heading without a box is passed over', [-900, -400, null, 180, null, 900], 'h-3'],
    ['every heading above the line', [-3000, -2000, -1000, -10], 'h-3'],
  ])('%s', (_what, tops, expected) => {
    Object.defineProperty(window, 'innerHeight', { value: 1000, configurable: true });
    expect(currentHeadingId(page(tops))).toBe(expected);
  });

  it('searches a long outline instead of measuring every heading', () => {
    const tops = Array.from({ length: 4000 }, (_, i) => i * 40 - 120_000);
    const headings = page(tops);
    let measured = 0;
    for (const h of headings) {
      const el = document.getElementById(h.id)!;
      const rect = el.getBoundingClientRect;
      el.getBoundingClientRect = () => (measured++, rect());
    }
    expect(currentHeadingId(headings)).toBe('h-3005');
    expect(measured).toBeLessThan(40);
  });
});

describe('the heading being read in a long document', () => {
  it('measures a heading in a part off screen by its part, never the heading itself', () => {
    Object.defineProperty(window, 'innerHeight', { value: 1000, configurable: true });
    const body = document.createElement('div');
    body.className = 'markdown-body';
    body.setAttribute('data-kova-long', '');
    document.body.append(body);
    // Parts of 10 headings 100 px apart; only the part at the view (the fifth) is drawn.
    const headings = [];
    let measuredSkipped = 0;
    for (let part = 0; part < 10; part++) {
      const group = document.createElement('div');
      group.className = 'kova-group';
      const top = (part - 4) * 1000 - 500;
      group.getBoundingClientRect = () => ({ top }) as DOMRect;
      body.append(group);
      for (let i = 0; i < 10; i++) {
        const el = document.createElement('h2');
        el.id = `h-${part}-${i}`;
        const drawn = part === 4;
        el.checkVisibility = (options?: CheckVisibilityOptions) => drawn || !options?.contentVisibilityAuto;
        el.getClientRects = () => [{}] as unknown as DOMRectList;
        el.getBoundingClientRect = () => {
          if (!drawn) measuredSkipped++;
          return { top: top + i * 100 } as DOMRect;
        };
        group.append(el);
        headings.push({ id: el.id, text: el.id, level: 2 });
      }
    }
    // The reading line is at 200 px: the seventh heading of the drawn part.
    expect(currentHeadingId(headings)).toBe('h-4-7');
    expect(measuredSkipped).toBe(0);
  });
});
