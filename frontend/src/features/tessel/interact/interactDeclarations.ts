// The text grammar of interact fences: controls, computed values, the
// primitives that lower to computed values, drag and pick lines, and the one
// template. Malformed lines are ignored; nothing here throws.

import { parseExpressionText, type ExprNode } from '../expr/exprDSL';

export type ControlType = 'input' | 'chip' | 'select' | 'slider' | 'toggle' | 'timer';

export interface InteractControl {
  type: ControlType;
  name: string;
  label?: string;
  default?: string;
  placeholder?: string;
  options?: string[];
  min?: number;
  max?: number;
  step?: number;
  speed?: number;
  loop?: boolean;
  playLabel?: string;
  autoplay?: boolean;
}

export interface ComputedVar {
  name: string;
  expr: ExprNode | null;
  rawExpr: string;
  parseError?: string;
}

export type DragMode = 'angular' | 'xy' | 'x' | 'y';

export interface DragBinding {
  target: string;
  binds: string[];
  mode: DragMode;
  pivot?: string;
  min?: number;
  max?: number;
}

export interface PickBinding {
  var: string;
}

export interface InteractSpec {
  controls: InteractControl[];
  computed: ComputedVar[];
  drags: DragBinding[];
  picks: PickBinding[];
  template: string;
  outputLang: string;
  namespace?: string;
}

const CONTROL_TYPES: readonly string[] = ['input', 'chip', 'select', 'slider', 'toggle', 'timer'];
const LINE_KEYWORDS =
  /^(?:namespace|computed|template|input|chip|select|slider|toggle|timer|drag|pick|interpolate|step|rank|appear-at|reveal|trail|morph)(?![\w-])/;

const NAMESPACE = /^namespace\s+(\S+)$/;
const COMPUTED = /^computed\s+([a-zA-Z_]\w*)\s*=\s*(.+)$/;
const INTERPOLATE = /^interpolate\s+([A-Za-z_]\w*)\s*(?:over\s+([A-Za-z_]\w*)\s*)?:\s*(.+)$/;
const STEP = /^step\s+([A-Za-z_]\w*)\s*(?:over\s+([A-Za-z_]\w*)\s*)?:\s*(.+)$/;
const RANK = /^rank\s+\[([^\]]+)\]\s+from\s+\[([^\]]+)\]$/;
const APPEAR_AT = /^appear-at\s+([A-Za-z_]\w*)\s*(?:over\s+([A-Za-z_]\w*)\s+)?at\s+(\S+)(?:\s+until\s+(\S+))?$/;
const REVEAL = /^reveal\s+([A-Za-z_]\w*)\s*(?:over\s+([A-Za-z_]\w*)\s*)?:\s*(.+)$/;
const TRAIL = /^trail\s+([A-Za-z_]\w*)\s+lags=\[([^\]]*)\]\s*(?:over\s+([A-Za-z_]\w*)\s+)?=\s*(.+)$/;
const MORPH = /^morph\s+([A-Za-z_]\w*)\s+phase=(.+?)\s+paths=(\[.*\])\s*$/;
const TEMPLATE = /^template\s+([\w-]+)\s*:\s*(.*)$/;
const ANCHOR_PAIR = /\(\s*([^,]+?)\s*,\s*([^)]*?)\s*\)/g;
const IDENTIFIER = /^[A-Za-z_]\w*$/;

