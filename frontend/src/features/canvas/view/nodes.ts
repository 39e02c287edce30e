// One canvas node as an SVG group: its shape, its label (a foreignObject with
// the formatted text), connection and resize handles in editable views, and
// the lock, comment, properties and detail badges.

import { headingSlug } from '../../../render/pipeline/headingSlug';
import { compileChartFences } from '../../../render/pipeline/slots';
import { runHydratorSlots } from '../../../render/view/hydrators';
import { nodeSize, resolveCanvasColor, type CanvasNode } from '../model/canvasModel';
import { XHTML_NS, svgElement } from './geometry';
import { canvasOpenFileHandler } from './slots';
import { formatInline, formatInlineWithBreaks, formatNodeText, isRichNodeText } from './nodeText';

const STICKY_FILL = '#ffe066';
const SIDES = ['top', 'right', 'bottom', 'left'] as const;
const CORNERS = ['nw', 'ne', 'sw', 'se'] as const;
const ARROW_ROTATION = { top: -90, right: 0, bottom: 90, left: 180 };

function shapeFor(node: CanvasNode, w: number, h: number): SVGElement {
  switch (node.type) {
    case 'ellipse':
      return svgElement('ellipse', {
        class: 'qn-canvas-node-rect qn-canvas-ellipse',
        cx: w / 2,
        cy: h / 2,
        rx: w / 2,
        ry: h / 2,
      });
    case 'circle':
      return svgElement('circle', {
        class: 'qn-canvas-node-rect qn-canvas-circle',
        cx: w / 2,
        cy: h / 2,
        r: Math.min(w, h) / 2,
      });
    case 'triangle':
      return svgElement('polygon', { class: 'qn-canvas-node-rect qn-canvas-triangle', points: trianglePoints(w, h) });
    default: {
      const extra = node.type === 'group' ? ' qn-canvas-group-rect' : node.type === 'sticky' ? ' qn-canvas-sticky' : '';
      return svgElement('rect', { class: `qn-canvas-node-rect${extra}`, x: 0, y: 0, width: w, height: h, rx: 8 });
    }
  }
}

const trianglePoints = (w: number, h: number) => `${w / 2},0 ${w},${h} 0,${h}`;

/** Fill and stroke of a node's shape (or a draw path's stroke) from its colour and opacity. Set as
 * inline style: the style sheet's defaults would win over presentation attributes. */
function paintShape(shape: Element, node: Pick<CanvasNode, 'type' | 'color' | 'opacity'>): void {
  const style = (shape as SVGElement).style;
  const colour = resolveCanvasColor(node.color);
  style.removeProperty('stroke');
  style.removeProperty('fill');
  style.removeProperty('fill-opacity');
  if (colour) style.setProperty('stroke', colour);
  if (node.type === 'draw') return;
  if (node.type === 'sticky') {
    style.setProperty('fill', colour ?? STICKY_FILL);
    style.setProperty('fill-opacity', String(node.opacity ?? 1));
    style.setProperty('stroke', 'none');
  } else if (node.opacity !== undefined) {
    style.setProperty('fill', colour ?? 'var(--bg-color)');
    style.setProperty('fill-opacity', String(node.opacity));
  } else if (colour) {
    style.setProperty('fill', `${colour}${node.type === 'group' ? '12' : '1f'}`);
  }
}

export function applyNodeColor(scene: SVGGElement, id: string, color: string | null, opacity?: number): void {
  const group = nodeGroup(scene, id);
  if (!group) return;
  const type = group.getAttribute('data-type') ?? 'text';
  const shape = group.querySelector(type === 'draw' ? '.qn-canvas-draw' : '.qn-canvas-node-rect');
  if (shape) paintShape(shape, { type, color, opacity });
}

export const nodeGroup = (scene: Element, id: string): SVGGElement | null =>
  scene.querySelector(`.qn-canvas-node[data-node-id="${CSS.escape(id)}"]`);

function badge(cls: string, x: number, y: number): SVGGElement {
  const g = svgElement('g', { class: cls, transform: `translate(${x},${y})` });
  g.append(svgElement('circle', { class: `${cls}-bg`, r: 8 }));
  return g;
}

