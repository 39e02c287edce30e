// The bodies of the automation commands: hit-testing, clicks, hovers, wheel turns, typing and
// key presses synthesised as DOM events at window coordinates, and the list of interactive
// elements. The real pointer never moves.

import { AGENT_ONLY } from './agentCommandList';

export interface ElementInfo {
  tag: string;
  id?: string;
  cls?: string;
  text?: string;
  aria?: string;
  rect: { x: number; y: number; w: number; h: number };
}

const roundRect = (r: DOMRect) => ({
  x: Math.round(r.x),
  y: Math.round(r.y),
  w: Math.round(r.width),
  h: Math.round(r.height),
});

export function elementInfo(el: Element | null): ElementInfo | null {
  if (!el) return null;
  const text = (el.textContent ?? '').trim().slice(0, 80);
  const cls = el.getAttribute('class');
  const aria = el.getAttribute('aria-label');
  return {
    tag: el.tagName.toLowerCase(),
    ...(el.id ? { id: el.id } : {}),
    ...(cls !== null ? { cls } : {}),
    ...(text ? { text } : {}),
    ...(aria !== null ? { aria } : {}),
    rect: roundRect(el.getBoundingClientRect()),
  };
}

export const viewport = () => ({ w: window.innerWidth, h: window.innerHeight, dpr: window.devicePixelRatio || 1 });

interface PointArgs {
  x?: unknown;
  y?: unknown;
  capturePx?: unknown;
}

/** CSS pixels of a point; device pixels of a screenshot are divided by the pixel ratio. */
export function toCssPoint(args: PointArgs): { x: number; y: number } | null {
  if (typeof args.x !== 'number' || typeof args.y !== 'number') return null;
  const dpr = args.capturePx ? window.devicePixelRatio || 1 : 1;
  return { x: args.x / dpr, y: args.y / dpr };
}

const topAt = (x: number, y: number) => document.elementFromPoint(x, y);

function pointerInit(x: number, y: number, button: number, buttons: number, detail: number) {
  return {
    bubbles: true,
    cancelable: true,
    composed: true,
    view: window,
    clientX: x,
    clientY: y,
    button,
    buttons,
    detail,
    pointerId: 1,
    pointerType: 'mouse',
    isPrimary: true,
  };
}

const PointerCtor = (): typeof MouseEvent =>
  (typeof PointerEvent === 'function' ? PointerEvent : MouseEvent) as typeof MouseEvent;

function firePointer(target: Element, type: string, init: ReturnType<typeof pointerInit>, bubbles = true): boolean {
  return target.dispatchEvent(new (PointerCtor())(type, { ...init, bubbles }));
}
function fireMouse(target: Element, type: string, init: ReturnType<typeof pointerInit>, bubbles = true): boolean {
  return target.dispatchEvent(new MouseEvent(type, { ...init, bubbles }));
}

const FOCUSABLE = '[tabindex], input, textarea, button, select, a[href], [contenteditable]';

function commonAncestor(down: Element, up: Element): Element {
  for (let el: Element | null = down; el; el = el.parentElement) if (el.contains(up)) return el;
  return document.documentElement;
}

export function synthesizeClick(x: number, y: number, button: number, detail: number) {
  const down = topAt(x, y);
  if (!down) return null;
  const mask = button === 0 ? 1 : button === 2 ? 2 : 4;
  firePointer(down, 'pointerdown', pointerInit(x, y, button, mask, detail));
  if (fireMouse(down, 'mousedown', pointerInit(x, y, button, mask, detail))) {
    const target = down.closest(FOCUSABLE) as HTMLElement | null;
    target?.focus?.();
  }
  const up = topAt(x, y) ?? down;
  firePointer(up, 'pointerup', pointerInit(x, y, button, 0, detail));
  fireMouse(up, 'mouseup', pointerInit(x, y, button, 0, detail));
  let clickedOn: Element | null = null;
  if (button === 0) {
    clickedOn = commonAncestor(down, up);
    firePointer(clickedOn, 'click', pointerInit(x, y, button, 0, detail));
  } else if (button === 2) fireMouse(up, 'contextmenu', pointerInit(x, y, button, mask, detail));
  return {
    down: elementInfo(down),
    up: elementInfo(up),
    ...(button === 0 ? { clickedOn: elementInfo(clickedOn) } : {}),
  };
}