/** Reads `key=value` and `key="quoted value"` pairs; a later key replaces an earlier one. */
export function parseSpecOptions(text: string): Record<string, string> {
  const options: Record<string, string> = {};
  for (const m of text.matchAll(/(\w+)=("([^"]*)"|(\S+))/g)) options[m[1]] = m[3] ?? m[4];
  return options;
}

function computedVar(name: string, rawExpr: string): ComputedVar {
  try {
    return { name, expr: parseExpressionText(rawExpr), rawExpr };
  } catch (error) {
    return { name, expr: null, rawExpr, parseError: error instanceof Error ? error.message : String(error) };
  }
}

const wrap = (text: string) => `(${text})`;

function anchorPairs(text: string): [string, string][] {
  return [...text.matchAll(ANCHOR_PAIR)].map((m) => [m[1].trim(), m[2].trim()]);
}

/** Piecewise-linear over anchor pairs, held at both ends. */
export function interpolateExpr(x: string, pairs: [string, string][]): string {
  if (pairs.length === 0) return '0';
  if (pairs.length === 1) return wrap(pairs[0][1]);
  const k = pairs.map((p) => wrap(p[0]));
  const v = pairs.map((p) => wrap(p[1]));
  const n = pairs.length;
  const parts = [`${x} <= ${k[0]} ? ${v[0]}`, `${x} >= ${k[n - 1]} ? ${v[n - 1]}`];
  for (let i = 0; i < n - 1; i++) {
    parts.push(`${x} < ${k[i + 1]} ? ${v[i]} + (${v[i + 1]} - ${v[i]}) * (${x} - ${k[i]}) / (${k[i + 1]} - ${k[i]})`);
  }
  return `${parts.join(' : ')} : ${v[n - 1]}`;
}

/** Piecewise-constant: the value of the last anchor reached. */
export function stepExpr(x: string, pairs: [string, string][]): string {
  if (pairs.length === 0) return '0';
  const parts: string[] = [];
  for (let i = 0; i < pairs.length - 1; i++) parts.push(`${x} < ${wrap(pairs[i + 1][0])} ? ${wrap(pairs[i][1])}`);
  return [...parts, wrap(pairs[pairs.length - 1][1])].join(' : ');
}

/** Rank of each value: how many other values are strictly greater. */
export function rankExprs(names: string[], values: string[]): [string, string][] {
  return names.map((name, i) => {
    const others = values.flatMap((value, j) =>
      j === i || i >= values.length ? [] : [`(${wrap(value)} > ${wrap(values[i])} ? 1 : 0)`],
    );
    return [name, others.length ? others.join(' + ') : '0'];
  });
}

export function revealExpr(x: string, text: string): string | null {
  const words = text.trim().split(/\s+/);
  const bounds = words[0].split('..');
  if (bounds.length !== 2) return null;
  const options = parseSpecOptions(words.slice(1).join(' '));
  const [a, b] = bounds.map(wrap);
  const from = wrap(options.from ?? '0');
  const to = wrap(options.to ?? '0');
  return `${x} <= ${a} ? ${from} : ${x} >= ${b} ? ${to} : ${from} + (${to} - ${from}) * (${x} - ${a}) / (${b} - ${a})`;
}

function morphExpr(phase: string, pathsJson: string): string | null {
  let paths: unknown;
  try {
    paths = JSON.parse(pathsJson);
  } catch {
    return null;
  }
  if (!Array.isArray(paths) || paths.length === 0) return null;
  const quoted = paths.map((p) => JSON.stringify(String(p)));
  const parts = quoted.slice(0, -1).map((path, i) => `${wrap(phase)} < ${i + 0.5} ? ${path}`);
  return [...parts, quoted[quoted.length - 1]].join(' : ');
}

function parseDrag(line: string): DragBinding | null {
  const o = parseSpecOptions(line.slice(5));
  if (!o.target || !o.binds || !o.mode) return null;
  if (!['angular', 'xy', 'x', 'y'].includes(o.mode)) return null;
  const mode = o.mode as DragMode;
  const binds = o.binds
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
  if (binds.length !== (mode === 'xy' ? 2 : 1)) return null;
  if (mode === 'angular' && !o.pivot) return null;
  const drag: DragBinding = { target: o.target, binds, mode };
  if (o.pivot) drag.pivot = o.pivot;
  const min = Number(o.min);
  const max = Number(o.max);
  if (o.min !== undefined && Number.isFinite(min)) drag.min = min;
  if (o.max !== undefined && Number.isFinite(max)) drag.max = max;
  return drag;
}

function parseControl(line: string): InteractControl | null {
  const words = line.split(/\s+/);
  if (words.length < 2 || !CONTROL_TYPES.includes(words[0])) return null;
  const [type, name] = words;
  const rest = line.slice(line.indexOf(name, type.length) + name.length);
  const o = parseSpecOptions(rest);
  const control: InteractControl = { type: type as ControlType, name };
  if (o.label) control.label = o.label;
  if (o.default !== undefined) control.default = o.default;
  if (o.placeholder) control.placeholder = o.placeholder;
  if (o.options !== undefined) control.options = o.options.split(',').map((s) => s.trim());
  if (o.range !== undefined) {
    const [a, b] = o.range.split('..');
    control.min = Number(a);
    control.max = Number(b);
  }
  if (o.step !== undefined) control.step = Number(o.step);
  if (o.speed !== undefined) control.speed = Number(o.speed);
  if (o.loop !== undefined) control.loop = o.loop !== 'false';
  if (o.playlabel !== undefined) control.playLabel = o.playlabel;
  if (o.autoplay !== undefined) control.autoplay = o.autoplay !== 'false';
  return control;
}

export function parseInteractSpec(text: string): InteractSpec | null {
  const lines = text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '' && !l.startsWith('#'));
  const spec: Omit<InteractSpec, 'template' | 'outputLang'> = { controls: [], computed: [], drags: [], picks: [] };
  const add = (name: string, expr: string) => spec.computed.push(computedVar(name, expr));
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    let m: RegExpMatchArray | null;
    if ((m = line.match(NAMESPACE))) {
      spec.namespace = m[1];
    } else if ((m = line.match(COMPUTED))) {
      let expr = m[2];
      while (i + 1 < lines.length && !LINE_KEYWORDS.test(lines[i + 1])) expr += ` ${lines[++i]}`;
      add(m[1], expr);
    } else if ((m = line.match(INTERPOLATE))) {
      add(m[1], interpolateExpr(m[2] ?? 't', anchorPairs(m[3])));
    } else if ((m = line.match(STEP))) {
      add(m[1], stepExpr(m[2] ?? 't', anchorPairs(m[3])));
    } else if ((m = line.match(RANK))) {
      const names = m[1].split(',').map((s) => s.trim());
      const values = m[2].split(',').map((s) => s.trim());
      for (const [name, expr] of rankExprs(names, values)) add(name, expr);
    } else if ((m = line.match(APPEAR_AT))) {
      const x = m[2] ?? 't';
      const cond = m[4] ? `${x} >= ${wrap(m[3])} && ${x} < ${wrap(m[4])}` : `${x} >= ${wrap(m[3])}`;
      add(m[1], `${cond} ? 1 : 0`);
    } else if ((m = line.match(REVEAL))) {
      const expr = revealExpr(m[2] ?? 't', m[3]);
      if (expr) add(m[1], expr);
    } else if ((m = line.match(TRAIL))) {
      const lags = m[2]
        .split(',')
        .map((s) => s.trim())
        .filter(Boolean);
      lags.forEach((lag, index) => {
        const expr = m![4].replace(/(?<!\w)_lag(?!\w)/g, wrap(lag)).replace(/(?<!\w)_i(?!\w)/g, String(index));
        add(`${m![1]}_${index}`, expr);
      });
    } else if ((m = line.match(MORPH))) {
      const expr = morphExpr(m[2], m[3]);
      if (expr) add(m[1], expr);
    } else if ((m = line.match(TEMPLATE))) {
      const rest = lines.slice(i + 1);
      const template = rest.length ? `${m[2]}\n${rest.join('\n')}` : m[2];
      if (template.trim() === '') return null;
      return { ...spec, template, outputLang: m[1] };
    } else if (/^drag[ \t]/.test(line)) {
      const drag = parseDrag(line);
      if (drag) spec.drags.push(drag);
    } else if (/^pick[ \t]/.test(line)) {
      const name = line.slice(5).trim().split(/\s+/)[0];
      if (IDENTIFIER.test(name)) spec.picks.push({ var: name });
    } else {
      const control = parseControl(line);
      if (control) spec.controls.push(control);
    }
  }
  return null;
}
