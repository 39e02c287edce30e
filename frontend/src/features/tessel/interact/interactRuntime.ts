// Live interact blocks: controls over an output area, a state of named values
// shared through namespaces, and a redraw that evaluates computed values,
// fills placeholders and shows SVG, a chart or highlighted text.

import { escapeMarkup } from '../escapeMarkup';
import { evaluateOrNaN, formatValue, parseExpressionText, type ExprNode, type ExprValue } from '../expr/exprDSL';
import { embedDocumentChart } from '../vega/vegaEmbed';
import { buildControlWidget } from './controls';
import { parseInteractSpec, type DragBinding, type InteractControl, type InteractSpec } from './interactDeclarations';
import { applySvgOutput } from './svgDiff';
import { highlightText } from './textHighlight';

type State = Record<string, ExprValue>;
interface NamespaceRecord {
  state: State;
  subscribers: (() => void)[];
}

const registries = new WeakMap<Element, Map<string, NamespaceRecord>>();
let currentRegistry = new Map<string, NamespaceRecord>();

const PLACEHOLDER_CACHE_SIZE = 2000;
const placeholderCache = new Map<string, ExprNode | null>();

function cachedPlaceholder(text: string): ExprNode | null {
  if (placeholderCache.has(text)) return placeholderCache.get(text)!;
  let node: ExprNode | null;
  try {
    node = parseExpressionText(text);
  } catch {
    node = null;
  }
  if (placeholderCache.size >= PLACEHOLDER_CACHE_SIZE) placeholderCache.delete(placeholderCache.keys().next().value!);
  placeholderCache.set(text, node);
  return node;
}

/** Replaces every innermost {expression} of the template from the state. */
export function substitutePlaceholders(template: string, state: State, escape: boolean): string {
  return template.replace(/\{([^{}]+)\}/g, (match, inner: string) => {
    const text = inner.trim();
    if (/^[A-Za-z_]\w*$/.test(text) && !Object.hasOwn(state, text)) return match;
    const node = cachedPlaceholder(text);
    if (!node) return match;
    const formatted = formatValue(evaluateOrNaN(node, state));
    return escape ? escapeMarkup(formatted) : formatted;
  });
}

export function evaluateComputed(spec: InteractSpec, state: State): void {
  for (const c of spec.computed) {
    state[c.name] = c.expr ? evaluateOrNaN(c.expr, state) : `[Expr error: ${c.parseError || 'parse failed'}]`;
  }
}

export function hideVegaTooltip(): void {
  document.getElementById('vg-tooltip-element')?.classList.remove('visible');
}

let tooltipListener = false;
function installTooltipDismissal(): void {
  if (tooltipListener) return;
  tooltipListener = true;
  document.addEventListener(
    'pointerdown',
    (event) => {
      const tip = document.getElementById('vg-tooltip-element');
      if (!tip?.classList.contains('visible')) return;
      const target = event.target as Element | null;
      if (target?.closest?.('.qn-interact-output-vega') || tip.contains(target)) return;
      tip.classList.remove('visible');
    },
    true,
  );
}

function initialValue(control: InteractControl): string {
  if (control.default !== undefined) return control.default;
  if (control.min !== undefined) return String(control.min);
  return control.options?.[0] ?? '';
}

const VIEW_LISTS = ['layer', 'hconcat', 'vconcat', 'concat'] as const;

/** Links inside interact charts are dropped: their values come from the scene's state. */
function stripHrefEncodings(view: unknown): void {
  if (!view || typeof view !== 'object') return;
  const v = view as Record<string, unknown>;
  if (v.encoding && typeof v.encoding === 'object') delete (v.encoding as Record<string, unknown>).href;
  for (const key of VIEW_LISTS) if (Array.isArray(v[key])) (v[key] as unknown[]).forEach(stripHrefEncodings);
  if (v.spec) stripHrefEncodings(v.spec);
}

function setOwnWidget(controlsArea: HTMLElement, spec: InteractSpec, name: string, value: string): void {
  const index = spec.controls.findIndex((c) => c.name === name);
  if (index < 0) return;
  const widget = controlsArea.children[index] as HTMLElement | undefined;
  if (!widget) return;
  const control = spec.controls[index];
  if (control.type === 'slider') {
    const input = widget.querySelector<HTMLInputElement>('input[type="range"]');
    if (input) input.value = value;
    const shown = widget.querySelector('.qn-slider-value');
    if (shown) shown.textContent = value;
  } else if (control.type === 'input') {
    const input = widget.querySelector<HTMLInputElement>('input');
    if (input) input.value = value;
  } else if (control.type === 'select') {
    const select = widget.querySelector('select');
    if (select) select.value = value;
  } else if (control.type === 'toggle') {
    const box = widget.querySelector<HTMLInputElement>('input');
    if (box) box.checked = value === 'true';
  }
}

