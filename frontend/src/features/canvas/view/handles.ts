// The handles on the nodes of an editable canvas: the corner handles resize a
// node, the side handles draw a new edge to another node or spawn a connected
// node, with a ghost preview of where a click would connect or spawn. Also the
// Tab and Enter creation of child and sibling nodes, which spawns the same way.

import {
  newNode,
  nodeSize,
  type CanvasEdge,
  type CanvasModel,
  type CanvasNode,
  type CanvasSide,
} from '../model/canvasModel';
import { capture, clientToScene, nextNodeId, release } from './dragging';
import { renderCanvasEdge, rerouteNodeEdges } from './edges';
import { nodeRect, rectsOverlap, sideMidpoint, svgElement, type Rect } from './geometry';
import { renderCanvasNode, updateNodeGeometry } from './nodes';
import { trackMultiTouch, type ViewContext } from './mountCanvasView';

export const MIN_NODE_WIDTH = 80;
export const MIN_NODE_HEIGHT = 40;
const SLOT_GAP = 80;
const SLOT_SPACING = 24;
const CLICK_DISTANCE = 6;
const SLOT_ORDER = [0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5];
const SPAWN_TYPES = new Set(['text', 'ellipse', 'circle', 'triangle']);

export type Corner = 'nw' | 'ne' | 'sw' | 'se';
export type HandleTarget = { connectTo: string } | { spawnAt: Rect } | null;
/** Filled with the editing controller's spawnFromHandle once the controller exists. */
export interface SpawnHolder {
  fn?: (id: string, side: CanvasSide, point?: { x: number; y: number }) => void;
}

export const oppositeSide = (side: string): CanvasSide =>
  side === 'right' ? 'left' : side === 'left' ? 'right' : side === 'bottom' ? 'top' : 'bottom';

const asSide = (value: string | null): CanvasSide =>
  value === 'top' || value === 'right' || value === 'bottom' || value === 'left' ? value : 'bottom';

/** The box a corner drag gives: the opposite corner stays put and the size never falls below 80 x 40. */
export function resizeBox(
  start: { x: number; y: number; right: number; bottom: number },
  corner: string,
  p: { x: number; y: number },
): { x: number; y: number; width: number; height: number } {
  let { x, y } = start;
  let w = start.right - start.x;
  let h = start.bottom - start.y;
  if (corner.includes('e')) w = Math.max(MIN_NODE_WIDTH, p.x - start.x);
  if (corner.includes('s')) h = Math.max(MIN_NODE_HEIGHT, p.y - start.y);
  if (corner.includes('w')) {
    x = Math.min(p.x, start.right - MIN_NODE_WIDTH);
    w = start.right - x;
  }
  if (corner.includes('n')) {
    y = Math.min(p.y, start.bottom - MIN_NODE_HEIGHT);
    h = start.bottom - y;
  }
  return { x: Math.round(x), y: Math.round(y), width: Math.round(w), height: Math.round(h) };
}

/** Where a click on a side handle connects (a node already sitting in the first slot) or spawns. */
export function handleTarget(
  model: CanvasModel,
  nodeMap: ReadonlyMap<string, CanvasNode>,
  id: string,
  side: string,
): HandleTarget {
  const source = nodeMap.get(id);
  if (!source || source.x === null || source.y === null) return null;
  const { width: w, height: h } = nodeSize(source);
  const b = nodeRect(source);
  const step = (side === 'left' || side === 'right' ? h : w) + SLOT_SPACING;
  const slot = (k: number): Rect => {
    if (side === 'right') return { x: b.x + b.w + SLOT_GAP, y: b.y + k * step, w, h };
    if (side === 'left') return { x: b.x - SLOT_GAP - w, y: b.y + k * step, w, h };
    if (side === 'bottom') return { x: b.x + k * step, y: b.y + b.h + SLOT_GAP, w, h };
    return { x: b.x + k * step, y: b.y - SLOT_GAP - h, w, h };
  };
  const linked = new Set(model.edges.filter((e) => e.from === id).map((e) => e.to));
  const first = slot(0);
  for (const node of nodeMap.values()) {
    if (node === source || node.x === null || node.y === null || node.type === 'group' || linked.has(node.id)) continue;
    if (rectsOverlap(nodeRect(node), first)) return { connectTo: node.id };
  }
  const placed = [...nodeMap.values()].filter((n) => n !== source && n.x !== null && n.y !== null).map(nodeRect);
  for (const k of SLOT_ORDER) {
    const box = slot(k);
    if (!placed.some((r) => rectsOverlap(r, box))) return { spawnAt: box };
  }
  return { spawnAt: slot(-5) };
}

