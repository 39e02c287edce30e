// Moving nodes with the pointer (alone, a group frame with its contents, or a
// multiple selection), snapping to other nodes or the grid, the double tap
// that edits a label, plain clicks on file and link nodes, in-place label
// editing, and the drawing tools with their palette.

import { Circle, MousePointer2, PenLine, Square, Triangle, Ellipse as EllipseIcon, type IconNode } from 'lucide';
import { handleAppLink } from '../../../core/host/linkGuard';
import { isPlaced, nodeSize, newNode, type CanvasNode } from '../model/canvasModel';
import { nodeRect, svgElement, type Rect } from './geometry';
import { canvasOpenFileHandler } from './slots';
import { barButton } from './icons';
import { renderCanvasNode, renderNodeContent, updateNodeGeometry, nodeGroup } from './nodes';
import { rerouteNodeEdges } from './edges';
import { trackMultiTouch, type ViewContext } from './mountCanvasView';

export interface SnapGrid {
  size: number;
  enabled: boolean;
}
export type ToolModeName = 'select' | 'rect' | 'ellipse' | 'circle' | 'triangle' | 'pen';
export interface ToolMode {
  mode: ToolModeName;
}

const SNAP_DISTANCE = 7;
const DOUBLE_TAP_MS = 400;

export function snapPosition(
  x: number,
  y: number,
  w: number,
  h: number,
  others: Rect[],
  gridSize = 8,
  enabled = true,
): { x: number; y: number; vx: number | null; hy: number | null } {
  if (!enabled) return { x: Math.round(x), y: Math.round(y), vx: null, hy: null };
  const best = (own: number[], lines: (r: Rect) => number[]) => {
    let found: { shift: number; at: number } | null = null;
    let distance = SNAP_DISTANCE;
    for (const box of others) {
      const theirs = lines(box);
      for (const mine of own) {
        for (const line of theirs) {
          const d = Math.abs(line - mine);
          if (d < distance) {
            distance = d;
            found = { shift: line - mine, at: line };
          }
        }
      }
    }
    return found;
  };
  const vertical = best([x, x + w / 2, x + w], (r) => [r.x, r.x + r.w / 2, r.x + r.w]);
  const horizontal = best([y, y + h / 2, y + h], (r) => [r.y, r.y + r.h / 2, r.y + r.h]);
  const g = gridSize || 8;
  return {
    x: Math.round(vertical ? x + vertical.shift : Math.round(x / g) * g),
    y: Math.round(horizontal ? y + horizontal.shift : Math.round(y / g) * g),
    vx: vertical ? vertical.at : null,
    hy: horizontal ? horizontal.at : null,
  };
}

export function groupMembers(group: CanvasNode, nodeMap: ReadonlyMap<string, CanvasNode>): string[] {
  const frame = nodeRect(group);
  const members: string[] = [];
  for (const node of nodeMap.values()) {
    if (node === group || node.type === 'group' || !isPlaced(node)) continue;
    const r = nodeRect(node);
    const cx = r.x + r.w / 2;
    const cy = r.y + r.h / 2;
    if (cx >= frame.x && cx <= frame.x + frame.w && cy >= frame.y && cy <= frame.y + frame.h) members.push(node.id);
  }
  return members;
}

export function clientToScene(
  scene: SVGGElement,
  event: { clientX: number; clientY: number },
): { x: number; y: number } {
  const svg = scene.ownerSVGElement;
  const matrix = scene.getScreenCTM?.();
  if (!svg || !matrix) return { x: event.clientX, y: event.clientY };
  const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
  return { x: point.x, y: point.y };
}

export function nextNodeId(nodeMap: ReadonlyMap<string, unknown>): string {
  for (let k = 1; ; k++) if (!nodeMap.has(`n${k}`)) return `n${k}`;
}