function qnidElement(target: EventTarget | null, output: HTMLElement): Element | null {
  let node = target as Element | null;
  while (node && node !== output) {
    if (node.hasAttribute?.('qnid')) return node;
    node = node.parentElement;
  }
  return null;
}

function toUserSpace(svg: SVGSVGElement, clientX: number, clientY: number): { x: number; y: number } {
  const matrix = svg.getScreenCTM?.();
  if (!matrix) return { x: clientX, y: clientY };
  const point = new DOMPoint(clientX, clientY).matrixTransform(matrix.inverse());
  return { x: point.x, y: point.y };
}

export function dragValues(
  drag: DragBinding,
  px: number,
  py: number,
  pivot: { x: number; y: number } | null,
): number[] {
  const clamp = (v: number) =>
    drag.min !== undefined && v < drag.min ? drag.min : drag.max !== undefined && v > drag.max ? drag.max : v;
  switch (drag.mode) {
    case 'angular':
      return pivot ? [clamp(Math.atan2(px - pivot.x, py - pivot.y))] : [];
    case 'xy':
      return [clamp(px), clamp(py)];
    case 'x':
      return [clamp(px)];
    default:
      return [clamp(py)];
  }
}

export function mountInteractBlock(spec: InteractSpec, doc: Document = document): HTMLElement {
  const block = doc.createElement('div');
  block.className = 'qn-interact';
  block.setAttribute('data-qn-interact-rendered', '1');
  const controlsArea = doc.createElement('div');
  controlsArea.className = 'qn-interact-controls';
  const output = doc.createElement('div');
  const kind =
    spec.outputLang === 'vega-lite' || spec.outputLang === 'vega' ? 'vega' : spec.outputLang === 'svg' ? 'svg' : 'text';
  let textCode: HTMLElement | null = null;
  if (kind === 'vega') output.className = 'qn-interact-output qn-interact-output-vega';
  else if (kind === 'svg') output.className = 'qn-interact-output qn-interact-output-svg';
  else {
    output.className = 'qn-interact-output';
    const pre = doc.createElement('pre');
    pre.style.margin = '0';
    textCode = doc.createElement('code');
    textCode.className = `language-${spec.outputLang} hljs`;
    pre.append(textCode);
    output.append(pre);
  }

  let record: NamespaceRecord | null = null;
  let state: State;
  if (spec.namespace) {
    record = currentRegistry.get(spec.namespace) ?? { state: {}, subscribers: [] };
    currentRegistry.set(spec.namespace, record);
    state = record.state;
    for (const c of spec.controls) if (!Object.hasOwn(state, c.name)) state[c.name] = initialValue(c);
  } else {
    state = {};
    for (const c of spec.controls) state[c.name] = initialValue(c);
  }
  for (const p of spec.picks) if (!Object.hasOwn(state, p.var)) state[p.var] = '0';

  const notifyOthers = () => record?.subscribers.forEach((s) => s !== redraw && s());

  for (const control of spec.controls) {
    const shown =
      record && Object.hasOwn(state, control.name) ? { ...control, default: String(state[control.name]) } : control;
    controlsArea.append(
      buildControlWidget(
        shown,
        (value) => {
          state[control.name] = value;
          redraw();
          notifyOthers();
        },
        doc,
      ),
    );
  }

  let generation = 0;
  let currentView: { finalize(): void } | null = null;
  let lastSvgRedraw = -Infinity;
  let liveTimer: ReturnType<typeof setTimeout> | null = null;

  const renderChart = async (text: string) => {
    const mine = ++generation;
    const fail = (error: unknown) => {
      if (mine !== generation) return;
      const pre = doc.createElement('pre');
      pre.className = 'qn-interact-vega-error';
      pre.textContent = `Vega render error: ${error instanceof Error ? error.message : String(error)}\n\nSubstituted spec:\n${text}`;
      output.replaceChildren(pre);
    };
    let spec: object;
    try {
      spec = JSON.parse(text) as object;
      stripHrefEncodings(spec);
    } catch (error) {
      fail(error);
      return;
    }
    if (mine !== generation) return;
    currentView?.finalize();
    currentView = null;
    // The chart drawn before stays until the new one replaces it: emptied first, a dragged slider flickered.
    try {
      const result = await embedDocumentChart(output, spec, { openUrls: true });
      if (mine !== generation) {
        result.finalize();
        return;
      }
      currentView = result;
    } catch (error) {
      fail(error);
    }
  };

  const markSvg = () => {
    const svg = output.querySelector('svg');
    if (!svg) return;
    for (const drag of spec.drags)
      svg.querySelector(`[qnid="${CSS.escape(drag.target)}"]`)?.setAttribute('data-qn-drag-target', '1');
    if (spec.picks.length) svg.querySelectorAll<SVGElement>('[qnid]').forEach((e) => (e.style.cursor = 'pointer'));
  };

  function redraw(): void {
    evaluateComputed(spec, state);
    if (kind === 'vega') {
      void renderChart(substitutePlaceholders(spec.template, state, false));
    } else if (kind === 'svg') {
      const now = performance.now();
      if (now - lastSvgRedraw < 200) {
        output.setAttribute('data-qn-live', '1');
        if (liveTimer) clearTimeout(liveTimer);
        liveTimer = setTimeout(() => output.removeAttribute('data-qn-live'), 250);
      }
      lastSvgRedraw = now;
      applySvgOutput(output, substitutePlaceholders(spec.template, state, true));
      markSvg();
    } else if (textCode) {
      textCode.innerHTML = highlightText(substitutePlaceholders(spec.template, state, false), spec.outputLang);
    }
  }

  const store = (names: string[], values: string[]) => {
    names.forEach((name, i) => {
      state[name] = values[i];
      setOwnWidget(controlsArea, spec, name, values[i]);
    });
    redraw();
    notifyOthers();
  };

  record?.subscribers.push(redraw);
  redraw();

  if (kind === 'svg' && spec.drags.length) attachDrag(output, spec, store);
  if (kind === 'svg' && spec.picks.length) {
    output.classList.add('qn-interact-has-pick');
    output.addEventListener('click', (event) => {
      const hit = qnidElement(event.target, output);
      if (!hit) return;
      const id = hit.getAttribute('qnid') ?? '';
      store(
        spec.picks.map((p) => p.var),
        spec.picks.map(() => id),
      );
    });
  }
  block.append(controlsArea, output);
  return block;
}