const newEdge = (from: string, fromSide: CanvasSide | null, to: string, toSide: CanvasSide | null): CanvasEdge => ({
  from,
  fromSide,
  to,
  toSide,
  arrow: 'to',
  label: null,
  color: null,
});

export function attachResizeHandles(context: ViewContext): void {
  const { svg, scene, nodeMap, listen } = context;
  const touches = trackMultiTouch(svg);
  let drag: {
    id: string;
    group: SVGGElement;
    corner: string;
    x: number;
    y: number;
    right: number;
    bottom: number;
    pointerId: number;
  } | null = null;
  const redraw = (node: CanvasNode, group: SVGGElement) => {
    updateNodeGeometry(group, node);
    rerouteNodeEdges(scene, node.id, nodeMap);
  };
  listen(scene, 'pointerdown', (event: PointerEvent) => {
    if (event.button !== 0 || (event.pointerType === 'touch' && touches.pts.size >= 2)) return;
    const handle = (event.target as Element).closest('.qn-canvas-resize-handle');
    const group = handle?.closest('.qn-canvas-node') as SVGGElement | null;
    const node = nodeMap.get(group?.getAttribute('data-node-id') ?? '');
    if (!handle || !group || !node || node.locked) return;
    event.preventDefault();
    event.stopPropagation();
    const { width, height } = nodeSize(node);
    const x = node.x ?? 0;
    const y = node.y ?? 0;
    drag = {
      id: node.id,
      group,
      corner: handle.getAttribute('data-corner') || 'se',
      x,
      y,
      right: x + width,
      bottom: y + height,
      pointerId: event.pointerId,
    };
    capture(svg, event.pointerId);
  });
  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const node = nodeMap.get(drag.id);
    if (!node) return;
    const box = resizeBox(drag, drag.corner, clientToScene(scene, event));
    node.x = box.x;
    node.y = box.y;
    node.width = box.width;
    node.height = box.height;
    redraw(node, drag.group);
  });
  const finish = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    drag = null;
    release(svg, event.pointerId);
    context.commitChange();
  };
  listen(svg, 'pointerup', finish);
  listen(svg, 'pointercancel', finish);
  listen(svg, 'kova-multitouch', () => {
    if (!drag) return;
    const node = nodeMap.get(drag.id);
    if (node) {
      node.x = drag.x;
      node.y = drag.y;
      node.width = drag.right - drag.x;
      node.height = drag.bottom - drag.y;
      redraw(node, drag.group);
    }
    release(svg, drag.pointerId);
    drag = null;
  });
}

/** The node drawn under a client point: the topmost element there and its nearest node group. */
function nodeUnderPoint(x: number, y: number): string | null {
  const hit = document.elementFromPoint?.(x, y);
  return hit?.closest('.qn-canvas-node')?.getAttribute('data-node-id') ?? null;
}

function ghostShape(source: CanvasNode, s: Rect): SVGElement {
  const cls = 'qn-canvas-ghost-shape';
  if (source.type === 'ellipse')
    return svgElement('ellipse', { class: cls, cx: s.x + s.w / 2, cy: s.y + s.h / 2, rx: s.w / 2, ry: s.h / 2 });
  if (source.type === 'circle')
    return svgElement('circle', { class: cls, cx: s.x + s.w / 2, cy: s.y + s.h / 2, r: Math.min(s.w, s.h) / 2 });
  if (source.type === 'triangle')
    return svgElement('polygon', {
      class: cls,
      points: `${s.x + s.w / 2},${s.y} ${s.x + s.w},${s.y + s.h} ${s.x},${s.y + s.h}`,
    });
  return svgElement('rect', { class: cls, x: s.x, y: s.y, width: s.w, height: s.h, rx: 8 });
}