/** Makes a label editable with the given text, focused and all selected. */
export function beginContentEditing(label: HTMLElement, text: string): void {
  label.setAttribute('contenteditable', 'true');
  label.classList.add('qn-canvas-editing');
  label.textContent = text;
  label.focus();
  const range = document.createRange();
  range.selectNodeContents(label);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

export const capture = (element: Element, id: number) => {
  try {
    element.setPointerCapture(id);
  } catch {
    /* capture is best effort */
  }
};
export const release = (element: Element, id: number) => {
  try {
    element.releasePointerCapture(id);
  } catch {
    /* capture is best effort */
  }
};

export function moveNodeTo(context: ViewContext, node: CanvasNode, x: number, y: number): void {
  node.x = x;
  node.y = y;
  const group = nodeGroup(context.scene, node.id);
  if (group) updateNodeGeometry(group, node);
  rerouteNodeEdges(context.scene, node.id, context.nodeMap);
}

export function attachNodeDrag(context: ViewContext, onDoubleTap: (id: string) => void): void {
  const { svg, scene, nodeMap, selection, snapGrid, listen } = context;
  const touches = trackMultiTouch(svg);
  const vGuide = svgElement('line', { class: 'qn-canvas-guide', x1: 0, x2: 0, y1: -100000, y2: 100000 });
  const hGuide = svgElement('line', { class: 'qn-canvas-guide', x1: -100000, x2: 100000, y1: 0, y2: 0 });
  vGuide.style.display = hGuide.style.display = 'none';
  scene.append(vGuide, hGuide);
  const showGuides = (vx: number | null, hy: number | null) => {
    vGuide.style.display = vx === null ? 'none' : '';
    hGuide.style.display = hy === null ? 'none' : '';
    if (vx !== null) {
      vGuide.setAttribute('x1', String(vx));
      vGuide.setAttribute('x2', String(vx));
    }
    if (hy !== null) {
      hGuide.setAttribute('y1', String(hy));
      hGuide.setAttribute('y2', String(hy));
    }
  };
  let lastTap: { id: string; at: number } | null = null;
  let drag: {
    id: string;
    group: SVGGElement;
    offset: { x: number; y: number };
    pointerId: number;
    followers: string[];
    start: Map<string, { x: number; y: number }>;
  } | null = null;

  listen(scene, 'pointerdown', (event: PointerEvent) => {
    if (event.pointerType === 'touch' && touches.pts.size >= 2) return;
    if (event.button !== 0) return;
    const target = event.target as Element;
    if (target.closest('.qn-canvas-editing, .qn-canvas-handle, .qn-canvas-resize-handle')) return;
    const group = target.closest('.qn-canvas-node') as SVGGElement | null;
    const id = group?.getAttribute('data-node-id') ?? '';
    const node = nodeMap.get(id);
    if (!group || !node) return;
    const now = performance.now();
    if (
      lastTap &&
      lastTap.id === id &&
      now - lastTap.at < DOUBLE_TAP_MS &&
      !node.locked &&
      node.type !== 'file' &&
      node.type !== 'link'
    ) {
      event.preventDefault();
      event.stopPropagation();
      lastTap = null;
      onDoubleTap(id);
      return;
    }
    lastTap = { id, at: now };
    if (node.locked) return;
    event.preventDefault();
    event.stopPropagation();
    const p = clientToScene(scene, event);
    const followers = node.type === 'group' ? groupMembers(node, nodeMap) : [];
    const start = new Map<string, { x: number; y: number }>();
    for (const nid of [id, ...followers, ...selection]) {
      const n = nodeMap.get(nid);
      if (n) start.set(nid, { x: n.x ?? 0, y: n.y ?? 0 });
    }
    drag = {
      id,
      group,
      offset: { x: p.x - (node.x ?? 0), y: p.y - (node.y ?? 0) },
      pointerId: event.pointerId,
      followers,
      start,
    };
    capture(svg, event.pointerId);
    group.classList.add('qn-canvas-node-dragging');
  });

  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const node = nodeMap.get(drag.id);
    if (!node) return;
    const p = clientToScene(scene, event);
    let x = Math.round(p.x - drag.offset.x);
    let y = Math.round(p.y - drag.offset.y);
    const companions =
      selection.has(drag.id) && selection.size > 1 ? [...selection].filter((s) => s !== drag!.id) : drag.followers;
    if (!companions.length) {
      const others: Rect[] = [];
      for (const other of nodeMap.values()) if (other !== node && isPlaced(other)) others.push(nodeRect(other));
      const { width, height } = nodeSize(node);
      const snapped = snapPosition(x, y, width, height, others, snapGrid.size, snapGrid.enabled);
      ({ x, y } = snapped);
      showGuides(snapped.vx, snapped.hy);
    } else showGuides(null, null);
    const dx = x - (node.x ?? 0);
    const dy = y - (node.y ?? 0);
    moveNodeTo(context, node, x, y);
    for (const cid of companions) {
      const c = nodeMap.get(cid);
      if (c) moveNodeTo(context, c, Math.round((c.x ?? 0) + dx), Math.round((c.y ?? 0) + dy));
    }
  });

  const finish = (event: PointerEvent, cancelled: boolean) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const ended = drag;
    drag = null;
    ended.group.classList.remove('qn-canvas-node-dragging');
    release(svg, event.pointerId);
    showGuides(null, null);
    const node = nodeMap.get(ended.id);
    if (!node) return;
    const start = ended.start.get(ended.id)!;
    if (node.x !== start.x || node.y !== start.y) {
      context.commitChange();
      return;
    }
    if (cancelled || event.shiftKey || event.ctrlKey || event.metaKey) return;
    const text = node.text.trim();
    if (!text) return;
    if (node.type === 'file') canvasOpenFileHandler()?.(text);
    // Through the app's link guard, like every outside link: the canvas text is not the user's word.
    else if (node.type === 'link') handleAppLink(/^https?:\/\//.test(text) ? text : `https://${text}`);
  };
  listen(svg, 'pointerup', (event: PointerEvent) => finish(event, false));
  listen(svg, 'pointercancel', (event: PointerEvent) => finish(event, true));
  listen(svg, 'kova-multitouch', () => {
    if (!drag) return;
    for (const [id, at] of drag.start) {
      const n = nodeMap.get(id);
      if (n) moveNodeTo(context, n, at.x, at.y);
    }
    drag.group.classList.remove('qn-canvas-node-dragging');
    release(svg, drag.pointerId);
    drag = null;
    lastTap = null;
    showGuides(null, null);
  });
}

