// The right side bar's local graph: one library document as a dot in the
// middle, its most related documents on a ring around it, joined by lines
// that thicken with the strength of the relation. Redrawn from scratch.

import type { PluginContext } from '../../core/plugins/pluginHost';
import type { MountContext, ThemeTokens } from '../../core/registries/registries';
import { basename } from './docMeta';
import { el } from './dom';
import { zephStore } from './zephIndex';
import { zephPersist } from './zephPersist';

const SVG_NS = 'http://www.w3.org/2000/svg';

/** The 32-bit FNV-1a hash of the name's UTF-16 code units, modulo 360. */
export function categoryHue(name: string): number {
  let hash = 2166136261;
  for (let i = 0; i < name.length; i++) {
    hash ^= name.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return (hash >>> 0) % 360;
}

/** A label of at most 18 characters: longer ones become their first 17 and "…". */
export const graphLabel = (text: string) => (text.length > 18 ? `${text.slice(0, 17)}…` : text);

function svg<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attrs: Record<string, string | number>,
): SVGElementTagNameMap[K] {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  return node;
}

const titleOf = (path: string) => zephStore.meta(path)?.title || basename(path);

const LABEL_SIZE = 9;
const LABEL_LINE = 12;
const EDGE = 4;

export interface LabelBox {
  x: number;
  y: number;
  width: number;
}