const classes = (el: Element, n: number) => {
  const cls = el.getAttribute('class');
  return typeof cls === 'string' && cls.trim() ? `.${cls.trim().split(/\s+/).slice(0, n).join('.')}` : '';
};

export function ancestorChain(el: Element | null): string {
  const levels: string[] = [];
  for (let at = el; at && at !== document.documentElement && levels.length < 8; at = at.parentElement) {
    levels.push(
      `${at.tagName.toLowerCase()}${at.id ? `#${at.id}` : ''}${at.hasAttribute('class') ? classes(at, 2) : ''}`,
    );
  }
  return levels.join(' < ');
}

const argsOf = (args: unknown): Record<string, unknown> =>
  args && typeof args === 'object' ? (args as Record<string, unknown>) : {};

function hittest(raw: unknown) {
  const args = argsOf(raw);
  const point = toCssPoint(args);
  if (!point) return AGENT_ONLY;
  if (typeof args.probe === 'string') {
    const probe = args.probe;
    const found = document.querySelector(probe);
    if (!found) return { probe, found: false };
    const r = found.getBoundingClientRect();
    const style = getComputedStyle(found);
    const centre = topAt(r.x + r.width / 2, r.y + r.height / 2);
    const disabled = (found as { disabled?: unknown }).disabled;
    return {
      probe,
      found: true,
      rect: roundRect(r),
      pointerEvents: style.pointerEvents,
      opacity: style.opacity,
      visibility: style.visibility,
      display: style.display,
      disabled: disabled === undefined ? null : disabled,
      selfHit: Boolean(centre && (centre === found || found.contains(centre))),
      topAtCenter: centre
        ? `${centre.tagName.toLowerCase()}.${(centre.getAttribute('class') ?? '').trim().split(/\s+/).filter(Boolean).slice(0, 2).join('.')}`
        : null,
    };
  }
  const element = topAt(point.x, point.y);
  const all =
    typeof document.elementsFromPoint === 'function'
      ? document.elementsFromPoint(point.x, point.y)
      : element
        ? [element]
        : [];
  return {
    ...point,
    viewport: viewport(),
    element: elementInfo(element),
    stack: all.slice(0, 8).map((el) => `${el.tagName.toLowerCase()}${classes(el, 3)}`),
    chain: ancestorChain(element),
  };
}

function hit(raw: unknown) {
  const args = argsOf(raw);
  const point = toCssPoint(args);
  if (!point) return AGENT_ONLY;
  const button = args.button === 1 || args.button === 2 ? args.button : 0;
  const first = synthesizeClick(point.x, point.y, button, 1);
  if (!first) return { ...point, viewport: viewport(), hit: null };
  if (!args.double) return { ...point, viewport: viewport(), ...first };
  const second = synthesizeClick(point.x, point.y, button, 2);
  const target = topAt(point.x, point.y);
  if (target) fireMouse(target, 'dblclick', pointerInit(point.x, point.y, button, 0, 2));
  return { ...point, viewport: viewport(), first, second, dblclickOn: elementInfo(target) };
}

const CANDIDATES =
  'button, a[href], input, textarea, select, [role="button"], [role="tab"], [role="menuitem"], [role="checkbox"], [role="switch"], [role="option"], [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

function elements(raw: unknown) {
  const args = argsOf(raw);
  const filter = typeof args.filter === 'string' ? args.filter.toLowerCase() : '';
  const limit = typeof args.limit === 'number' ? args.limit : 200;
  const records = [];
  for (const el of document.querySelectorAll(CANDIDATES)) {
    const r = el.getBoundingClientRect();
    if (
      r.width < 1 ||
      r.height < 1 ||
      r.bottom < 0 ||
      r.right < 0 ||
      r.top > window.innerHeight ||
      r.left > window.innerWidth
    )
      continue;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.display === 'none' || style.opacity === '0') continue;
    const cx = r.x + r.width / 2;
    const cy = r.y + r.height / 2;
    const centre = topAt(cx, cy);
    const label = (el.getAttribute('aria-label') ?? el.getAttribute('title') ?? (el.textContent ?? '').trim()).slice(
      0,
      60,
    );
    const record = {
      ...(label ? { label } : {}),
      tag: el.tagName.toLowerCase(),
      x: Math.round(cx),
      y: Math.round(cy),
      w: Math.round(r.width),
      h: Math.round(r.height),
      hittable: Boolean(centre && (centre === el || el.contains(centre) || centre.contains(el))),
    };
    if (filter && !JSON.stringify(record).toLowerCase().includes(filter)) continue;
    records.push(record);
  }
  return { viewport: viewport(), count: records.length, elements: records.slice(0, Math.max(0, limit)) };
}

