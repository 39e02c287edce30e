// Static charts: line, area, scatter, bar, pie and heatmap bodies compiled into
// Vega-Lite specifications with inline data.

import {
  parseExpressionList,
  parseList,
  parseRange,
  parseWideRows,
  parseXYData,
  resolveColor,
  sampleExpressions,
  type ChartBody,
  type Scalar,
} from './chartValues';

type Json = Record<string, unknown>;
type Point = { x: Scalar; y: number; series?: string };

export const VEGA_LITE_SCHEMA = 'https://vega.github.io/schema/vega-lite/v5.json';

function base(): Json {
  return { $schema: VEGA_LITE_SCHEMA, width: 'container', height: 320 };
}

function normaliseXType(xtype: string): string {
  if (['quantitative', 'temporal', 'nominal', 'ordinal'].includes(xtype)) return xtype;
  return xtype === 'time' ? 'temporal' : 'quantitative';
}

function sampled(body: ChartBody, prefix: string, defaultSamples: number): Point[] {
  if (body.y === undefined) throw new Error(`${prefix}: missing required field 'y'`);
  if (body.range === undefined) throw new Error(`${prefix}: missing required field 'range'`);
  return sampleExpressions({
    y: parseExpressionList(body.y),
    x: body.x ?? 't',
    range: parseRange(body.range),
    samples: body.samples,
    defaultSamples,
    series: body.series !== undefined ? parseList(body.series) : [],
  });
}

function axesAndColor(spec: Json, body: ChartBody, points: Point[], xType: string, mark: Json): void {
  const x: Json = { field: 'x', type: xType, title: body.xlabel ?? 'x' };
  if (xType === 'nominal' || xType === 'ordinal') x.sort = null;
  const y: Json = { field: 'y', type: 'quantitative', title: body.ylabel ?? 'y' };
  if (body.yscale !== undefined || body.ylim !== undefined) {
    const scale: Json = {};
    if (body.yscale !== undefined) scale.type = body.yscale.trim();
    if (body.ylim !== undefined) scale.domain = parseRange(body.ylim);
    y.scale = scale;
  }
  const encoding: Json = { x, y };
  if (points.some((p) => p.series !== undefined)) {
    const color: Json = { field: 'series', type: 'nominal' };
    if (body.colors !== undefined && body.series !== undefined) {
      const names = parseList(body.series);
      const colors = parseList(body.colors).map(resolveColor);
      if (names.length > 0 && colors.length >= names.length) {
        color.scale = { domain: names, range: colors.slice(0, names.length) };
      }
    }
    encoding.color = color;
    if (mark.type === 'area') y.stack = 'zero';
  } else if (body.color !== undefined) {
    mark.color = resolveColor(body.color);
  }
  spec.mark = mark;
  spec.encoding = encoding;
}

const XY_MARKS: Record<string, () => Json> = {
  line: () => ({ type: 'line', tooltip: true }),
  area: () => ({ type: 'area', tooltip: true, opacity: 0.6 }),
  scatter: () => ({ type: 'point', tooltip: true, filled: true, size: 60 }),
};

function withTitle(spec: Json, body: ChartBody): Json {
  if (body.title !== undefined) spec.title = body.title;
  return spec;
}

export function compileXYChart(kind: 'line' | 'area' | 'scatter', body: ChartBody): Json {
  let points: Point[];
  let xType: string;
  if (body.data !== undefined) {
    points = parseXYData(body.data);
    xType = (body.xtype ?? '').trim();
    if (xType === '' && typeof points[0]?.x === 'string' && /^\d{4}-\d{2}-\d{2}/.test(points[0].x)) xType = 'time';
  } else {
    points = sampled(body, 'chart', 200);
    xType = 'quantitative';
  }
  const spec = base();
  spec.data = { values: points };
  axesAndColor(spec, body, points, normaliseXType(xType), XY_MARKS[kind]());
  return withTitle(spec, body);
}

export function compileBarChart(body: ChartBody): Json {
  const fromData = body.data !== undefined;
  const points = fromData ? parseXYData(body.data!) : sampled(body, 'chart bar', 10);
  const spec = base();
  spec.data = { values: points };
  axesAndColor(spec, body, points, fromData ? 'nominal' : 'ordinal', { type: 'bar', tooltip: true });
  return withTitle(spec, body);
}

export function compilePieChart(body: ChartBody): Json {
  if (body.data === undefined) throw new Error('chart pie: requires explicit data=[(label, value), ...]');
  const rows = parseXYData(body.data).map((p) => ({ category: String(p.x), value: p.y }));
  const mark: Json = { type: 'arc', tooltip: true };
  if (['1', 'true', 'yes'].includes((body.donut ?? '').trim().toLowerCase())) mark.innerRadius = 60;
  const color: Json = { field: 'category', type: 'nominal' };
  if (body.colors !== undefined) {
    const colors = parseList(body.colors).map(resolveColor);
    if (colors.length >= rows.length)
      color.scale = { domain: rows.map((r) => r.category), range: colors.slice(0, rows.length) };
  }
  const spec = base();
  spec.data = { values: rows };
  spec.mark = mark;
  spec.encoding = { theta: { field: 'value', type: 'quantitative' }, color };
  return withTitle(spec, body);
}

export function compileHeatmap(body: ChartBody): Json {
  if (body.data === undefined) throw new Error('chart heatmap: requires `data=[(rowLabel, c0, c1, ..., cN), ...]`');
  const rows = parseWideRows(body.data);
  const spec = base();
  spec.data = { values: rows.flatMap((r) => r.values.map((value, col) => ({ row: r.label, col, value }))) };
  spec.mark = { type: 'rect', tooltip: true };
  spec.encoding = {
    x: { field: 'col', type: 'ordinal', title: body.xlabel ?? null },
    y: { field: 'row', type: 'ordinal', title: body.ylabel ?? null, sort: rows.map((r) => r.label) },
    color: { value: '#3b82f6' },
    opacity: { field: 'value', type: 'quantitative', scale: { range: [0.08, 1] } },
  };
  return withTitle(spec, body);
}
