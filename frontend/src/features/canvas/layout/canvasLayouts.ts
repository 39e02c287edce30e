// Positions for unplaced canvas nodes and the automatic relayouts. Every
// arrangement works in place on the model, changes only node positions (the
// argument arrangement also sets edge sides) and leaves whole numbers.
//
// The force arrangement and overlap removal visit every pair of nodes, however
// many there are; a canvas large enough to hold the page with them is laid out
// off the page's thread (offThreadLayout.ts), with the same result.

import { isPlaced, nodeSize, roundHalfUp as rnd, type CanvasModel, type CanvasNode } from '../model/canvasModel';

const TREE_COLUMN = 340;
const TREE_LEAF_GAP = 24;
const LAYERED_ROW = 100;
const ARGUMENT_COLUMN = 370;
const ARGUMENT_LEAF = 94;
const HUB_RING_GAP = 130;
const HUB_ARC = 48;
const RADIAL_RING = 220;
const FORCE_IDEAL = 180;
const FORCE_START_RADIUS = 200;
const FORCE_STEPS = 250;
const FORCE_START_LIMIT = 400;
const FORCE_COOLING = 0.97;
const GRID_GAP = 40;
const GRID_OFFSET = 80;
const OVERLAP_CLEARANCE = 26;

interface Graph {
  byId: Map<string, CanvasNode>;
  /** Edges whose two ends name nodes. */
  edges: { from: string; to: string; rel?: string }[];
  children: Map<string, string[]>;
  inDegree: Map<string, number>;
}

function readGraph(model: CanvasModel): Graph {
  const byId = new Map(model.nodes.map((n) => [n.id, n]));
  const children = new Map(model.nodes.map((n) => [n.id, [] as string[]]));
  const inDegree = new Map(model.nodes.map((n) => [n.id, 0]));
  const edges: Graph['edges'] = [];
  for (const e of model.edges) {
    if (!byId.has(e.from) || !byId.has(e.to)) continue;
    edges.push({ from: e.from, to: e.to, rel: e.rel });
    children.get(e.from)!.push(e.to);
    inDegree.set(e.to, inDegree.get(e.to)! + 1);
  }
  return { byId, edges, children, inDegree };
}

export function graphRoots(model: CanvasModel): {
  roots: string[];
  children: Map<string, string[]>;
  byId: Map<string, CanvasNode>;
} {
  const graph = readGraph(model);
  let roots = model.nodes.filter((n) => graph.inDegree.get(n.id) === 0).map((n) => n.id);
  if (!roots.length && model.nodes.length) roots = [model.nodes[0].id];
  return { roots, children: graph.children, byId: graph.byId };
}

const centreY = (n: CanvasNode) => n.y! + nodeSize(n).height / 2;

export function treeLayout(model: CanvasModel): boolean {
  const graph = readGraph(model);
  const roots = model.nodes.filter((n) => graph.inDegree.get(n.id) === 0);
  if (roots.length !== 1 || model.edges.length !== model.nodes.length - 1) return false;
  if ([...graph.inDegree.values()].some((d) => d > 1)) return false;
  const seen = new Set<string>();
  const stack = [roots[0].id];
  while (stack.length) {
    const id = stack.pop()!;
    if (seen.has(id)) return false;
    seen.add(id);
    stack.push(...graph.children.get(id)!);
  }
  if (seen.size !== model.nodes.length) return false;
  let cursor = 0;
  const place = (id: string, depth: number) => {
    const node = graph.byId.get(id)!;
    node.x = depth * TREE_COLUMN;
    const kids = graph.children.get(id)!;
    if (!kids.length) {
      node.y = cursor;
      cursor += nodeSize(node).height + TREE_LEAF_GAP;
      return;
    }
    for (const kid of kids) place(kid, depth + 1);
    const centres = kids.map((k) => centreY(graph.byId.get(k)!));
    node.y = rnd((Math.min(...centres) + Math.max(...centres)) / 2 - nodeSize(node).height / 2);
  };
  place(roots[0].id, 0);
  return true;
}

interface Adjacency {
  other: string;
  rel?: string;
}

function adjacencies(model: CanvasModel, graph: Graph): Map<string, Adjacency[]> {
  const adj = new Map(model.nodes.map((n) => [n.id, [] as Adjacency[]]));
  for (const e of graph.edges) {
    adj.get(e.from)!.push({ other: e.to, rel: e.rel });
    adj.get(e.to)!.push({ other: e.from, rel: e.rel });
  }
  return adj;
}