export function attachConnectionHandles(context: ViewContext, spawnHolder: SpawnHolder): void {
  const { svg, scene, model, nodeMap, listen } = context;
  const touches = trackMultiTouch(svg);
  let drag: {
    from: string;
    side: CanvasSide;
    path: SVGPathElement;
    pointerId: number;
    press: { x: number; y: number };
  } | null = null;
  let preview: { handle: Element; ghost: SVGGElement } | null = null;
  const clearPreview = () => {
    preview?.ghost.remove();
    preview = null;
  };
  const handleOf = (target: EventTarget | null) =>
    target instanceof Element ? target.closest('.qn-canvas-handle') : null;
  const sourceOf = (handle: Element) => {
    const id = handle.closest('.qn-canvas-node')?.getAttribute('data-node-id') ?? '';
    return nodeMap.get(id) ?? null;
  };
  const anchorOf = (node: CanvasNode, side: CanvasSide) => sideMidpoint(nodeRect(node), side);

  listen(scene, 'pointerover', (event: PointerEvent) => {
    const handle = handleOf(event.target);
    if (!handle || drag || preview?.handle === handle) return;
    clearPreview();
    const source = sourceOf(handle);
    if (!source) return;
    const side = asSide(handle.getAttribute('data-side'));
    const target = handleTarget(model, nodeMap, source.id, side);
    if (!target) return;
    const from = anchorOf(source, side);
    const ghost = svgElement('g', { class: 'qn-canvas-ghost', 'pointer-events': 'none' });
    const line = (to: { x: number; y: number }) =>
      svgElement('line', { class: 'qn-canvas-ghost-edge', x1: from.x, y1: from.y, x2: to.x, y2: to.y });
    if ('connectTo' in target) {
      const other = nodeMap.get(target.connectTo)!;
      const r = nodeRect(other);
      ghost.append(
        line({ x: r.x + r.w / 2, y: r.y + r.h / 2 }),
        svgElement('rect', {
          class: 'qn-canvas-ghost-target',
          x: r.x - 3,
          y: r.y - 3,
          width: r.w + 6,
          height: r.h + 6,
          rx: 10,
        }),
      );
    } else {
      const s = target.spawnAt;
      ghost.append(line({ x: s.x + s.w / 2, y: s.y + s.h / 2 }), ghostShape(source, s));
    }
    scene.insertBefore(ghost, scene.firstChild);
    preview = { handle, ghost };
  });
  listen(scene, 'pointerout', (event: PointerEvent) => {
    if (!preview) return;
    const into = event.relatedTarget instanceof Node ? event.relatedTarget : null;
    if (into && preview.handle.contains(into)) return;
    clearPreview();
  });

  listen(scene, 'pointerdown', (event: PointerEvent) => {
    if (event.button !== 0 || (event.pointerType === 'touch' && touches.pts.size >= 2)) return;
    const handle = handleOf(event.target);
    const source = handle && sourceOf(handle);
    if (!handle || !source) return;
    clearPreview();
    event.preventDefault();
    event.stopPropagation();
    const path = svgElement('path', { class: 'qn-canvas-edge qn-canvas-edge-temp', 'pointer-events': 'none' });
    scene.append(path);
    drag = {
      from: source.id,
      side: asSide(handle.getAttribute('data-side')),
      path,
      pointerId: event.pointerId,
      press: { x: event.clientX, y: event.clientY },
    };
    capture(svg, event.pointerId);
  });
  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const source = nodeMap.get(drag.from);
    if (!source) return;
    const a = anchorOf(source, drag.side);
    const p = clientToScene(scene, event);
    drag.path.setAttribute('d', `M${a.x},${a.y} L${p.x},${p.y}`);
  });
  const finish = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const ended = drag;
    drag = null;
    ended.path.remove();
    release(svg, event.pointerId);
    if (!nodeMap.has(ended.from)) return;
    const distance = Math.hypot(event.clientX - ended.press.x, event.clientY - ended.press.y);
    const target = nodeUnderPoint(event.clientX, event.clientY);
    if (target && target !== ended.from && nodeMap.has(target)) {
      const edge = newEdge(ended.from, ended.side, target, null);
      model.edges.push(edge);
      renderCanvasEdge(scene, edge, nodeMap);
      context.commitChange();
    } else if (distance < CLICK_DISTANCE) spawnHolder.fn?.(ended.from, ended.side);
    else spawnHolder.fn?.(ended.from, ended.side, clientToScene(scene, event));
  };
  listen(svg, 'pointerup', finish);
  listen(svg, 'pointercancel', finish);
  listen(svg, 'kova-multitouch', () => {
    if (!drag) return;
    drag.path.remove();
    release(svg, drag.pointerId);
    drag = null;
  });
}

