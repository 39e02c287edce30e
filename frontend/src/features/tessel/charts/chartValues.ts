// Reading the values of chart bodies (scalars, lists, ranges, tuples, wide
// rows) and sampling curve expressions; shared by the static and the
// animated chart compilers.

import { safeEval } from '../expr/exprDSL';

export type ChartBody = Readonly<Record<string, string>>;
export type Scalar = number | string;

/** Samples per chart and trail positions per dot are bounded so a document cannot freeze the program. */
export const MAX_CHART_SAMPLES = 10000;
export const MAX_TRAIL_LENGTH = 50;

export function parseScalar(text: string): Scalar {
  const t = text.trim();
  return /^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t) ? Number(t) : t;
}

export function splitTopLevel(text: string): string[] {
  const pieces: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '(' || c === '[' || c === '{') depth++;
    else if (c === ')' || c === ']' || c === '}') depth--;
    else if (c === ',' && depth === 0) {
      pieces.push(text.slice(start, i));
      start = i + 1;
    }
  }
  pieces.push(text.slice(start));
  return pieces.map((p) => p.trim()).filter((p) => p !== '');
}

export function parseList(text: string): string[] {
  let t = text.trim();
  if (t.startsWith('[') && t.endsWith(']')) t = t.slice(1, -1);
  return splitTopLevel(t);
}

export function parseExpressionList(text: string): string[] {
  const t = text.trim();
  return t.startsWith('[') && t.endsWith(']') ? splitTopLevel(t.slice(1, -1)) : [t];
}

const LEADING_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

export function parseRange(text: string): [number, number] {
  const t = text
    .trim()
    .replace(/^[[(]+/, '')
    .replace(/[\])]+$/, '');
  const cut = t.indexOf('..') >= 0 ? t.indexOf('..') : t.indexOf(',');
  if (cut < 0) throw new Error(`can't parse range: ${JSON.stringify(text)} (expected '[a, b]' or 'a..b')`);
  const halves = [t.slice(0, cut), t.slice(cut + (t.startsWith('..', cut) ? 2 : 1))];
  return halves.map((half) => {
    const m = LEADING_NUMBER.exec(half.trim());
    if (!m) throw new Error(`can't parse range: ${JSON.stringify(text)}`);
    return Number(m[0]);
  }) as [number, number];
}

function groups(text: string): string[] {
  const t = text.trim().replace(/^\[+/, '').replace(/\]+$/, '');
  return [...t.matchAll(/\(([^()]*)\)/g)].map((m) => m[1]);
}

export function parseXYData(text: string): { x: Scalar; y: number }[] {
  const found = groups(text);
  if (found.length === 0) throw new Error(`data: no (x, y) tuples found in ${JSON.stringify(text.slice(0, 40))}`);
  return found.map((group) => {
    const pieces = splitTopLevel(group);
    if (pieces.length !== 2) throw new Error(`data tuple must have 2 elements: (${group})`);
    const y = parseScalar(pieces[1]);
    if (typeof y !== 'number') throw new Error(`data: y value must be numeric, got ${JSON.stringify(pieces[1])}`);
    return { x: parseScalar(pieces[0]), y };
  });
}

export interface WideRow {
  label: string;
  values: number[];
}

export function parseWideRows(text: string): WideRow[] {
  const found = groups(text);
  if (found.length === 0) throw new Error('animate data: no rows found');
  const rows = found.map((group) => {
    const pieces = splitTopLevel(group);
    if (pieces.length < 2) throw new Error(`animate data: row needs label + at least 1 value: (${group})`);
    const values = pieces.slice(1).map((piece) => {
      const v = parseScalar(piece);
      if (typeof v !== 'number') throw new Error(`animate data: value ${JSON.stringify(piece)} must be numeric`);
      return v;
    });
    return { label: String(parseScalar(pieces[0])), values };
  });
  const expected = rows[0].values.length;
  for (const row of rows) {
    if (row.values.length !== expected) {
      throw new Error(
        `animate data: row ${JSON.stringify(row.label)} has ${row.values.length} values, expected ${expected} (all rows must match)`,
      );
    }
  }
  return rows;
}

export interface SampledPoint {
  x: number;
  y: number;
  series?: string;
}

export interface SampleRequest {
  y: string[];
  x: string;
  range: [number, number];
  samples: string | undefined;
  defaultSamples: number;
  series: string[];
}

export function sampleCount(samples: string | undefined, fallback: number): number {
  const read = samples === undefined ? fallback : parseScalar(samples);
  const count = Math.max(2, typeof read === 'number' ? Math.floor(read) : fallback);
  if (count > MAX_CHART_SAMPLES) {
    throw new Error(`chart: samples = ${count} is more than the limit of ${MAX_CHART_SAMPLES}`);
  }
  return count;
}

export function sampleExpressions(request: SampleRequest): SampledPoint[] {
  const variable = /^[a-z_][a-z0-9_]*$/.test(request.x) ? request.x : 't';
  const count = sampleCount(request.samples, request.defaultSamples);
  const [lo, hi] = request.range;
  const several = request.y.length > 1;
  const points: SampledPoint[] = [];
  let lastFailure: Error | null = null;
  for (let m = 0; m < count; m++) {
    const value = lo + (m * (hi - lo)) / (count - 1);
    const vars = { [variable]: value };
    let x: number;
    try {
      x = request.x === variable ? value : safeEval(request.x, vars);
    } catch (error) {
      lastFailure = error as Error;
      continue;
    }
    request.y.forEach((expr, i) => {
      try {
        const point: SampledPoint = { x, y: safeEval(expr, vars) };
        if (several) point.series = request.series[i] ?? `s${i + 1}`;
        points.push(point);
      } catch (error) {
        lastFailure = error as Error;
      }
    });
  }
  if (points.length === 0 && lastFailure) throw lastFailure;
  return points;
}

export const namedColors: Readonly<Record<string, string>> = {
  accent: '#ff6b35',
  primary: '#1f77b4',
  success: '#2ca02c',
  warning: '#ff7f0e',
  danger: '#d62728',
  info: '#17a2b8',
  muted: '#7f7f7f',
};

export function resolveColor(value: string): string {
  const t = value.trim();
  return namedColors[t.toLowerCase()] ?? t;
}

export const seriesPalette = [
  '#3b82f6',
  '#ef4444',
  '#10b981',
  '#f59e0b',
  '#8b5cf6',
  '#ec4899',
  '#06b6d4',
  '#84cc16',
  '#f97316',
  '#a855f7',
  '#14b8a6',
  '#eab308',
];
