// Presentation mode of a canvas view: steps through the frames (group nodes),
// or through every node but pen strokes when there are none, zooming smoothly
// onto each, with an optional spotlight that dims the rest and a laser pointer.

import { isMobile } from '../../../core/store/mobileUiStore';
import type { CanvasNode } from '../model/canvasModel';
import { groupMembers } from './dragging';
import { nodeRect } from './geometry';
import { nodeGroup } from './nodes';
import type { ViewContext } from './mountCanvasView';

export const PRESENT_ANIMATION_MS = 350;
const PRESENT_FILL = 0.55;
const PRESENT_MIN_ZOOM = 0.4;
const PRESENT_MAX_ZOOM = 2;
const LASER_STEP_PX = 14;
const TRAIL_LIFE_MS = 700;
const FOCUS = 'qn-canvas-present-focus';
const ACTIVE = 'qn-canvas-present-btn-active';

/** The steps of a presentation: the frames in model order, else every node but pen strokes. */
export function presentationOrder(nodes: readonly CanvasNode[]): string[] {
  const frames = nodes.filter((n) => n.type === 'group');
  return (frames.length ? frames : nodes.filter((n) => n.type !== 'draw')).map((n) => n.id);
}

/** The view transform that shows a node centred and filling about half of a W by H view. */
export function presentationTarget(node: CanvasNode, w: number, h: number): { x: number; y: number; zoom: number } {
  const r = nodeRect(node);
  const fill = Math.min((w * PRESENT_FILL) / r.w, (h * PRESENT_FILL) / r.h);
  const zoom = Math.min(PRESENT_MAX_ZOOM, Math.max(PRESENT_MIN_ZOOM, fill));
  return {
    zoom,
    x: w / 2 - ((node.x ?? 0) + r.w / 2) * zoom,
    y: h / 2 - ((node.y ?? 0) + r.h / 2) * zoom,
  };
}

export interface CanvasPresentation {
  start(): void;
  exit(): void;
  next(): void;
  previous(): void;
  readonly presenting: boolean;
  readonly index: number;
  readonly order: readonly string[];
}