export function editNodeLabel(
  scene: SVGGElement,
  id: string,
  nodeMap: ReadonlyMap<string, CanvasNode>,
  commit: () => void,
): void {
  const node = nodeMap.get(id);
  const label = nodeGroup(scene, id)?.querySelector('.qn-canvas-label') as HTMLElement | null;
  if (!node || !label) return;
  beginContentEditing(label, node.text);
  const onKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      label.blur();
    } else if (event.key === 'Escape') {
      label.textContent = node.text;
      label.blur();
    }
  };
  const onBlur = () => {
    label.removeEventListener('keydown', onKey);
    label.removeEventListener('blur', onBlur);
    label.removeAttribute('contenteditable');
    label.classList.remove('qn-canvas-editing');
    node.text = (label.innerText ?? label.textContent ?? '').trim();
    renderNodeContent(label, node);
    scene.ownerSVGElement?.focus();
    commit();
  };
  label.addEventListener('keydown', onKey);
  label.addEventListener('blur', onBlur);
}

const TOOLS: { mode: ToolModeName; title: string; key: string; icon: IconNode }[] = [
  { mode: 'select', title: 'Select (V)', key: 'v', icon: MousePointer2 },
  { mode: 'rect', title: 'Rectangle (R)', key: 'r', icon: Square },
  { mode: 'ellipse', title: 'Ellipse (O)', key: 'o', icon: EllipseIcon },
  { mode: 'circle', title: 'Circle (C)', key: 'c', icon: Circle },
  { mode: 'triangle', title: 'Triangle (T)', key: 't', icon: Triangle },
  { mode: 'pen', title: 'Pen (P)', key: 'p', icon: PenLine },
];
const SHAPE_TYPE: Record<string, string> = { rect: 'text', ellipse: 'ellipse', circle: 'circle', triangle: 'triangle' };