function firstHighestDegree(model: CanvasModel, adj: Map<string, Adjacency[]>): CanvasNode {
  let hub = model.nodes[0];
  for (const n of model.nodes) if (adj.get(n.id)!.length > adj.get(hub.id)!.length) hub = n;
  return hub;
}

export function argumentLayout(model: CanvasModel): boolean {
  if (model.nodes.length < 4) return false;
  const graph = readGraph(model);
  const adj = adjacencies(model, graph);
  const hub = firstHighestDegree(model, adj);
  const hubAdj = adj.get(hub.id)!;
  if (hubAdj.length < 3) return false;
  if (!hubAdj.some((a) => a.rel === 'opposes' || a.rel === 'supports' || a.rel === 'causes')) return false;

  const depth = new Map<string, number>([[hub.id, 0]]);
  const side = new Map<string, -1 | 1>();
  const kids = new Map<string, string[]>(model.nodes.map((n) => [n.id, []]));
  const queue = [hub.id];
  for (let q = 0; q < queue.length; q++) {
    const u = queue[q];
    for (const a of adj.get(u)!) {
      if (depth.has(a.other)) continue;
      depth.set(a.other, depth.get(u)! + 1);
      kids.get(u)!.push(a.other);
      side.set(a.other, u === hub.id ? (a.rel === 'opposes' ? -1 : 1) : side.get(u)!);
      queue.push(a.other);
    }
  }
  for (const n of model.nodes) {
    if (depth.has(n.id)) continue;
    depth.set(n.id, 1);
    side.set(n.id, 1);
    kids.get(hub.id)!.push(n.id);
  }

  const sideNodes = new Map<-1 | 1, CanvasNode[]>([
    [-1, []],
    [1, []],
  ]);
  for (const direction of [-1, 1] as const) {
    let cursor = 0;
    const place = (id: string) => {
      const node = graph.byId.get(id)!;
      const { width, height } = nodeSize(node);
      sideNodes.get(direction)!.push(node);
      node.x = direction * depth.get(id)! * ARGUMENT_COLUMN - width / 2;
      const children = kids.get(id)!;
      if (!children.length) {
        node.y = cursor;
        cursor += ARGUMENT_LEAF;
        return;
      }
      children.forEach(place);
      const centres = children.map((k) => centreY(graph.byId.get(k)!));
      node.y = (Math.min(...centres) + Math.max(...centres)) / 2 - height / 2;
    };
    for (const id of kids.get(hub.id)!) if (side.get(id) === direction) place(id);
    for (const node of sideNodes.get(direction)!) node.y! -= cursor / 2;
  }
  const hubSize = nodeSize(hub);
  hub.x = -hubSize.width / 2;
  hub.y = -hubSize.height / 2;
  for (const n of model.nodes) {
    n.x = rnd(n.x!);
    n.y = rnd(n.y!);
  }
  for (const e of model.edges) {
    const from = graph.byId.get(e.from);
    const to = graph.byId.get(e.to);
    if (!from || !to || !isPlaced(from) || !isPlaced(to)) continue;
    const forward = from.x! + nodeSize(from).width / 2 <= to.x! + nodeSize(to).width / 2;
    e.fromSide = forward ? 'right' : 'left';
    e.toSide = forward ? 'left' : 'right';
  }
  return true;
}

export function hubLayout(model: CanvasModel): boolean {
  if (model.nodes.length < 4) return false;
  const graph = readGraph(model);
  const adj = adjacencies(model, graph);
  const hub = firstHighestDegree(model, adj);
  if (adj.get(hub.id)!.length < 3) return false;
  const ring = new Map<string, number>([[hub.id, 0]]);
  const queue = [hub.id];
  for (let q = 0; q < queue.length; q++) {
    for (const a of adj.get(queue[q])!) {
      if (ring.has(a.other)) continue;
      ring.set(a.other, ring.get(queue[q])! + 1);
      queue.push(a.other);
    }
  }
  let unreached = 0;
  for (const n of model.nodes) if (!ring.has(n.id)) ring.set(n.id, 1 + (unreached++ % 2));
  const widest = Math.max(...model.nodes.map((n) => nodeSize(n).width));
  const hubSize = nodeSize(hub);
  hub.x = -rnd(hubSize.width / 2);
  hub.y = -rnd(hubSize.height / 2);
  const rings = new Map<number, CanvasNode[]>();
  for (const n of model.nodes) {
    const r = ring.get(n.id)!;
    if (r === 0) continue;
    if (!rings.has(r)) rings.set(r, []);
    rings.get(r)!.push(n);
  }
  for (const [r, members] of rings) {
    const count = members.length;
    const radius = Math.max(r * (widest + HUB_RING_GAP), (count * (widest + HUB_ARC)) / (2 * Math.PI));
    members.forEach((n, i) => {
      const angle = (2 * Math.PI * i) / count - Math.PI / 2;
      const { width, height } = nodeSize(n);
      n.x = rnd(radius * Math.cos(angle) - width / 2);
      n.y = rnd(radius * Math.sin(angle) - height / 2);
    });
  }
  return true;
}