export function renderCanvasNode(
  scene: SVGGElement,
  node: CanvasNode,
  editable: boolean,
  detailSlugs?: ReadonlySet<string>,
  lazyHandles = false,
  lazyLabel = false,
): SVGGElement {
  const { width: w, height: h } = nodeSize(node);
  const group = svgElement('g', {
    class: 'qn-canvas-node',
    'data-node-id': node.id,
    'data-type': node.type,
    transform: `translate(${node.x ?? 0},${node.y ?? 0})`,
  });
  if (node.link) {
    group.classList.add('qn-canvas-node-link');
    group.setAttribute('data-link', node.link);
  }
  if (node.type === 'draw') {
    group.append(
      svgElement('rect', { class: 'qn-canvas-draw-hit', x: 0, y: 0, width: w, height: h, fill: 'transparent' }),
      svgElement('path', { class: 'qn-canvas-draw', d: node.text }),
    );
    paintShape(group.lastElementChild!, node);
    insertNodeGroup(scene, group, node);
    return group;
  }
  const shape = shapeFor(node, w, h);
  paintShape(shape, node);
  group.append(shape);
  const fo = svgElement('foreignObject', { x: 0, y: 0, width: w, height: h });
  const label = document.createElementNS(XHTML_NS, 'div') as HTMLDivElement;
  label.className =
    'qn-canvas-label' +
    (node.type === 'group' ? ' qn-canvas-group-label' : '') +
    (node.type === 'image' ? ' qn-canvas-image-label' : '') +
    (node.type === 'sticky' ? ' qn-canvas-sticky-label' : '');
  fo.append(label);
  group.append(fo);
  if (lazyLabel) label.setAttribute(LABEL_PENDING, '');
  else renderNodeContent(label, node);

  if (editable && !lazyHandles) appendHandles(group, w, h);
  if (node.locked) {
    group.classList.add('qn-canvas-node-locked');
    const lock = badge('qn-canvas-lock-badge', w - 9, 9);
    lock.append(
      svgElement('rect', { class: 'qn-lock-badge-body', x: -3.5, y: -1, width: 7, height: 5.5, rx: 1 }),
      svgElement('path', { class: 'qn-lock-badge-shackle', d: 'M-2,-1 v-1.5 a2,2 0 0 1 4,0 v1.5' }),
    );
    group.append(lock);
  }
  if (node.comment) {
    const comment = badge('qn-canvas-comment-badge', 9, 9);
    comment.append(svgElement('path', { class: 'qn-comment-badge-icon', d: 'M-4,-3 h8 v5 h-4 l-2,2 v-2 h-2 Z' }));
    const bubble = svgElement('foreignObject', {
      class: 'qn-canvas-comment-bubble',
      x: 11,
      y: -6,
      width: 220,
      height: 110,
    });
    const inner = document.createElementNS(XHTML_NS, 'div') as HTMLDivElement;
    inner.className = 'qn-canvas-comment-bubble-inner';
    inner.textContent = node.comment;
    bubble.append(inner);
    comment.append(bubble);
    group.append(comment);
  }
  if (node.props?.length) {
    const props = badge('qn-canvas-props-badge', w - 9, h - 9);
    props.setAttribute('data-node-id', node.id);
    const count = svgElement('text', {
      class: 'qn-props-badge-count',
      'text-anchor': 'middle',
      'dominant-baseline': 'central',
    });
    count.textContent = String(node.props.length);
    props.append(count);
    group.append(props);
  }
  if (detailSlugs && detailSlugs.has(headingSlug(node.text))) {
    group.classList.add('qn-canvas-node-hasdetail');
    const detail = badge('qn-canvas-deepdive-badge', 9, h - 9);
    detail.setAttribute('data-node-id', node.id);
    detail.append(svgElement('path', { class: 'qn-deepdive-badge-icon', d: 'M-3.5,-1.5 L0,2 L3.5,-1.5' }));
    group.append(detail);
  }
  insertNodeGroup(scene, group, node);
  return group;
}

function appendHandles(group: SVGGElement, w: number, h: number): void {
  // Handles go right after the label, before the badges.
  const anchor = group.querySelector(':scope > foreignObject')?.nextSibling ?? null;
  const handles = document.createDocumentFragment();
  for (const side of SIDES) {
    const [hx, hy] = handlePoint(side, w, h);
    const handle = svgElement('g', {
      class: 'qn-canvas-handle',
      'data-side': side,
      transform: `translate(${hx},${hy})`,
    });
    const arrow = svgElement('g', { class: 'qn-handle-arrow', transform: `rotate(${ARROW_ROTATION[side]})` });
    arrow.append(
      svgElement('circle', { class: 'qn-handle-arrow-bg', r: 9 }),
      svgElement('path', { class: 'qn-handle-arrow-tip', d: 'M-3,-4 L4,0 L-3,4 Z' }),
    );
    handle.append(
      svgElement('circle', { class: 'qn-handle-hit', r: 16 }),
      svgElement('circle', { class: 'qn-handle-dot', r: 5 }),
      arrow,
    );
    handles.append(handle);
  }
  for (const corner of CORNERS) {
    const [cx, cy] = cornerPoint(corner, w, h);
    handles.append(
      svgElement('rect', {
        class: 'qn-canvas-resize-handle',
        'data-corner': corner,
        x: cx - 4,
        y: cy - 4,
        width: 8,
        height: 8,
      }),
    );
  }
  group.insertBefore(handles, anchor);
}

