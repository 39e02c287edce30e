import { describe, expect, it } from 'vitest';
import { newNode, type CanvasEdge, type CanvasModel } from '../model/canvasModel';
import { handleTarget, oppositeSide, resizeBox } from './handles';

const start = { x: 0, y: 0, right: 250, bottom: 60 };
const edge = (from: string, to: string): CanvasEdge => ({
  from,
  to,
  fromSide: null,
  toSide: null,
  arrow: 'to',
  label: null,
  color: null,
});
const targetIn = (model: CanvasModel, id: string, side: string) =>
  handleTarget(model, new Map(model.nodes.map((n) => [n.id, n])), id, side);

describe('corner resizing', () => {
  it.each([
    ['nw', { x: 300, y: 100 }, { x: 170, y: 20, width: 80, height: 40 }],
    ['se', { x: -50, y: 10 }, { x: 0, y: 0, width: 80, height: 40 }],
    ['se', { x: 400, y: 300 }, { x: 0, y: 0, width: 400, height: 300 }],
    ['ne', { x: 320.5, y: -20 }, { x: 0, y: -20, width: 321, height: 80 }],
    ['sw', { x: -100, y: 90.4 }, { x: -100, y: 0, width: 350, height: 90 }],
    ['', { x: 400, y: 400 }, { x: 0, y: 0, width: 250, height: 60 }],
  ])('the %s corner dragged to %o gives %o', (corner, p, box) => {
    expect(resizeBox(start, corner, p)).toEqual(box);
  });

  it('keeps no aspect ratio: a square circle node becomes a wide box', () => {
    expect(resizeBox({ x: 10, y: 10, right: 130, bottom: 130 }, 'se', { x: 400, y: 150 })).toEqual({
      x: 10,
      y: 10,
      width: 390,
      height: 140,
    });
  });
});

describe('where a side handle connects or spawns', () => {
  const source = () => newNode('s', '', { x: 0, y: 0 });

  it('spawns in the empty slot 80 units beside the side, the same size as the source', () => {
    const model: CanvasModel = { viewport: null, nodes: [source()], edges: [] };
    expect(targetIn(model, 's', 'right')).toEqual({ spawnAt: { x: 330, y: 0, w: 250, h: 60 } });
    expect(targetIn(model, 's', 'left')).toEqual({ spawnAt: { x: -330, y: 0, w: 250, h: 60 } });
    expect(targetIn(model, 's', 'bottom')).toEqual({ spawnAt: { x: 0, y: 140, w: 250, h: 60 } });
    expect(targetIn(model, 's', 'top')).toEqual({ spawnAt: { x: 0, y: -140, w: 250, h: 60 } });
  });

  it('connects to a node in the first slot, unless the source already points at it', () => {
    const model: CanvasModel = {
      viewport: null,
      nodes: [source(), newNode('t', '', { x: 340, y: 10 })],
      edges: [],
    };
    expect(targetIn(model, 's', 'right')).toEqual({ connectTo: 't' });
    model.edges.push(edge('s', 't'));
    // The next free slot: one step (height + 24) below.
    expect(targetIn(model, 's', 'right')).toEqual({ spawnAt: { x: 330, y: 84, w: 250, h: 60 } });
    model.nodes.push(newNode('u', '', { x: 330, y: 84 }));
    model.edges.push(edge('s', 'u'));
    expect(targetIn(model, 's', 'right')).toEqual({ spawnAt: { x: 330, y: -84, w: 250, h: 60 } });
  });

  it('never connects to a group frame, though the frame takes up its slots', () => {
    const model: CanvasModel = {
      viewport: null,
      nodes: [source(), newNode('g', '', { x: 300, y: -500, width: 400, height: 1100, type: 'group' })],
      edges: [],
    };
    // Every slot within the frame is taken; the last fallback is slot -5.
    expect(targetIn(model, 's', 'right')).toEqual({ spawnAt: { x: 330, y: -420, w: 250, h: 60 } });
  });

  it('takes slot -5 when all eleven slots are taken and knows nothing of unplaced or missing nodes', () => {
    const wall = newNode('w', '', { x: 300, y: -1000, width: 400, height: 2000 });
    const model: CanvasModel = { viewport: null, nodes: [source(), wall], edges: [edge('s', 'w')] };
    expect(targetIn(model, 's', 'right')).toEqual({ spawnAt: { x: 330, y: -420, w: 250, h: 60 } });
    const loose: CanvasModel = { viewport: null, nodes: [newNode('s', '')], edges: [] };
    expect(targetIn(loose, 's', 'right')).toBeNull();
    expect(targetIn(loose, 'nope', 'right')).toBeNull();
  });

  it.each([
    ['right', 'left'],
    ['left', 'right'],
    ['top', 'bottom'],
    ['bottom', 'top'],
    ['middle', 'bottom'],
  ])('the side opposite %s is %s', (side, opposite) => {
    expect(oppositeSide(side)).toBe(opposite);
  });
});