// ----- force arrangement -----

const K2 = FORCE_IDEAL * FORCE_IDEAL;

export function forceLayout(model: CanvasModel): void {
  const nodes = model.nodes;
  const n = nodes.length;
  if (!n) return;
  const index = new Map(nodes.map((node, i) => [node.id, i]));
  const px = new Float64Array(n);
  const py = new Float64Array(n);
  nodes.forEach((node, i) => {
    px[i] = node.x ?? FORCE_START_RADIUS * Math.cos(i);
    py[i] = node.y ?? FORCE_START_RADIUS * Math.sin(i);
  });
  const links = model.edges
    .filter((e) => index.has(e.from) && index.has(e.to))
    .map((e) => [index.get(e.from)!, index.get(e.to)!] as const);
  const dx = new Float64Array(n);
  const dy = new Float64Array(n);
  let limit = FORCE_START_LIMIT;
  for (let step = 0; step < FORCE_STEPS; step++) {
    dx.fill(0);
    dy.fill(0);
    for (let i = 0; i < n; i++) {
      for (let j = i + 1; j < n; j++) {
        const vx = px[i] - px[j];
        const vy = py[i] - py[j];
        const length = Math.sqrt(vx * vx + vy * vy) || 0.01;
        const fx = (vx / length) * (K2 / length);
        const fy = (vy / length) * (K2 / length);
        dx[i] += fx;
        dy[i] += fy;
        dx[j] -= fx;
        dy[j] -= fy;
      }
    }
    for (const [a, b] of links) {
      const vx = px[a] - px[b];
      const vy = py[a] - py[b];
      const length = Math.sqrt(vx * vx + vy * vy) || 0.01;
      const fx = (vx / length) * ((length * length) / FORCE_IDEAL);
      const fy = (vy / length) * ((length * length) / FORCE_IDEAL);
      dx[a] -= fx;
      dy[a] -= fy;
      dx[b] += fx;
      dy[b] += fy;
    }
    for (let i = 0; i < n; i++) {
      const length = Math.sqrt(dx[i] * dx[i] + dy[i] * dy[i]) || 0.01;
      const move = Math.min(length, limit);
      px[i] += (dx[i] / length) * move;
      py[i] += (dy[i] / length) * move;
    }
    limit *= FORCE_COOLING;
  }
  nodes.forEach((node, i) => {
    node.x = rnd(px[i]);
    node.y = rnd(py[i]);
  });
}

// ----- overlap removal -----

export function removeOverlaps(model: CanvasModel, passes = 80): void {
  const placed = model.nodes.filter(isPlaced);
  const boxes = placed.map((n) => ({
    x: n.x!,
    y: n.y!,
    ...(({ width, height }) => ({ w: width, h: height }))(nodeSize(n)),
  }));
  const n = boxes.length;
  for (let pass = 0; pass < passes; pass++) {
    let overlapped = false;
    for (let i = 0; i < n; i++) {
      const a = boxes[i];
      for (let j = i + 1; j < n; j++) {
        const b = boxes[j];
        const horizontal = Math.min(a.x + a.w + OVERLAP_CLEARANCE, b.x + b.w + OVERLAP_CLEARANCE) - Math.max(a.x, b.x);
        if (horizontal <= 0) continue;
        const vertical = Math.min(a.y + a.h + OVERLAP_CLEARANCE, b.y + b.h + OVERLAP_CLEARANCE) - Math.max(a.y, b.y);
        if (vertical <= 0) continue;
        overlapped = true;
        if (horizontal < vertical) {
          const [left, right] = a.x <= b.x ? [a, b] : [b, a];
          left.x -= horizontal / 2;
          right.x += horizontal / 2;
        } else {
          const [upper, lower] = a.y <= b.y ? [a, b] : [b, a];
          upper.y -= vertical / 2;
          lower.y += vertical / 2;
        }
      }
    }
    if (!overlapped) break;
  }
  placed.forEach((n, i) => {
    n.x = rnd(boxes[i].x);
    n.y = rnd(boxes[i].y);
  });
}