/** Gives a node drawn without handles (a large canvas draws them on first use) its handles. */
export function ensureNodeHandles(group: SVGGElement, node: CanvasNode): void {
  if (group.querySelector(':scope > .qn-canvas-handle') || node.type === 'draw') return;
  const { width, height } = nodeSize(node);
  appendHandles(group, width, height);
}

function insertNodeGroup(scene: SVGGElement, group: SVGGElement, node: CanvasNode): void {
  if (node.type === 'group') scene.insertBefore(group, scene.firstChild);
  else scene.append(group);
}

const handlePoint = (side: (typeof SIDES)[number], w: number, h: number): [number, number] =>
  side === 'top' ? [w / 2, 0] : side === 'right' ? [w, h / 2] : side === 'bottom' ? [w / 2, h] : [0, h / 2];
const cornerPoint = (corner: (typeof CORNERS)[number], w: number, h: number): [number, number] => [
  corner.endsWith('e') ? w : 0,
  corner.startsWith('s') ? h : 0,
];

export function updateNodeGeometry(group: SVGGElement, node: CanvasNode): void {
  const { width: w, height: h } = nodeSize(node);
  group.setAttribute('transform', `translate(${node.x ?? 0},${node.y ?? 0})`);
  const shape = group.querySelector('.qn-canvas-node-rect');
  if (shape instanceof SVGEllipseElement) {
    shape.setAttribute('cx', String(w / 2));
    shape.setAttribute('cy', String(h / 2));
    shape.setAttribute('rx', String(w / 2));
    shape.setAttribute('ry', String(h / 2));
  } else if (shape instanceof SVGCircleElement) {
    shape.setAttribute('cx', String(w / 2));
    shape.setAttribute('cy', String(h / 2));
    shape.setAttribute('r', String(Math.min(w, h) / 2));
  } else if (shape instanceof SVGPolygonElement) {
    shape.setAttribute('points', trianglePoints(w, h));
  } else if (shape) {
    shape.setAttribute('width', String(w));
    shape.setAttribute('height', String(h));
  }
  const fo = group.querySelector(':scope > foreignObject');
  fo?.setAttribute('width', String(w));
  fo?.setAttribute('height', String(h));
  const hit = group.querySelector('.qn-canvas-draw-hit');
  hit?.setAttribute('width', String(w));
  hit?.setAttribute('height', String(h));
  group.querySelectorAll('.qn-canvas-handle').forEach((handle) => {
    const [x, y] = handlePoint(handle.getAttribute('data-side') as (typeof SIDES)[number], w, h);
    handle.setAttribute('transform', `translate(${x},${y})`);
  });
  group.querySelectorAll('.qn-canvas-resize-handle').forEach((handle) => {
    const [x, y] = cornerPoint(handle.getAttribute('data-corner') as (typeof CORNERS)[number], w, h);
    handle.setAttribute('x', String(x - 4));
    handle.setAttribute('y', String(y - 4));
  });
  group.querySelector('.qn-canvas-lock-badge')?.setAttribute('transform', `translate(${w - 9},9)`);
  group.querySelector('.qn-canvas-props-badge')?.setAttribute('transform', `translate(${w - 9},${h - 9})`);
  group.querySelector('.qn-canvas-deepdive-badge')?.setAttribute('transform', `translate(9,${h - 9})`);
}

const xhtml = <K extends keyof HTMLElementTagNameMap>(tag: K, className?: string): HTMLElementTagNameMap[K] => {
  const element = document.createElementNS(XHTML_NS, tag) as HTMLElementTagNameMap[K];
  if (className) element.className = className;
  return element;
};

const LEADING_PICTOGRAPH = /^(\p{Extended_Pictographic}\uFE0F?)\s*([\s\S]+)$/u;

/** Marks a label whose content waits until it is first seen up close (see fillPendingLabel). */
const LABEL_PENDING = 'data-qn-label-pending';

/** Formats the label of a node drawn without one; true when it had none. */
export function fillPendingLabel(group: Element, node: CanvasNode): boolean {
  const label = group.querySelector<HTMLElement>(`:scope > foreignObject > [${LABEL_PENDING}]`);
  if (!label) return false;
  renderNodeContent(label, node);
  return true;
}

