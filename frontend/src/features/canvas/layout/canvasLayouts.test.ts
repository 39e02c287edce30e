import { describe, expect, it } from 'vitest';
import { newNode, type CanvasEdge, type CanvasModel } from '../model/canvasModel';
import {
  argumentLayout,
  autoPlaceCanvas,
  forceLayout,
  graphRoots,
  hubLayout,
  layeredLayout,
  radialLayout,
  removeOverlaps,
  treeLayout,
} from './canvasLayouts';

const edge = (from: string, to: string, rel?: CanvasEdge['rel']): CanvasEdge => ({
  from,
  to,
  fromSide: null,
  toSide: null,
  arrow: 'to',
  label: null,
  color: null,
  ...(rel ? { rel } : {}),
});
const model = (ids: string[], edges: CanvasEdge[] = []): CanvasModel => ({
  viewport: null,
  nodes: ids.map((id) => newNode(id, id)),
  edges,
});
const positions = (m: CanvasModel) => Object.fromEntries(m.nodes.map((n) => [n.id, [n.x, n.y]]));

describe('placing unplaced nodes', () => {
  it('leaves a fully placed canvas untouched', () => {
    const m = model(['a', 'b']);
    m.nodes.forEach((n, i) => Object.assign(n, { x: i, y: i }));
    autoPlaceCanvas(m);
    expect(positions(m)).toEqual({ a: [0, 0], b: [1, 1] });
  });

  it('lays a chain out as a tree', () => {
    const m = model(['a', 'b', 'c'], [edge('a', 'b'), edge('b', 'c')]);
    autoPlaceCanvas(m);
    expect(positions(m)).toEqual({ a: [0, 0], b: [340, 0], c: [680, 0] });
  });

  it('centres a parent on its leaves', () => {
    const m = model(['r', 'x', 'y'], [edge('r', 'x'), edge('r', 'y')]);
    expect(treeLayout(m)).toBe(true);
    expect(positions(m)).toEqual({ r: [0, 42], x: [340, 0], y: [340, 84] });
  });

  it('does not take two trees, a cycle or a shared child for one tree', () => {
    expect(treeLayout(model(['a', 'b', 'c', 'd'], [edge('a', 'b'), edge('c', 'd')]))).toBe(false);
    expect(treeLayout(model(['a', 'b', 'c'], [edge('a', 'b'), edge('b', 'a')]))).toBe(false);
    expect(treeLayout(model(['a', 'b', 'c'], [edge('a', 'c'), edge('b', 'c')]))).toBe(false);
  });

  it('arranges arguments around a claim, opposing ones on the left', () => {
    const m = model(
      ['claim', 's1', 's2', 's3', 'o'],
      [
        edge('s1', 'claim', 'supports'),
        edge('s2', 'claim', 'supports'),
        edge('s3', 'claim', 'supports'),
        edge('o', 'claim', 'opposes'),
      ],
    );
    autoPlaceCanvas(m);
    expect(positions(m)).toEqual({
      claim: [-125, -30],
      s1: [245, -141],
      s2: [245, -47],
      s3: [245, 47],
      o: [-495, -47],
    });
    expect(m.edges.map((e) => `${e.fromSide}/${e.toSide}`)).toEqual([
      'left/right',
      'left/right',
      'left/right',
      'right/left',
    ]);
  });

  it('puts the leaves of a star without relations on one ring around the hub', () => {
    const m = model(
      ['hub', 'a', 'b', 'c', 'd', 'e'],
      ['a', 'b', 'c', 'd', 'e'].map((id) => edge(id, 'hub')),
    );
    expect(argumentLayout(m)).toBe(false);
    expect(hubLayout(m)).toBe(true);
    expect(m.nodes[0]).toMatchObject({ x: -125, y: -30 });
    // First leaf at the top, radius 380.
    expect(m.nodes[1]).toMatchObject({ x: -125, y: -410 });
    for (const n of m.nodes.slice(1)) {
      expect(Math.abs(Math.hypot(n.x! + 125, n.y! + 30) - 380)).toBeLessThan(1);
    }
  });

  it('spreads two unconnected nodes apart with whole numbers', () => {
    const m = model(['a', 'b']);
    autoPlaceCanvas(m);
    const [a, b] = m.nodes;
    expect(Number.isInteger(a.x) && Number.isInteger(b.y)).toBe(true);
    const apart = Math.abs(a.x! - b.x!) >= 250 + 26 || Math.abs(a.y! - b.y!) >= 60 + 26;
    expect(apart).toBe(true);
  });

  it('puts new nodes in a grid below the placed ones', () => {
    const m = model(['p', 'q', 'new']);
    Object.assign(m.nodes[0], { x: -40, y: 0 });
    Object.assign(m.nodes[1], { x: 100, y: 440 });
    autoPlaceCanvas(m);
    expect(m.nodes[2]).toMatchObject({ x: -40, y: 580 });
  });
});