// ----- layered and radial relayouts -----

function levelsFromRoots(model: CanvasModel, unreachedLevel: (k: number) => number): Map<string, number> {
  const { roots, children } = graphRoots(model);
  const level = new Map<string, number>(roots.map((r) => [r, 0]));
  const queue = [...roots];
  for (let q = 0; q < queue.length; q++) {
    for (const kid of children.get(queue[q]) ?? []) {
      if (level.has(kid)) continue;
      level.set(kid, level.get(queue[q])! + 1);
      queue.push(kid);
    }
  }
  let k = 0;
  for (const n of model.nodes) if (!level.has(n.id)) level.set(n.id, unreachedLevel(k++));
  return level;
}

function groupByLevel(model: CanvasModel, level: Map<string, number>): Map<number, CanvasNode[]> {
  const groups = new Map<number, CanvasNode[]>();
  for (const n of model.nodes) {
    const v = level.get(n.id)!;
    if (!groups.has(v)) groups.set(v, []);
    groups.get(v)!.push(n);
  }
  return groups;
}

export function layeredLayout(model: CanvasModel, direction: 'h' | 'v'): void {
  const groups = groupByLevel(
    model,
    levelsFromRoots(model, (k) => 1000 + k),
  );
  for (const [v, members] of groups) {
    members.forEach((n, i) => {
      n.x = direction === 'h' ? v * TREE_COLUMN : i * TREE_COLUMN;
      n.y = direction === 'h' ? i * LAYERED_ROW : v * LAYERED_ROW;
    });
  }
}

export function radialLayout(model: CanvasModel): void {
  const groups = groupByLevel(
    model,
    levelsFromRoots(model, (k) => 1 + (k % 3)),
  );
  for (const [v, members] of groups) {
    members.forEach((n, i) => {
      const { width, height } = nodeSize(n);
      if (v === 0 && members.length === 1) {
        n.x = rnd(-width / 2);
        n.y = rnd(-height / 2);
        return;
      }
      const angle = (2 * Math.PI * i) / members.length;
      n.x = rnd(Math.cos(angle) * RADIAL_RING * v - width / 2);
      n.y = rnd(Math.sin(angle) * RADIAL_RING * v - height / 2);
    });
  }
}

export function autoPlaceCanvas(model: CanvasModel): void {
  const unplaced = model.nodes.filter((n) => !isPlaced(n));
  if (!unplaced.length) return;
  const placed = model.nodes.filter(isPlaced);
  if (!placed.length) {
    if (treeLayout(model)) return;
    if (!argumentLayout(model) && !hubLayout(model)) forceLayout(model);
    removeOverlaps(model);
    return;
  }
  const left = Math.min(...placed.map((n) => n.x!));
  const bottom = Math.max(...placed.map((n) => n.y! + nodeSize(n).height));
  placeInGrid(unplaced, left, bottom + GRID_OFFSET);
}

/** Nodes in a square grid from (left, top), each cell its own node's size plus the gap. */
export function placeInGrid(nodes: CanvasNode[], left: number, top: number): void {
  const columns = Math.max(1, Math.ceil(Math.sqrt(nodes.length)));
  nodes.forEach((n, k) => {
    const { width, height } = nodeSize(n);
    n.x = left + (k % columns) * (width + GRID_GAP);
    n.y = top + Math.floor(k / columns) * (height + GRID_GAP);
  });
}

/** Runs the relayout kind the user picked: "tree-h", "tree-v", "radial", else force. */
export function relayoutCanvas(model: CanvasModel, kind: string): void {
  if (kind === 'tree-h') layeredLayout(model, 'h');
  else if (kind === 'tree-v') layeredLayout(model, 'v');
  else if (kind === 'radial') radialLayout(model);
  else forceLayout(model);
}