/** Formats every label still waiting, for what reads them all (the exports). */
export function fillAllPendingLabels(scene: Element, nodeMap: ReadonlyMap<string, CanvasNode>): void {
  scene.querySelectorAll(`:scope > .qn-canvas-node > foreignObject > [${LABEL_PENDING}]`).forEach((label) => {
    const node = nodeMap.get(label.parentElement?.parentElement?.getAttribute('data-node-id') ?? '');
    if (node) renderNodeContent(label as HTMLElement, node);
  });
}

// A chart fence becomes the interact or vega-lite fence a document would show;
// null when it did not compile (the pass then gives an untagged error fence).
function compiledEmbed(text: string): string | null {
  if (!/^```\s*chart/.test(text)) return text;
  const compiled = compileChartFences(text).trim();
  return /^```[A-Za-z]/.test(compiled) && !/^```\s*chart/.test(compiled) ? compiled : null;
}

export function renderNodeContent(label: HTMLElement, node: CanvasNode): void {
  label.removeAttribute(LABEL_PENDING);
  const text = node.text;
  const trimmed = text.trim();
  label.classList.remove('qn-canvas-label-rich');
  if (node.type === 'image') {
    label.replaceChildren();
    if (/^(https?:\/\/|data:image\/)/.test(text)) {
      const img = xhtml('img');
      img.src = text;
      img.alt = '';
      if (text.startsWith('data:')) img.setAttribute('data-qn-image-rendered', '1');
      label.append(img);
    } else label.textContent = text || '(image url)';
    return;
  }
  if (node.type === 'link') {
    label.replaceChildren();
    label.classList.add('qn-canvas-label-link');
    const anchor = xhtml('a');
    anchor.href = /^https?:\/\//.test(trimmed) ? trimmed : `https://${trimmed}`;
    anchor.target = '_blank';
    anchor.rel = 'noopener noreferrer';
    const icon = xhtml('span', 'qn-link-icon');
    icon.textContent = '🔗';
    const url = xhtml('span', 'qn-link-url');
    url.innerHTML = trimmed ? formatInline(trimmed) : '(link)';
    anchor.append(icon, url);
    label.append(anchor);
    return;
  }
  if (node.type === 'file') {
    label.replaceChildren();
    label.classList.add('qn-canvas-label-file');
    let path = trimmed;
    let heading = '';
    const cut = /\.(md|mdx|markdown)#/i.exec(trimmed);
    const hash = trimmed.indexOf('#');
    if (cut && hash > 0) {
      path = trimmed.slice(0, hash);
      heading = trimmed.slice(hash + 1);
    }
    const name = path.split(/[/\\]/).pop() || path || '(file)';
    const card = xhtml('button', 'qn-file-card');
    card.type = 'button';
    const icon = xhtml('span', 'qn-file-icon');
    icon.textContent = '📄';
    const title = xhtml('span', 'qn-file-name');
    title.innerHTML = formatInline(heading ? `${name} › ${heading}` : name);
    const full = xhtml('span', 'qn-file-path');
    full.innerHTML = formatInline(trimmed);
    card.append(icon, title, full);
    card.addEventListener('click', (event) => {
      event.stopPropagation();
      if (trimmed) canvasOpenFileHandler()?.(trimmed);
    });
    label.append(card);
    return;
  }
  if (node.type === 'group') {
    label.textContent = text;
    return;
  }
  if (node.type === 'embed') {
    label.replaceChildren();
    label.classList.add('qn-canvas-label-embed');
    const source = compiledEmbed(trimmed);
    const fence = /^```([A-Za-z0-9_-]+) *\n([\s\S]*?)\n```\s*$/.exec(source ?? '');
    // A chart that did not compile stays its own text, which no block hydrator claims.
    const lang = source === null ? 'chart' : fence ? fence[1] : 'interact';
    const pre = xhtml('pre');
    const code = xhtml('code', `language-${lang}`);
    code.textContent = fence ? fence[2] : (source ?? trimmed);
    pre.append(code);
    label.append(pre);
    queueMicrotask(() => {
      if (!label.isConnected) return;
      const theme = document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
      runHydratorSlots(
        label,
        ['vega', 'interact'],
        { theme, cancelled: () => !label.isConnected, editMode: false },
        true,
      );
    });
    return;
  }
  if (isRichNodeText(text)) {
    label.innerHTML = formatNodeText(text);
    label.classList.add('qn-canvas-label-rich');
    return;
  }
  const icon = LEADING_PICTOGRAPH.exec(text);
  if (icon && icon[2].trim()) {
    label.innerHTML = `<span class="qn-node-icon">${icon[1]}</span><span>${formatInlineWithBreaks(icon[2])}</span>`;
    return;
  }
  label.innerHTML = formatInlineWithBreaks(text);
}
