// Canvas edges: where they leave and enter node boxes, their path for each
// route kind, arrowheads and relation styles, labels, the wide hit path, and
// re-routing while a node moves.

import type { CanvasEdge, CanvasNode, CanvasPoint, CanvasSide, CanvasModel } from '../model/canvasModel';
import { isCanvasSide, isPlaced, resolveCanvasColor } from '../model/canvasModel';
import { XHTML_NS, facingSide, nodeRect, sideAnchor, svgElement } from './geometry';

let edgeCounter = 0;

const MARKED_RELATIONS = new Set(['is-a', 'part-of', 'depends', 'causes', 'flows', 'supports']);
export const arrowMarkerId = (rel: string | undefined | null): string =>
  rel && MARKED_RELATIONS.has(rel) ? `qn-canvas-arrow-${rel}` : 'qn-canvas-arrow';

const BADGES: Record<string, string> = { supports: '+', opposes: '\u2212', equiv: '=' };

/** The arrow markers of one view's defs. */
export function arrowMarkers(): SVGMarkerElement[] {
  const marker = (id: string, viewBox: string, refX: number, refY: number, size: number, units: string) =>
    svgElement('marker', {
      id,
      viewBox,
      refX,
      refY,
      markerWidth: size,
      markerHeight: size,
      markerUnits: units,
      orient: 'auto-start-reverse',
    });
  const plain = marker('qn-canvas-arrow', '0 0 10 10', 9, 5, 7, 'strokeWidth');
  plain.append(svgElement('path', { class: 'qn-canvas-arrowhead', d: 'M0,0 L10,5 L0,10 z' }));
  const shapes: [string, string][] = [
    ['is-a', 'M1,1 L11,6 L1,11 Z'],
    ['part-of', 'M0,6 L6,1 L12,6 L6,11 Z'],
    ['depends', 'M1,1 L11,6 L1,11'],
    ['causes', 'M0,0 L12,6 L0,12 Z'],
    ['flows', 'M0,0 L12,6 L0,12 Z'],
    ['supports', 'M0,0 L12,6 L0,12 Z'],
  ];
  return [
    plain,
    ...shapes.map(([rel, d]) => {
      const m = marker(`qn-canvas-arrow-${rel}`, '0 0 12 12', 10.5, 6, 12, 'userSpaceOnUse');
      m.append(svgElement('path', { class: `qn-arrowhead-${rel}`, d }));
      return m;
    }),
  ];
}

const endSide = (edge: CanvasEdge, own: CanvasNode, other: CanvasNode, which: 'from' | 'to'): CanvasSide =>
  (which === 'from' ? edge.fromSide : edge.toSide) ?? facingSide(nodeRect(own), nodeRect(other));

export function spreadEdgeAnchors(model: CanvasModel): void {
  const byId = new Map(model.nodes.map((n) => [n.id, n]));
  const buckets = new Map<string, { edge: CanvasEdge; end: 'from' | 'to'; other: CanvasNode; side: CanvasSide }[]>();
  for (const edge of model.edges) {
    edge._fromFrac = 0.5;
    edge._toFrac = 0.5;
    const from = byId.get(edge.from);
    const to = byId.get(edge.to);
    if (!from || !to || !isPlaced(from) || !isPlaced(to)) continue;
    for (const [end, own, other] of [
      ['from', from, to],
      ['to', to, from],
    ] as const) {
      const side = endSide(edge, own, other, end);
      const key = `${own.id}\u0000${side}`;
      if (!buckets.has(key)) buckets.set(key, []);
      buckets.get(key)!.push({ edge, end, other, side });
    }
  }
  for (const ends of buckets.values()) {
    if (ends.length < 2) continue;
    const horizontal = ends[0].side === 'top' || ends[0].side === 'bottom';
    const sorted = ends
      .map((e, i) => ({ e, i }))
      .sort((a, b) => (horizontal ? a.e.other.x! - b.e.other.x! : a.e.other.y! - b.e.other.y!) || a.i - b.i);
    sorted.forEach(({ e }, i) => {
      const fraction = (i + 1) / (ends.length + 1);
      if (e.end === 'from') e.edge._fromFrac = fraction;
      else e.edge._toFrac = fraction;
    });
  }
}

const pt = (p: CanvasPoint) => `${p.x},${p.y}`;

export function orthogonalPath(a: CanvasPoint, fromSide: CanvasSide, waypoints: CanvasPoint[], b: CanvasPoint): string {
  let horizontal = fromSide === 'left' || fromSide === 'right';
  if (!waypoints.length) {
    if (horizontal) {
      const mx = (a.x + b.x) / 2;
      return `M${pt(a)} L${mx},${a.y} L${mx},${b.y} L${pt(b)}`;
    }
    const my = (a.y + b.y) / 2;
    return `M${pt(a)} L${a.x},${my} L${b.x},${my} L${pt(b)}`;
  }
  const points = [a, ...waypoints, b];
  let d = `M${pt(a)}`;
  for (let i = 0; i + 1 < points.length; i++) {
    const [p, q] = [points[i], points[i + 1]];
    d += horizontal ? ` L${q.x},${p.y} L${pt(q)}` : ` L${p.x},${q.y} L${pt(q)}`;
    horizontal = !horizontal;
  }
  return d;
}