export function typeIntoFocused(text: string) {
  const target = document.activeElement as HTMLElement | null;
  if (!target || target === document.body) return { error: 'no focused element — hit() an input first' };
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) {
    let start = target.value.length;
    let end = start;
    try {
      start = target.selectionStart ?? start;
      end = target.selectionEnd ?? end;
    } catch {
      // inputs without a selection take the end of the value
    }
    const value = target.value.slice(0, start) + text + target.value.slice(end);
    const proto = target instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(target, value);
    try {
      target.setSelectionRange(start + text.length, start + text.length);
    } catch {
      // not every input type has a caret
    }
    target.dispatchEvent(new Event('input', { bubbles: true }));
    return { via: 'value-setter', target: elementInfo(target) };
  }
  if (target.isContentEditable) {
    document.execCommand('insertText', false, text);
    return { via: 'execCommand', target: elementInfo(target) };
  }
  return { error: `focused element not editable: ${target.tagName.toLowerCase()}` };
}

function key(raw: unknown) {
  const args = argsOf(raw);
  if (typeof args.key !== 'string') return AGENT_ONLY;
  const target = (document.activeElement as HTMLElement | null) ?? document.body;
  const init = {
    key: args.key,
    code: args.key.length === 1 ? `Key${args.key.toUpperCase()}` : args.key,
    bubbles: true,
    cancelable: true,
    composed: true,
    ctrlKey: Boolean(args.ctrl),
    shiftKey: Boolean(args.shift),
    altKey: Boolean(args.alt),
    metaKey: Boolean(args.meta),
  };
  target.dispatchEvent(new KeyboardEvent('keydown', init));
  target.dispatchEvent(new KeyboardEvent('keyup', init));
  return { key: args.key, target: elementInfo(target) };
}

function hover(raw: unknown) {
  const point = toCssPoint(argsOf(raw));
  if (!point) return AGENT_ONLY;
  const target = topAt(point.x, point.y);
  if (!target) return { ...point, viewport: viewport(), hit: null };
  const init = pointerInit(point.x, point.y, 0, 0, 0);
  firePointer(target, 'pointerover', init);
  firePointer(target, 'pointerenter', init, false);
  fireMouse(target, 'mouseover', init);
  fireMouse(target, 'mouseenter', init, false);
  firePointer(target, 'pointermove', init);
  fireMouse(target, 'mousemove', init);
  return {
    ...point,
    viewport: viewport(),
    hovered: elementInfo(target),
    nowOnTop: elementInfo(topAt(point.x, point.y)),
  };
}

function wheel(raw: unknown) {
  const args = argsOf(raw);
  const point = toCssPoint(args);
  if (!point) return AGENT_ONLY;
  const target = topAt(point.x, point.y);
  if (!target) return { ...point, viewport: viewport(), hit: null };
  const deltaY = typeof args.deltaY === 'number' ? args.deltaY : -120;
  const event = new WheelEvent('wheel', {
    bubbles: true,
    cancelable: true,
    composed: true,
    view: window,
    clientX: point.x,
    clientY: point.y,
    deltaY,
    deltaMode: 0,
    ctrlKey: Boolean(args.ctrl),
  });
  const consumed = !target.dispatchEvent(event);
  return { ...point, deltaY, viewport: viewport(), target: elementInfo(target), consumed };
}

export const agentBodies: Record<string, (args: unknown) => unknown> = {
  'kova.agent.hittest': hittest,
  'kova.agent.hit': hit,
  'kova.agent.elements': elements,
  'kova.agent.type': (raw) => {
    const text = argsOf(raw).text;
    return typeof text === 'string' ? typeIntoFocused(text) : AGENT_ONLY;
  },
  'kova.agent.key': key,
  'kova.agent.hover': hover,
  'kova.agent.wheel': wheel,
};