export function attachPresentation(context: ViewContext, size: () => { w: number; h: number }): CanvasPresentation {
  const { root, scene, nodeMap, model, transform, listen } = context;
  let presenting = false;
  let index = 0;
  let order: string[] = [];
  let spotlight = true;
  let laser = false;
  let lastTrail: { x: number; y: number } | null = null;
  let generation = 0;

  const laserDot = document.createElement('div');
  laserDot.className = 'qn-canvas-laser';
  laserDot.hidden = true;
  const hud = document.createElement('div');
  hud.className = 'qn-canvas-present-hud';
  hud.hidden = true;
  const count = document.createElement('span');
  count.className = 'qn-canvas-present-count';
  const button = (label: string, title: string, action: () => void) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'qn-canvas-present-btn';
    b.textContent = label;
    b.title = title;
    b.setAttribute('aria-label', title);
    b.tabIndex = -1;
    b.addEventListener('click', (event) => {
      event.stopPropagation();
      action();
    });
    return b;
  };
  const spotlightButton = button('◐', 'Spotlight (dim non-focused)', () => {
    spotlight = !spotlight;
    refreshSpotlight();
  });
  const laserButton = button('✦', 'Laser pointer', () => {
    laser = !laser;
    if (!laser) hideLaser();
    laserButton.classList.toggle(ACTIVE, laser);
  });
  laserButton.hidden = isMobile;
  hud.append(
    button('‹', 'Previous (←)', () => previous()),
    count,
    button('›', 'Next (→ / Space)', () => next()),
    spotlightButton,
    laserButton,
    button('✕', 'Exit (Esc)', () => exit()),
  );
  for (const type of ['pointerdown', 'mousedown', 'wheel', 'dblclick', 'contextmenu'])
    hud.addEventListener(type, (event) => event.stopPropagation());
  root.append(laserDot, hud);

  function animateTo(target: { x: number; y: number; zoom: number }) {
    const mine = ++generation;
    const from = { ...transform };
    const started = performance.now();
    const frame = (now: number) => {
      if (mine !== generation) return;
      const p = Math.min(1, Math.max(0, now - started) / PRESENT_ANIMATION_MS);
      const eased = 1 - (1 - p) ** 2;
      transform.x = from.x + (target.x - from.x) * eased;
      transform.y = from.y + (target.y - from.y) * eased;
      transform.zoom = from.zoom + (target.zoom - from.zoom) * eased;
      context.applyTransform();
      if (p < 1) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  function refreshSpotlight() {
    scene.querySelectorAll(`.${FOCUS}`).forEach((el) => el.classList.remove(FOCUS));
    const on = presenting && spotlight;
    root.classList.toggle('qn-canvas-spotlight', on);
    spotlightButton.classList.toggle(ACTIVE, spotlight);
    if (!on) return;
    const node = nodeMap.get(order[index]);
    if (!node) return;
    const ids = node.type === 'group' ? [node.id, ...groupMembers(node, nodeMap)] : [node.id];
    for (const id of ids) nodeGroup(scene, id)?.classList.add(FOCUS);
  }

  function show(i: number) {
    index = i;
    const node = nodeMap.get(order[i]);
    if (!node) return;
    const { w, h } = size();
    animateTo(presentationTarget(node, w, h));
    count.textContent = `${i + 1} / ${order.length}`;
    refreshSpotlight();
  }

  function start() {
    order = presentationOrder(model.nodes);
    if (!order.length) return;
    presenting = true;
    root.classList.add('qn-canvas-presenting');
    hud.hidden = false;
    laserButton.classList.toggle(ACTIVE, laser);
    show(0);
  }

  const go = (d: number) => {
    if (!presenting || !order.length) return;
    show((index + d + order.length) % order.length);
  };
  const next = () => go(1);
  const previous = () => go(-1);

  function hideLaser() {
    laserDot.hidden = true;
    lastTrail = null;
    root.querySelectorAll('.qn-canvas-laser-trail').forEach((dot) => dot.remove());
  }

  function exit() {
    presenting = false;
    root.classList.remove('qn-canvas-presenting', 'qn-canvas-spotlight');
    scene.querySelectorAll(`.${FOCUS}`).forEach((el) => el.classList.remove(FOCUS));
    hideLaser();
    hud.hidden = true;
  }

  listen(
    window,
    'keydown',
    (event: KeyboardEvent) => {
      if (!presenting) return;
      const key = event.key;
      if (key === 'Escape') exit();
      else if (key === 'ArrowRight' || key === ' ' || key === 'PageDown') next();
      else if (key === 'ArrowLeft' || key === 'PageUp') previous();
      else return;
      event.preventDefault();
      event.stopPropagation();
    },
    true,
  );

  listen(root, 'pointermove', (event: PointerEvent) => {
    if (!presenting || !laser) return;
    const box = root.getBoundingClientRect();
    const x = event.clientX - box.left;
    const y = event.clientY - box.top;
    laserDot.hidden = false;
    laserDot.style.left = `${x}px`;
    laserDot.style.top = `${y}px`;
    if (lastTrail && Math.hypot(x - lastTrail.x, y - lastTrail.y) <= LASER_STEP_PX) return;
    lastTrail = { x, y };
    const dot = document.createElement('div');
    dot.className = 'qn-canvas-laser-trail';
    dot.style.left = `${x}px`;
    dot.style.top = `${y}px`;
    root.append(dot);
    setTimeout(() => dot.remove(), TRAIL_LIFE_MS);
  });

  return {
    start,
    exit,
    next,
    previous,
    get presenting() {
      return presenting;
    },
    get index() {
      return index;
    },
    get order() {
      return order;
    },
  };
}