/** Spawning of connected nodes, for the editing controller: it lends its selection and label editing. */
export function createHandleSpawning(
  context: ViewContext,
  controller: { selectOnly(id: string | null): void; editNode(id: string): void },
): {
  spawnFromHandle(id: string, side: CanvasSide, point?: { x: number; y: number }): void;
  addChildOrSibling(id: string, kind: 'child' | 'sibling'): void;
} {
  const { scene, model, nodeMap } = context;
  const addEdge = (edge: CanvasEdge) => {
    model.edges.push(edge);
    renderCanvasEdge(scene, edge, nodeMap);
  };
  const addNodeLike = (source: CanvasNode, x: number, y: number): CanvasNode => {
    const node = newNode(nextNodeId(nodeMap), '', {
      x: Math.round(x),
      y: Math.round(y),
      width: source.width,
      height: source.height,
      color: source.color,
      type: SPAWN_TYPES.has(source.type) ? source.type : 'text',
    });
    model.nodes.push(node);
    nodeMap.set(node.id, node);
    renderCanvasNode(scene, node, true);
    // Edge labels stay above the nodes.
    scene.querySelectorAll(':scope > foreignObject[data-ekey]').forEach((label) => scene.append(label));
    return node;
  };

  function spawnFromHandle(id: string, side: CanvasSide, point?: { x: number; y: number }) {
    const source = nodeMap.get(id);
    if (!source) return;
    const { width: w, height: h } = nodeSize(source);
    let at: { x: number; y: number };
    if (point) at = { x: point.x - w / 2, y: point.y - h / 2 };
    else {
      const target = handleTarget(model, nodeMap, id, side);
      if (!target) return;
      if ('connectTo' in target) {
        const to = target.connectTo;
        if (!model.edges.some((e) => e.from === id && e.to === to)) {
          addEdge(newEdge(id, side, to, oppositeSide(side)));
          context.commitChange();
        }
        controller.selectOnly(to);
        return;
      }
      at = target.spawnAt;
    }
    const node = addNodeLike(source, at.x, at.y);
    addEdge(newEdge(id, side, node.id, oppositeSide(side)));
    controller.selectOnly(node.id);
    context.commitChange();
    context.revealNode(node.id);
    controller.editNode(node.id);
  }

  function addChildOrSibling(id: string, kind: 'child' | 'sibling') {
    const node = nodeMap.get(id);
    if (!node) return;
    const { width: w, height: h } = nodeSize(node);
    let from = id;
    let x: number;
    let y: number;
    if (kind === 'child') {
      const children = model.edges.filter((e) => e.from === id).length;
      x = (node.x ?? 0) + w + SLOT_GAP;
      y = (node.y ?? 0) + children * (h + SLOT_SPACING);
    } else {
      from = model.edges.find((e) => e.to === id)?.from ?? id;
      x = node.x ?? 0;
      y = (node.y ?? 0) + h + 30;
    }
    const made = addNodeLike(node, x, y);
    addEdge(newEdge(from, null, made.id, null));
    controller.selectOnly(made.id);
    context.commitChange();
    controller.editNode(made.id);
  }

  return { spawnFromHandle, addChildOrSibling };
}
