// The canvas's small shared pieces: rectangle arithmetic for edge ends and
// overlaps, the bounds of a canvas, the stand-alone SVG export, debounce, and
// the SVG element factory.

import { nodeSize, type CanvasModel, type CanvasNode, type CanvasPoint, type CanvasSide } from '../model/canvasModel';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export function nodeRect(node: CanvasNode): Rect {
  const { width, height } = nodeSize(node);
  return { x: node.x ?? 0, y: node.y ?? 0, w: width, h: height };
}

export function sideAnchor(r: Rect, side: CanvasSide, fraction: number): CanvasPoint {
  const f = Math.min(0.85, Math.max(0.15, fraction));
  if (side === 'top') return { x: r.x + r.w * f, y: r.y };
  if (side === 'bottom') return { x: r.x + r.w * f, y: r.y + r.h };
  if (side === 'left') return { x: r.x, y: r.y + r.h * f };
  return { x: r.x + r.w, y: r.y + r.h * f };
}

export const sideMidpoint = (r: Rect, side: CanvasSide): CanvasPoint => sideAnchor(r, side, 0.5);

export function facingSide(a: Rect, b: Rect): CanvasSide {
  const dx = b.x + b.w / 2 - (a.x + a.w / 2);
  const dy = b.y + b.h / 2 - (a.y + a.h / 2);
  if (Math.abs(dx) >= Math.abs(dy)) return dx >= 0 ? 'right' : 'left';
  return dy >= 0 ? 'bottom' : 'top';
}

export const rectsOverlap = (a: Rect, b: Rect): boolean =>
  a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;

export function canvasBounds(model: CanvasModel): Rect {
  if (!model.nodes.length) return { x: 0, y: 0, w: 1, h: 1 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const node of model.nodes) {
    const r = nodeRect(node);
    minX = Math.min(minX, r.x);
    minY = Math.min(minY, r.y);
    maxX = Math.max(maxX, r.x + r.w);
    maxY = Math.max(maxY, r.y + r.h);
  }
  return { x: minX, y: minY, w: maxX - minX, h: maxY - minY };
}

export const SVG_NS = 'http://www.w3.org/2000/svg';
export const XHTML_NS = 'http://www.w3.org/1999/xhtml';

export function svgElement<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attributes: Record<string, string | number> = {},
): SVGElementTagNameMap[K] {
  const element = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

export interface Debounced<A extends unknown[]> {
  (...args: A): void;
  cancel(): void;
}

export function debounce<A extends unknown[]>(fn: (...args: A) => void, delay: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const debounced = ((...args: A) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      fn(...args);
    }, delay);
  }) as Debounced<A>;
  debounced.cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return debounced;
}

// ----- export -----

const EXPORT_STRIP = [
  'qn-canvas-handle',
  'qn-canvas-resize-handle',
  'qn-canvas-endpoint',
  'qn-canvas-waypoint',
  'qn-canvas-edge-hit',
  'qn-canvas-guide',
  'qn-canvas-marquee',
  'qn-canvas-edge-temp',
  'qn-canvas-ghost',
  'qn-canvas-grid',
];

const LABEL_FONTS =
  "-apple-system,Segoe UI,system-ui,'PingFang SC','Microsoft YaHei','Noto Sans CJK SC','Source Han Sans SC',sans-serif";

function exportStyles(bg: string, border: string, text: string): string {
  const rules: [string, string][] = [
    ['.qn-canvas-node-rect', `fill:${bg};stroke:${border};stroke-width:1.5`],
    ['.qn-canvas-group-rect', 'stroke-dasharray:6 4'],
    ['.qn-canvas-edge', `fill:none;stroke:${border};stroke-width:1.5`],
    ['.qn-canvas-arrowhead', `fill:${border}`],
    [
      '.qn-canvas-label',
      `display:flex;align-items:center;justify-content:center;width:100%;height:100%;padding:6px 10px;box-sizing:border-box;text-align:center;font-family:${LABEL_FONTS};font-size:14px;color:${text};word-break:break-word`,
    ],
    ['.qn-canvas-group-label', 'align-items:flex-start;justify-content:flex-start;font-weight:600'],
    ['.qn-canvas-image-label', 'padding:0'],
    ['.qn-canvas-image-label img', 'width:100%;height:100%;object-fit:contain'],
    ['.qn-canvas-edge-label-wrap', 'display:flex;align-items:center;justify-content:center;width:100%;height:100%'],
    [
      '.qn-canvas-edge-label',
      `display:inline-flex;align-items:center;padding:1px 7px;border-radius:4px;white-space:nowrap;font-size:12px;color:${text};background:${bg}`,
    ],
    [
      '.qn-canvas-label code',
      "font-family:ui-monospace,'Sarasa Mono SC','Noto Sans Mono CJK SC','Noto Sans CJK SC',monospace",
    ],
    ['.qn-canvas-label a', `color:${text}`],
  ];
  return rules.map(([selector, declarations]) => `${selector}{${declarations}}`).join('');
}

export function exportCanvasSvg(
  svg: SVGSVGElement,
  host: HTMLElement,
  model: CanvasModel,
  textOnly = false,
  rect?: Rect,
): { svg: string; w: number; h: number } {
  const area = rect ?? canvasBounds(model);
  const margin = rect ? 0 : 30;
  const w = Math.max(1, Math.round(area.w + 2 * margin));
  const h = Math.max(1, Math.round(area.h + 2 * margin));
  const copy = svg.cloneNode(true) as SVGSVGElement;
  for (const cls of EXPORT_STRIP) copy.querySelectorAll(`.${cls}`).forEach((el) => el.remove());
  copy.querySelector('.qn-canvas-scene')?.setAttribute('transform', `translate(${margin - area.x},${margin - area.y})`);
  copy.setAttribute('width', String(w));
  copy.setAttribute('height', String(h));
  copy.setAttribute('viewBox', `0 0 ${w} ${h}`);
  copy.removeAttribute('class');
  const style = getComputedStyle(host);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  const bg = read('--bg-color', '#ffffff');
  const border = read('--border-color', '#cccccc');
  const text = read('--text-color', '#000000');
  const styleElement = svgElement('style');
  styleElement.textContent = exportStyles(bg, border, text);
  const background = svgElement('rect', { x: '0', y: '0', width: w, height: h, fill: bg });
  copy.insertBefore(background, copy.firstChild);
  copy.insertBefore(styleElement, background);
  if (textOnly) {
    copy.querySelectorAll('.qn-canvas-node').forEach((group) => {
      const fo = group.querySelector('foreignObject');
      if (!fo) return;
      const fw = Number(fo.getAttribute('width')) || 0;
      const fh = Number(fo.getAttribute('height')) || 0;
      const label = svgElement('text', { 'font-family': LABEL_FONTS, 'font-size': '14', fill: text });
      label.textContent = (fo.textContent ?? '').trim();
      if (group.getAttribute('data-type') === 'group') {
        label.setAttribute('x', '11');
        label.setAttribute('y', '20');
        label.setAttribute('font-weight', '600');
      } else {
        label.setAttribute('x', String(fw / 2));
        label.setAttribute('y', String(fh / 2));
        label.setAttribute('text-anchor', 'middle');
        label.setAttribute('dominant-baseline', 'middle');
      }
      fo.replaceWith(label);
    });
  }
  return { svg: new XMLSerializer().serializeToString(copy), w, h };
}