export function smoothPathThrough(...points: CanvasPoint[]): string {
  if (points.length < 2) return '';
  if (points.length === 2) return `M${pt(points[0])} L${pt(points[1])}`;
  const at = (i: number) => points[Math.max(0, Math.min(points.length - 1, i))];
  let d = `M${pt(points[0])}`;
  for (let i = 0; i + 1 < points.length; i++) {
    const [p0, p1, p2, p3] = [at(i - 1), at(i), at(i + 1), at(i + 2)];
    const c1 = { x: p1.x + (p2.x - p0.x) / 6, y: p1.y + (p2.y - p0.y) / 6 };
    const c2 = { x: p2.x - (p3.x - p1.x) / 6, y: p2.y - (p3.y - p1.y) / 6 };
    d += ` C${pt(c1)} ${pt(c2)} ${pt(p2)}`;
  }
  return d;
}

const NORMALS: Record<CanvasSide, CanvasPoint> = {
  top: { x: 0, y: -1 },
  bottom: { x: 0, y: 1 },
  left: { x: -1, y: 0 },
  right: { x: 1, y: 0 },
};

export function curvedPath(a: CanvasPoint, b: CanvasPoint, fromSide: CanvasSide, toSide: CanvasSide): string {
  const arm = Math.max(40, 0.4 * Math.sqrt((b.x - a.x) ** 2 + (b.y - a.y) ** 2));
  const c1 = { x: a.x + NORMALS[fromSide].x * arm, y: a.y + NORMALS[fromSide].y * arm };
  const c2 = { x: b.x + NORMALS[toSide].x * arm, y: b.y + NORMALS[toSide].y * arm };
  return `M${pt(a)} C${pt(c1)} ${pt(c2)} ${pt(b)}`;
}

export function edgeGeometry(
  edge: CanvasEdge,
  nodes: ReadonlyMap<string, CanvasNode>,
): { d: string; midX: number; midY: number } | null {
  const from = nodes.get(edge.from);
  const to = nodes.get(edge.to);
  if (!from || !to) return null;
  const fromBox = nodeRect(from);
  const toBox = nodeRect(to);
  const fromSide = edge.fromSide ?? facingSide(fromBox, toBox);
  const toSide = edge.toSide ?? facingSide(toBox, fromBox);
  const a = sideAnchor(fromBox, fromSide, edge._fromFrac ?? 0.5);
  const b = sideAnchor(toBox, toSide, edge._toFrac ?? 0.5);
  const waypoints = edge.waypoints ?? [];
  let d: string;
  if (edge.route === 'straight') d = `M${pt(a)}${[...waypoints, b].map((p) => ` L${pt(p)}`).join('')}`;
  else if (edge.route === 'orthogonal') d = orthogonalPath(a, fromSide, waypoints, b);
  else if (waypoints.length) d = smoothPathThrough(a, ...waypoints, b);
  else d = curvedPath(a, b, fromSide, toSide);
  const middle = waypoints.length ? waypoints[Math.floor((waypoints.length - 1) / 2)] : null;
  return { d, midX: middle ? middle.x : (a.x + b.x) / 2, midY: middle ? middle.y : (a.y + b.y) / 2 };
}

function edgeLabel(edge: CanvasEdge, key: string, x: number, y: number): SVGForeignObjectElement | null {
  const badgeText = edge.rel ? BADGES[edge.rel] : undefined;
  if (edge.label === null && !badgeText) return null;
  const fo = svgElement('foreignObject', {
    class: 'qn-canvas-edge-label-fo',
    'data-ekey': key,
    x: x - 60,
    y: y - 12,
    width: 120,
    height: 24,
  });
  const wrap = document.createElementNS(XHTML_NS, 'div') as HTMLDivElement;
  wrap.className = 'qn-canvas-edge-label-wrap';
  const label = document.createElementNS(XHTML_NS, 'div') as HTMLDivElement;
  label.className = 'qn-canvas-edge-label';
  if (badgeText) {
    const badge = document.createElementNS(XHTML_NS, 'span') as HTMLSpanElement;
    badge.className = `qn-rel-badge qn-rel-badge-${edge.rel}`;
    badge.textContent = badgeText;
    label.append(badge);
  }
  if (edge.label !== null) {
    const text = document.createElementNS(XHTML_NS, 'span') as HTMLSpanElement;
    text.textContent = edge.label;
    label.append(text);
  }
  wrap.append(label);
  fo.append(wrap);
  return fo;
}