/** The palette and the one-letter tool keys. */
export function buildToolPalette(context: ViewContext): void {
  const { root, svg, toolMode, listen } = context;
  const bar = document.createElement('div');
  bar.className = 'qn-canvas-tools';
  const buttons = new Map<ToolModeName, HTMLButtonElement>();
  const setMode = (mode: ToolModeName) => {
    toolMode.mode = mode;
    for (const [m, b] of buttons) b.classList.toggle('active', m === mode);
    svg.style.cursor = mode === 'select' ? '' : 'crosshair';
  };
  context.setToolMode = setMode;
  for (const tool of TOOLS) {
    const button = barButton('qn-canvas-tool-btn', tool.title, tool.icon, 16, () => setMode(tool.mode));
    buttons.set(tool.mode, button);
    bar.append(button);
    if (tool.mode !== 'select' && tool.mode !== 'pen')
      attachDragToCreate(context, button, SHAPE_TYPE[tool.mode], tool.mode === 'circle');
  }
  listen(bar, 'pointerdown', (event: PointerEvent) => event.stopPropagation());
  root.append(bar);
  setMode('select');
  listen(svg, 'keydown', (event: KeyboardEvent) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const tool = TOOLS.find((t) => t.key === event.key.toLowerCase());
    if (tool) setMode(tool.mode);
  });
}

function attachDragToCreate(context: ViewContext, button: HTMLButtonElement, type: string, circle: boolean): void {
  let press: { x: number; y: number; id: number } | null = null;
  let ghost: HTMLElement | null = null;
  const clear = () => {
    ghost?.remove();
    ghost = null;
    press = null;
    document.body.style.cursor = '';
  };
  button.addEventListener('pointerdown', (event) => {
    press = { x: event.clientX, y: event.clientY, id: event.pointerId };
    capture(button, event.pointerId);
  });
  button.addEventListener('pointermove', (event) => {
    if (!press || event.pointerId !== press.id) return;
    if (!ghost && Math.hypot(event.clientX - press.x, event.clientY - press.y) > 6) {
      ghost = document.createElement('div');
      ghost.className = 'qn-canvas-drag-ghost';
      ghost.append(button.querySelector('svg')!.cloneNode(true));
      document.body.append(ghost);
      document.body.style.cursor = 'copy';
    }
    if (ghost) {
      ghost.style.left = `${event.clientX - 23}px`;
      ghost.style.top = `${event.clientY - 23}px`;
    }
  });
  button.addEventListener('pointerup', (event) => {
    if (!press || event.pointerId !== press.id) return;
    const dragged = !!ghost;
    clear();
    if (!dragged) return;
    const box = context.svg.getBoundingClientRect();
    if (event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom)
      return;
    const p = clientToScene(context.scene, event);
    context.editing?.createTypedNode(p.x, p.y, type, '', circle ? 120 : 160, circle ? 120 : 90);
  });
  button.addEventListener('pointercancel', clear);
}