describe('overlaps and relayouts', () => {
  it('separates two overlapping boxes along the smaller overlap', () => {
    const m = model(['a', 'b']);
    Object.assign(m.nodes[0], { x: 0, y: 0 });
    Object.assign(m.nodes[1], { x: 10, y: 0 });
    removeOverlaps(m);
    expect(positions(m)).toEqual({ a: [0, -43], b: [10, 43] });
  });

  it('puts a separate cycle far beyond the layered tree', () => {
    const m = model(['r', 'c1', 'c2'], [edge('c1', 'c2'), edge('c2', 'c1')]);
    layeredLayout(m, 'h');
    expect(positions(m)).toEqual({ r: [0, 0], c1: [340000, 0], c2: [340340, 0] });
    layeredLayout(m, 'v');
    expect(positions(m)).toEqual({ r: [0, 0], c1: [0, 100000], c2: [0, 100100] });
  });

  it('centres a lone radial root, halves going up', () => {
    const m = model(['a']);
    m.nodes[0].width = 251;
    radialLayout(m);
    expect(positions(m)).toEqual({ a: [-125, -30] });
    const ring = model(['r', 'x', 'y'], [edge('r', 'x'), edge('r', 'y')]);
    radialLayout(ring);
    expect(positions(ring)).toEqual({ r: [-125, -30], x: [95, -30], y: [-345, -30] });
  });

  it('takes the first node as root when every node has a parent', () => {
    expect(graphRoots(model(['a', 'b'], [edge('a', 'b'), edge('b', 'a')])).roots).toEqual(['a']);
  });

  it('computes the force arrangement over every pair, however many nodes there are', () => {
    const count = 320;
    const ids = Array.from({ length: count }, (_, i) => `n${i}`);
    const links = Array.from({ length: count / 2 }, (_, i) => edge(`n${i}`, `n${(i * 7 + 3) % count}`));
    const m = model(ids, links);
    forceLayout(m);
    // The scheme step by step: repulsion of every pair, attraction along edges, a cooling limit.
    const p = ids.map((_, i) => [200 * Math.cos(i), 200 * Math.sin(i)]);
    const ends = links.map((e) => [ids.indexOf(e.from), ids.indexOf(e.to)]);
    for (let step = 0, limit = 400; step < 250; step++, limit *= 0.97) {
      const d = p.map(() => [0, 0]);
      for (let i = 0; i < count; i++)
        for (let j = i + 1; j < count; j++) {
          const [vx, vy] = [p[i][0] - p[j][0], p[i][1] - p[j][1]];
          const l = Math.hypot(vx, vy) || 0.01;
          const f = (180 * 180) / l / l;
          d[i][0] += vx * f;
          d[i][1] += vy * f;
          d[j][0] -= vx * f;
          d[j][1] -= vy * f;
        }
      for (const [a, b] of ends) {
        const [vx, vy] = [p[a][0] - p[b][0], p[a][1] - p[b][1]];
        const l = Math.hypot(vx, vy) || 0.01;
        const f = l / 180;
        d[a][0] -= vx * f;
        d[a][1] -= vy * f;
        d[b][0] += vx * f;
        d[b][1] += vy * f;
      }
      d.forEach(([x, y], i) => {
        const l = Math.hypot(x, y) || 0.01;
        const move = Math.min(l, limit);
        p[i][0] += (x / l) * move;
        p[i][1] += (y / l) * move;
      });
    }
    const off = m.nodes.map((n, i) => Math.max(Math.abs(n.x! - p[i][0]), Math.abs(n.y! - p[i][1])));
    expect(Math.max(...off)).toBeLessThanOrEqual(0.5 + 1e-6);
  });

  it('spreads and separates a large canvas to distinct whole positions', () => {
    const count = 900;
    const ids = Array.from({ length: count }, (_, i) => `n${i}`);
    const m = model(
      ids,
      Array.from({ length: count / 2 }, (_, i) => edge(`n${i}`, `n${(i * 7 + 3) % count}`)),
    );
    forceLayout(m);
    removeOverlaps(m);
    expect(m.nodes.every((n) => Number.isInteger(n.x) && Number.isInteger(n.y))).toBe(true);
    expect(new Set(m.nodes.map((n) => `${n.x},${n.y}`)).size).toBe(count);
  });
});