export function renderCanvasEdge(scene: SVGGElement, edge: CanvasEdge, nodes: ReadonlyMap<string, CanvasNode>): void {
  const geometry = edgeGeometry(edge, nodes);
  if (!geometry) return;
  const key = String(edgeCounter++);
  edge._key = key;
  const visible = svgElement('path', {
    class: `qn-canvas-edge${edge.rel ? ` qn-canvas-edge-rel-${edge.rel}` : ''}`,
    d: geometry.d,
    'data-ekey': key,
    'data-from': edge.from,
    'data-to': edge.to,
    'data-fromside': edge.fromSide ?? '',
    'data-toside': edge.toSide ?? '',
    'data-arrow': edge.arrow,
    'data-color': edge.color ?? '',
    'data-rel': edge.rel ?? '',
    'data-route': edge.route ?? '',
    'data-waypoints': edge.waypoints ? JSON.stringify(edge.waypoints) : '',
    'data-fromfrac': String(edge._fromFrac ?? 0.5),
    'data-tofrac': String(edge._toFrac ?? 0.5),
  });
  const colour = resolveCanvasColor(edge.color);
  if (colour) visible.style.stroke = colour;
  if (edge.arrow === 'to' || edge.arrow === 'both')
    visible.setAttribute('marker-end', `url(#${arrowMarkerId(edge.rel)})`);
  if (edge.arrow === 'both') visible.setAttribute('marker-start', `url(#${arrowMarkerId(edge.rel)})`);
  const hit = svgElement('path', {
    class: 'qn-canvas-edge qn-canvas-edge-hit',
    d: geometry.d,
    'data-ekey': key,
    'data-from': edge.from,
    'data-to': edge.to,
  });
  const firstNode = scene.querySelector(':scope > .qn-canvas-node');
  scene.insertBefore(visible, firstNode);
  scene.insertBefore(hit, firstNode);
  const label = edgeLabel(edge, key, geometry.midX, geometry.midY);
  if (label) scene.append(label);
}

export function edgeFromElement(path: Element): CanvasEdge {
  const attr = (name: string) => path.getAttribute(name) ?? '';
  const side = (value: string) => (isCanvasSide(value) ? value : null);
  let waypoints: CanvasPoint[] | undefined;
  try {
    waypoints = attr('data-waypoints') ? (JSON.parse(attr('data-waypoints')) as CanvasPoint[]) : undefined;
  } catch {
    waypoints = undefined;
  }
  const fraction = (value: string) => (value === '' || !Number.isFinite(Number(value)) ? 0.5 : Number(value));
  const edge: CanvasEdge = {
    from: attr('data-from'),
    to: attr('data-to'),
    fromSide: side(attr('data-fromside')),
    toSide: side(attr('data-toside')),
    arrow: (attr('data-arrow') || 'to') as CanvasEdge['arrow'],
    label: null,
    color: attr('data-color') || null,
    _fromFrac: fraction(attr('data-fromfrac')),
    _toFrac: fraction(attr('data-tofrac')),
  };
  if (attr('data-route')) edge.route = attr('data-route') as CanvasEdge['route'];
  if (attr('data-rel')) edge.rel = attr('data-rel') as CanvasEdge['rel'];
  if (Array.isArray(waypoints)) edge.waypoints = waypoints;
  return edge;
}

export function rerouteNodeEdges(scene: SVGGElement, id: string, nodes: ReadonlyMap<string, CanvasNode>): void {
  const quoted = CSS.escape(id);
  const paths = scene.querySelectorAll(
    `.qn-canvas-edge:not(.qn-canvas-edge-hit)[data-from="${quoted}"], .qn-canvas-edge:not(.qn-canvas-edge-hit)[data-to="${quoted}"]`,
  );
  for (const path of paths) {
    const geometry = edgeGeometry(edgeFromElement(path), nodes);
    if (!geometry) continue;
    const key = path.getAttribute('data-ekey') ?? '';
    path.setAttribute('d', geometry.d);
    scene.querySelector(`.qn-canvas-edge-hit[data-ekey="${key}"]`)?.setAttribute('d', geometry.d);
    const label = scene.querySelector(`foreignObject[data-ekey="${key}"]`);
    label?.setAttribute('x', String(geometry.midX - 60));
    label?.setAttribute('y', String(geometry.midY - 12));
  }
}

export function distanceToSegment(p: CanvasPoint, a: CanvasPoint, b: CanvasPoint): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  if (!lengthSquared) return Math.sqrt((p.x - a.x) ** 2 + (p.y - a.y) ** 2);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared));
  return Math.sqrt((p.x - a.x - t * dx) ** 2 + (p.y - a.y - t * dy) ** 2);
}