function attachDrag(output: HTMLElement, spec: InteractSpec, store: (names: string[], values: string[]) => void): void {
  output.classList.add('qn-interact-has-drag');
  let active: {
    drag: DragBinding;
    svg: SVGSVGElement;
    pivot: { x: number; y: number } | null;
    pointer: number;
    grabbed: Element;
  } | null = null;
  const move = (event: PointerEvent) => {
    if (!active) return;
    const p = toUserSpace(active.svg, event.clientX, event.clientY);
    const values = dragValues(active.drag, p.x, p.y, active.pivot);
    if (values.length) store(active.drag.binds, values.map(String));
  };
  output.addEventListener('pointerdown', (event) => {
    const grabbed = qnidElement(event.target, output);
    const drag = grabbed && spec.drags.find((d) => d.target === grabbed.getAttribute('qnid'));
    const svg = output.querySelector('svg');
    if (!grabbed || !drag || !svg) return;
    event.preventDefault();
    event.stopPropagation();
    let pivot: { x: number; y: number } | null = null;
    if (drag.mode === 'angular') {
      const pivotEl = svg.querySelector(`[qnid="${CSS.escape(drag.pivot ?? '')}"]`);
      if (!pivotEl) return;
      try {
        const box = pivotEl.getBoundingClientRect();
        const matrix = svg.getScreenCTM();
        if (matrix) {
          const point = new DOMPoint(box.left + box.width / 2, box.top + box.height / 2).matrixTransform(
            matrix.inverse(),
          );
          pivot = { x: point.x, y: point.y };
        }
      } catch {
        pivot = null;
      }
    }
    active = { drag, svg, pivot, pointer: event.pointerId, grabbed };
    try {
      output.setPointerCapture(event.pointerId);
    } catch {
      // capture is a convenience; moves still arrive while over the output
    }
    output.classList.add('qn-drag-active');
    grabbed.classList.add('qn-drag-active');
    move(event);
  });
  output.addEventListener('pointermove', (event) => {
    if (!active || event.pointerId !== active.pointer) return;
    event.preventDefault();
    move(event);
  });
  const end = (event: PointerEvent) => {
    if (!active || event.pointerId !== active.pointer) return;
    try {
      output.releasePointerCapture(event.pointerId);
    } catch {
      // already released
    }
    output.classList.remove('qn-drag-active');
    active.grabbed.classList.remove('qn-drag-active');
    active = null;
  };
  output.addEventListener('pointerup', end);
  output.addEventListener('pointercancel', end);
}

export function hydrateInteractBlocks(root: HTMLElement): void {
  installTooltipDismissal();
  hideVegaTooltip();
  const codes = [...root.querySelectorAll<HTMLElement>('code.language-interact:not([data-qn-interact-claimed])')];
  if (codes.length === 0) return;
  const registry = registries.get(root) ?? new Map<string, NamespaceRecord>();
  registry.clear();
  registries.set(root, registry);
  currentRegistry = registry;
  codes.forEach((c) => c.setAttribute('data-qn-interact-claimed', '1'));
  for (const code of codes) {
    const container = code.closest('pre') ?? code;
    if (!container.isConnected) continue;
    const spec = parseInteractSpec(code.textContent ?? '');
    if (!spec) {
      code.setAttribute('data-qn-interact-rendered', 'error');
      continue;
    }
    container.replaceWith(mountInteractBlock(spec, root.ownerDocument));
  }
}
