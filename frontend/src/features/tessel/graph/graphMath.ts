// The graph view's pure rules: node looks, visibility by the reveal slider,
// view clamping and zoom, the glide towards the target view, and label placement.

import type { GraphSpec, GraphSpecNode } from './graphFence';

export interface View {
  k: number;
  tx: number;
  ty: number;
}

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 24;

export function nodeLook(w: number, wmax: number): { radius: number; fontSize: number } {
  let g = Math.sqrt((w - 1) / Math.max(1, Math.max(1, wmax) - 1));
  if (Number.isNaN(g)) g = 0;
  return { radius: 4.2 + 10 * g, fontSize: 11 + 4.5 * g };
}

/** Whether the slider hides a node or edge with these numeric attributes. */
export function hiddenBySlider(spec: GraphSpec, attrs: Record<string, number>, threshold: number | null): boolean {
  if (!spec.slider || threshold === null) return false;
  const value = attrs[spec.slider.name];
  return value !== undefined && value > threshold;
}

export function clampView(view: View, width: number, height: number): View {
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  return {
    k: view.k,
    tx: clamp(view.tx, -width * view.k + width / 3, width - width / 3),
    ty: clamp(view.ty, -height * view.k + height / 3, height - height / 3),
  };
}

/** The view zoomed by f about the stage point (px, py), or null when the zoom would not change. */
export function zoomAbout(
  view: View,
  px: number,
  py: number,
  f: number,
  s: number,
  width: number,
  height: number,
): View | null {
  const k = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, view.k * f));
  if (k === view.k) return null;
  const x = (px / s - view.tx) / view.k;
  const y = (py / s - view.ty) / view.k;
  return clampView({ k, tx: px / s - x * k, ty: py / s - y * k }, width, height);
}

/** Zoom factor of one wheel event: lines and pages in pixels, the delta held to ±240. */
export function wheelZoomFactor(deltaY: number, deltaMode: number): number {
  const pixels = deltaY * (deltaMode === 1 ? 16 : deltaMode === 2 ? 120 : 1);
  const delta = Math.min(240, Math.max(-240, pixels));
  return Math.exp(-0.0024 * delta);
}

/** One frame of the glide: 0.28 of the way, or the target itself once close. */
export function glideStep(current: View, target: View): { view: View; moving: boolean } {
  const moving =
    Math.abs(target.k - current.k) / current.k > 0.0005 ||
    Math.abs(target.tx - current.tx) > 0.05 ||
    Math.abs(target.ty - current.ty) > 0.05;
  if (!moving) return { view: { ...target }, moving };
  const step = (a: number, b: number) => a + (b - a) * 0.28;
  return {
    view: { k: step(current.k, target.k), tx: step(current.tx, target.tx), ty: step(current.ty, target.ty) },
    moving,
  };
}

export const hasCjk = (text: string): boolean => /[\u4e00-\u9fff]/.test(text);

export const labelWidth = (label: string, fontSize: number): number =>
  (hasCjk(label) ? 1.02 : 0.58) * fontSize * label.length;

export interface LabelCandidate {
  cx: number;
  cy: number;
  r: number;
  fs: number;
  label: string;
}

interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

const overlapArea = (a: Box, b: Box) =>
  Math.max(0, Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0)) * Math.max(0, Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0));

/** Label centres (stage pixels) for candidates in priority order; null where a label does not fit. */
export function placeGraphLabels(candidates: LabelCandidate[]): ({ x: number; y: number } | null)[] {
  const placed: Box[] = [];
  return candidates.map(({ cx, cy, r, fs, label }) => {
    const lw = labelWidth(label, fs);
    const positions = [
      [cx, cy - r - 4 - 0.55 * fs],
      [cx, cy + r + 5 + 0.55 * fs],
      [cx + r + 5 + lw / 2, cy],
      [cx - r - 5 - lw / 2, cy],
      [cx + r + 0.4 * lw, cy - r - 0.5 * fs],
      [cx - r - 0.4 * lw, cy - r - 0.5 * fs],
    ];
    let best: Box | null = null;
    let bestAt = positions[0];
    let least = Infinity;
    for (const [x, y] of positions) {
      const box = { x0: x - lw / 2 - 2, y0: y - 0.62 * fs, x1: x + lw / 2 + 2, y1: y + 0.62 * fs };
      const overlap = placed.reduce((sum, other) => sum + overlapArea(box, other), 0);
      if (overlap < least) {
        least = overlap;
        best = box;
        bestAt = [x, y];
      }
      if (overlap === 0) break;
    }
    if (!best || least > 0.2 * lw * fs) return null;
    placed.push(best);
    return { x: bestAt[0], y: bestAt[1] };
  });
}

/** Candidates for labels: visible nodes in the widened visible window, heaviest first, at most 420. */
export function labelCandidates<T extends { node: GraphSpecNode; visible: boolean }>(
  nodes: T[],
  view: View,
  width: number,
  height: number,
): T[] {
  const x0 = -view.tx / view.k - (0.05 * width) / view.k;
  const x1 = -view.tx / view.k + (1.05 * width) / view.k;
  const y0 = -view.ty / view.k - (0.05 * height) / view.k;
  const y1 = -view.ty / view.k + (1.05 * height) / view.k;
  return nodes
    .filter((n) => n.visible && n.node.x >= x0 && n.node.x <= x1 && n.node.y >= y0 && n.node.y <= y1)
    .map((n, order) => ({ n, order }))
    .sort((a, b) => b.n.node.w - a.n.node.w || a.order - b.order)
    .slice(0, 420)
    .map((x) => x.n);
}

/** The hovered node's details; its relationship count is the author's weight, not the edges drawn. */
export function tooltipDetail(spec: GraphSpec, node: GraphSpecNode): string {
  const zh = spec.lang === 'zh';
  const parts: string[] = [];
  if (node.group) parts.push(node.group);
  const w = node.w;
  parts.push(zh ? `${w} 条关系` : w === 1 ? `${w} relationship` : `${w} relationships`);
  const value = node.attrs[spec.slider?.name ?? 'ch'];
  if (value !== undefined && Number.isFinite(value)) parts.push(zh ? `第${value}回登场` : `first appears ch.${value}`);
  return ` · ${parts.join(' · ')}`;
}
