import { describe, expect, it } from 'vitest';
import { newNode, type CanvasEdge, type CanvasModel } from '../model/canvasModel';
import {
  arrowMarkerId,
  curvedPath,
  distanceToSegment,
  edgeGeometry,
  orthogonalPath,
  smoothPathThrough,
  spreadEdgeAnchors,
} from './edges';

const edge = (from: string, to: string, extra: Partial<CanvasEdge> = {}): CanvasEdge => ({
  from,
  to,
  fromSide: null,
  toSide: null,
  arrow: 'to',
  label: null,
  color: null,
  ...extra,
});

describe('edge anchors and routes', () => {
  it('spreads the ends that share a side by the other node’s position', () => {
    const model: CanvasModel = {
      viewport: null,
      nodes: [
        newNode('hub', '', { x: 0, y: 0 }),
        newNode('low', '', { x: 600, y: 200 }),
        newNode('high', '', { x: 600, y: 0 }),
      ],
      edges: [edge('hub', 'low', { fromSide: 'right' }), edge('hub', 'high', { fromSide: 'right' })],
    };
    spreadEdgeAnchors(model);
    expect(model.edges.map((e) => e._fromFrac)).toEqual([2 / 3, 1 / 3]);
    model.nodes.push(newNode('mid', '', { x: 600, y: 100 }));
    model.edges.push(edge('hub', 'mid', { fromSide: 'right' }));
    spreadEdgeAnchors(model);
    expect(model.edges.map((e) => e._fromFrac)).toEqual([3 / 4, 1 / 4, 2 / 4]);
  });

  it('routes an orthogonal edge from a bottom side vertically, across, then vertically', () => {
    expect(orthogonalPath({ x: 0, y: 0 }, 'bottom', [], { x: 100, y: 200 })).toBe('M0,0 L0,100 L100,100 L100,200');
    expect(orthogonalPath({ x: 0, y: 0 }, 'right', [], { x: 100, y: 200 })).toBe('M0,0 L50,0 L50,200 L100,200');
    expect(orthogonalPath({ x: 0, y: 0 }, 'right', [{ x: 50, y: 50 }], { x: 100, y: 100 })).toBe(
      'M0,0 L50,0 L50,50 L50,100 L100,100',
    );
  });

  it('gives a curved edge arms of at least 40, else 0.4 of its length', () => {
    expect(curvedPath({ x: 0, y: 0 }, { x: 50, y: 0 }, 'right', 'left')).toBe('M0,0 C40,0 10,0 50,0');
    expect(curvedPath({ x: 0, y: 0 }, { x: 200, y: 0 }, 'right', 'left')).toBe('M0,0 C80,0 120,0 200,0');
  });

  it('runs a smooth route through its points', () => {
    expect(smoothPathThrough({ x: 0, y: 0 })).toBe('');
    expect(smoothPathThrough({ x: 0, y: 0 }, { x: 6, y: 0 })).toBe('M0,0 L6,0');
    expect(smoothPathThrough({ x: 0, y: 0 }, { x: 6, y: 6 }, { x: 12, y: 0 })).toBe('M0,0 C1,1 4,6 6,6 C8,6 11,1 12,0');
  });

  it('puts the label on the middle waypoint, or halfway', () => {
    const nodes = new Map([
      ['a', newNode('a', '', { x: 0, y: 0 })],
      ['b', newNode('b', '', { x: 500, y: 0 })],
    ]);
    expect(edgeGeometry(edge('a', 'b', { route: 'straight' }), nodes)).toEqual({
      d: 'M250,30 L500,30',
      midX: 375,
      midY: 30,
    });
    const via = edgeGeometry(
      edge('a', 'b', {
        route: 'straight',
        waypoints: [
          { x: 1, y: 2 },
          { x: 3, y: 4 },
        ],
      }),
      nodes,
    );
    expect(via).toMatchObject({ d: 'M250,30 L1,2 L3,4 L500,30', midX: 1, midY: 2 });
    expect(edgeGeometry(edge('a', 'ghost'), nodes)).toBeNull();
  });

  it('names markers by relation and measures distance to a segment', () => {
    expect(['is-a', 'causes', 'opposes', undefined].map(arrowMarkerId)).toEqual([
      'qn-canvas-arrow-is-a',
      'qn-canvas-arrow-causes',
      'qn-canvas-arrow',
      'qn-canvas-arrow',
    ]);
    expect(distanceToSegment({ x: 5, y: 5 }, { x: 0, y: 0 }, { x: 10, y: 0 })).toBe(5);
    expect(distanceToSegment({ x: 3, y: 4 }, { x: 0, y: 0 }, { x: 0, y: 0 })).toBe(5);
  });
});