/** A label's width at the graph's font size: CJK characters are square, others about half as wide. */
export const labelWidth = (text: string) =>
  [...text].reduce(
    (sum, c) => sum + (/[\u1100-\u11ff\u2e80-\ua4cf\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/.test(c) ? 1 : 0.58),
    0,
  ) * LABEL_SIZE;

const overlaps = (a: LabelBox, b: LabelBox) =>
  Math.abs(a.x - b.x) < (a.width + b.width) / 2 + 2 && Math.abs(a.y - b.y) < LABEL_LINE;

/**
 * Places centred labels (baselines at y) inside a picture `width` wide: each is moved in from the
 * sides to fit, then away from the middle line `cy`, a line at a time, until it overlaps none
 * placed before it. Answers the boxes and the height the picture needs to show them all.
 */
export function placeLabels(
  wanted: LabelBox[],
  width: number,
  height: number,
  cy: number,
): { boxes: LabelBox[]; top: number; bottom: number } {
  const boxes: LabelBox[] = [];
  let top = 0;
  let bottom = height;
  for (const label of wanted) {
    const half = Math.min(label.width, width - 2 * EDGE) / 2;
    const box = { ...label, x: Math.min(Math.max(label.x, EDGE + half), width - EDGE - half) };
    const away = box.y >= cy ? LABEL_LINE : -LABEL_LINE;
    for (let hit = boxes.find((p) => overlaps(p, box)); hit; hit = boxes.find((p) => overlaps(p, box)))
      box.y = hit.y + away;
    boxes.push(box);
    top = Math.min(top, box.y - LABEL_SIZE - EDGE);
    bottom = Math.max(bottom, box.y + EDGE);
  }
  return { boxes, top, bottom };
}

export function graphDot(
  at: { x: number; y: number },
  path: string,
  theme: ThemeTokens,
  onClick: () => void,
): SVGCircleElement {
  const meta = zephStore.meta(path);
  const radius = 3.5 + Math.min(4, zephStore.connectivity(path) / 2);
  const dot = svg('circle', { cx: at.x, cy: at.y, r: radius });
  if (meta?.category) {
    dot.setAttribute('fill', `hsl(${categoryHue(meta.category)} 55% 55%)`);
    dot.setAttribute('fill-opacity', '0.85');
  } else {
    dot.setAttribute('fill', theme.textColor);
    dot.setAttribute('fill-opacity', '0.45');
  }
  dot.style.cursor = 'pointer';
  const tip = svg('title', {});
  tip.textContent = titleOf(path) + (meta && meta.tags.length > 0 ? ` — ${meta.tags.join(', ')}` : '');
  dot.append(tip);
  dot.addEventListener('click', onClick);
  return dot;
}

export function mountLocalGraph(container: HTMLElement, context: PluginContext, host: MountContext): () => void {
  let theme: ThemeTokens = host.theme;
  const column = el('div', { display: 'flex', 'flex-direction': 'column', padding: '4px', gap: '6px' });
  const title = el('div', {
    'font-size': `${theme.uiFontSize - 1}px`,
    'font-weight': '500',
    'text-align': 'center',
    'white-space': 'nowrap',
    overflow: 'hidden',
    'text-overflow': 'ellipsis',
    color: 'var(--tree-text)',
  });
  const body = el('div');
  column.append(title, body);
  // The status bar floats over the window's bottom right: keep the picture clear of it.
  column.style.paddingBottom = 'calc(28px + var(--kova-safe-bottom, 0px))';
  container.append(column);
  // The graph follows the active document; a clicked neighbour is its centre until the next one.
  let active = context.workspace.activeDocument() ?? '';
  let picked = '';
  let centre = '';

  function draw(): void {
    if (picked && !zephStore.meta(picked)) picked = '';
    // An active document outside the library leaves the last centre; the first document stands in
    // only when that is gone too.
    if (picked) centre = picked;
    else if (zephStore.meta(active)) centre = active;
    else if (!zephStore.meta(centre)) centre = zephStore.paths()[0] ?? '';
    title.textContent = centre ? titleOf(centre) : '';
    title.title = centre;
    body.replaceChildren();
    if (!centre) {
      body.append(
        el(
          'div',
          { opacity: '0.7', color: theme.textColor, 'font-size': `${theme.uiFontSize}px` },
          'Index documents to explore neighborhoods.',
        ),
      );
      return;
    }
    const W = Math.max(220, container.clientWidth - 16);
    const H = Math.max(220, Math.round(W * 0.85));
    const cx = W / 2;
    const cy = H / 2;
    const r = Math.min(W, H) * 0.36;
    const picture = svg('svg', { width: W, height: H, viewBox: `0 0 ${W} ${H}` });
    const neighbours = zephStore.related(centre, 10);
    const top = neighbours[0]?.score || 1;
    const wanted: LabelBox[] = [];
    const texts: string[] = [];
    neighbours.forEach((n, i) => {
      const a = (i / neighbours.length) * 2 * Math.PI - Math.PI / 2;
      const x = cx + r * Math.cos(a);
      const y = cy + r * Math.sin(a);
      picture.append(
        svg('line', {
          x1: cx,
          y1: cy,
          x2: x,
          y2: y,
          stroke: theme.borderColor,
          'stroke-width': 0.75 + (2.25 * n.score) / top,
        }),
      );
      picture.append(
        graphDot({ x, y }, n.path, theme, () => {
          picked = n.path;
          draw();
        }),
      );
      const text = graphLabel(titleOf(n.path));
      texts.push(text);
      wanted.push({ x, y: y >= cy ? y + 16 : y - 10, width: labelWidth(text) });
    });
    const placed = placeLabels(wanted, W, H, cy);
    placed.boxes.forEach((box, i) => {
      const label = svg('text', {
        x: box.x,
        y: box.y,
        'text-anchor': 'middle',
        'font-size': LABEL_SIZE,
        fill: theme.textColor,
        'fill-opacity': 0.75,
      });
      label.textContent = texts[i];
      picture.append(label);
    });
    const shown = placed.bottom - placed.top;
    picture.setAttribute('height', String(shown));
    picture.setAttribute('viewBox', `0 ${placed.top} ${W} ${shown}`);
    const middle = graphDot({ x: cx, y: cy }, centre, theme, () => {
      context.workspace.openFile(centre).catch((err: unknown) => console.error('Zeph local open failed', err));
    });
    middle.setAttribute('stroke', theme.textColor);
    middle.setAttribute('stroke-width', '1.5');
    picture.append(middle);
    body.append(picture);
  }

  const activeSub = context.workspace.onDidChangeActiveDocument((path) => {
    if (!path || path === active) return;
    active = path;
    picked = '';
    draw();
  });
  const unsubscribe = zephStore.subscribe(draw);
  const themeSub = host.onThemeChange((tokens) => {
    theme = tokens;
    draw();
  });
  draw();
  void zephPersist.hydrate().then(draw, draw);
  return () => {
    activeSub.dispose();
    unsubscribe();
    themeSub.dispose();
    column.remove();
  };
}
