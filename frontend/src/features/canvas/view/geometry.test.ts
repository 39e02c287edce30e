import { describe, expect, it } from 'vitest';
import { newNode } from '../model/canvasModel';
import { canvasBounds, facingSide, nodeRect, rectsOverlap, sideAnchor, sideMidpoint } from './geometry';
import { snapPosition, nextNodeId } from './dragging';

const box = { x: 0, y: 0, w: 100, h: 50 };

describe('canvas geometry', () => {
  it.each([
    ['top', 0, { x: 15, y: 0 }],
    ['top', 1, { x: 85, y: 0 }],
    ['bottom', 0.5, { x: 50, y: 50 }],
    ['left', 0.2, { x: 0, y: 10 }],
    ['right', 0.85, { x: 100, y: 42.5 }],
  ] as const)('sideAnchor on %s at %s', (side, fraction, point) => {
    expect(sideAnchor(box, side, fraction)).toEqual(point);
  });

  it('faces the other box, horizontally on a tie', () => {
    expect(facingSide(box, { ...box, y: 200 })).toBe('bottom');
    expect(facingSide(box, { ...box, y: -200 })).toBe('top');
    expect(facingSide(box, { ...box, x: -300 })).toBe('left');
    expect(facingSide(box, { ...box, x: 100, y: 100 })).toBe('right');
    expect(facingSide(box, box)).toBe('right');
    expect(sideMidpoint(box, 'left')).toEqual({ x: 0, y: 25 });
  });

  it('does not count touching boxes as overlapping', () => {
    expect(rectsOverlap(box, { ...box, x: 100 })).toBe(false);
    expect(rectsOverlap(box, { ...box, x: 99 })).toBe(true);
  });

  it('bounds a canvas, and an empty one as one unit', () => {
    expect(canvasBounds({ viewport: null, nodes: [], edges: [] })).toEqual({ x: 0, y: 0, w: 1, h: 1 });
    const nodes = [newNode('a', '', { x: 100, y: 50 }), newNode('b', '', { x: -10, y: 0, width: 20, height: 20 })];
    expect(canvasBounds({ viewport: null, nodes, edges: [] })).toEqual({ x: -10, y: 0, w: 360, h: 110 });
    expect(nodeRect(newNode('c'))).toEqual({ x: 0, y: 0, w: 250, h: 60 });
  });
});

describe('snapping and ids', () => {
  const other = { x: 300, y: 300, w: 250, h: 60 };
  it.each([
    // left edge 6 units from the other box's centre line (425) snaps to it and shows the guide there
    [419, 0, { x: 425, vx: 425 }],
    // exactly 7 units away is no snap: the grid takes it
    [418, 0, { x: 416, vx: null }],
    // top edge near the other's bottom edge (360)
    [0, 357, { y: 360, hy: 360 }],
  ])('a box at (%s, %s) snaps to %j', (x, y, expected) => {
    expect(snapPosition(x, y, 250, 60, [other])).toMatchObject(expected);
  });

  it('rounds only when snapping is off', () => {
    expect(snapPosition(419.4, 3.6, 250, 60, [other], 8, false)).toEqual({ x: 419, y: 4, vx: null, hy: null });
    expect(snapPosition(13, 3, 250, 60, [], 0)).toEqual({ x: 16, y: 0, vx: null, hy: null });
  });

  it('fills gaps in node ids', () => {
    expect(
      nextNodeId(
        new Map([
          ['n1', 1],
          ['n3', 3],
        ]),
      ),
    ).toBe('n2');
    expect(nextNodeId(new Map())).toBe('n1');
  });
});