export function attachDrawTool(context: ViewContext, onCreated: (id: string) => void): void {
  const { svg, scene, model, nodeMap, toolMode, listen } = context;
  let drawing: {
    id: number;
    start: { x: number; y: number };
    points: { x: number; y: number }[];
    preview: SVGElement;
    box: { x: number; y: number; w: number; h: number };
  } | null = null;
  const BLOCKED =
    '.qn-canvas-node, .qn-canvas-edge, .qn-canvas-handle, .qn-canvas-resize-handle, .qn-canvas-endpoint, .qn-canvas-waypoint';
  listen(svg, 'pointerdown', (event: PointerEvent) => {
    if (event.button !== 0 || toolMode.mode === 'select') return;
    if ((event.target as Element).closest(BLOCKED)) return;
    event.preventDefault();
    event.stopPropagation();
    capture(svg, event.pointerId);
    const p = clientToScene(scene, event);
    let preview: SVGElement;
    if (toolMode.mode === 'pen') preview = svgElement('path', { class: 'qn-canvas-draw qn-canvas-draw-preview' });
    else if (toolMode.mode === 'ellipse' || toolMode.mode === 'circle')
      preview = svgElement('ellipse', { class: 'qn-canvas-shape-preview' });
    else preview = svgElement('rect', { class: 'qn-canvas-shape-preview' });
    scene.append(preview);
    drawing = {
      id: event.pointerId,
      start: p,
      points: [{ x: Math.round(p.x), y: Math.round(p.y) }],
      preview,
      box: { x: p.x, y: p.y, w: 0, h: 0 },
    };
  });
  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (!drawing || event.pointerId !== drawing.id) return;
    const p = clientToScene(scene, event);
    if (toolMode.mode === 'pen') {
      drawing.points.push({ x: Math.round(p.x), y: Math.round(p.y) });
      drawing.preview.setAttribute('d', drawing.points.map((q, i) => `${i ? 'L' : 'M'}${q.x},${q.y}`).join(' '));
      return;
    }
    let w = Math.abs(p.x - drawing.start.x);
    let h = Math.abs(p.y - drawing.start.y);
    if (toolMode.mode === 'circle') w = h = Math.max(w, h);
    const x = p.x < drawing.start.x ? drawing.start.x - w : drawing.start.x;
    const y = p.y < drawing.start.y ? drawing.start.y - h : drawing.start.y;
    drawing.box = { x, y, w, h };
    const attrs: Record<string, number> =
      drawing.preview.tagName === 'ellipse'
        ? { cx: x + w / 2, cy: y + h / 2, rx: w / 2, ry: h / 2 }
        : { x, y, width: w, height: h };
    for (const [k, v] of Object.entries(attrs)) drawing.preview.setAttribute(k, String(v));
  });
  const finish = (event: PointerEvent) => {
    if (!drawing || event.pointerId !== drawing.id) return;
    const done = drawing;
    drawing = null;
    done.preview.remove();
    release(svg, event.pointerId);
    const mode = toolMode.mode;
    context.setToolMode?.('select');
    const id = nextNodeId(nodeMap);
    let node: CanvasNode;
    if (mode === 'pen') {
      if (done.points.length < 2) return;
      const xs = done.points.map((q) => q.x);
      const ys = done.points.map((q) => q.y);
      const x = Math.min(...xs);
      const y = Math.min(...ys);
      const d = done.points.map((q, i) => `${i ? 'L' : 'M'}${q.x - x},${q.y - y}`).join(' ');
      node = newNode(id, d, {
        x,
        y,
        width: Math.max(1, Math.max(...xs) - x),
        height: Math.max(1, Math.max(...ys) - y),
        type: 'draw',
      });
    } else {
      const circle = mode === 'circle';
      let { x, y, w, h } = done.box;
      if (w < 6) {
        w = circle ? 120 : 160;
        x = done.start.x - w / 2;
      }
      if (h < 6) {
        h = circle ? 120 : 90;
        y = done.start.y - h / 2;
      }
      if (circle) w = h = Math.max(w, h);
      node = newNode(id, '', {
        x: Math.round(x),
        y: Math.round(y),
        width: Math.round(w),
        height: Math.round(h),
        type: SHAPE_TYPE[mode] ?? 'text',
      });
    }
    model.nodes.push(node);
    nodeMap.set(id, node);
    renderCanvasNode(scene, node, true);
    context.commitChange();
    onCreated(id);
  };
  listen(svg, 'pointerup', finish);
  listen(svg, 'pointercancel', finish);
}
