// Animated charts: bar and line races, area and heatmap reveals, treemap
// evolutions and scatter trails, each compiled into the text of an interact
// fence whose timer drives an SVG picture. Everything that does not move is
// worked out here and written as a constant.

import { escapeMarkup } from '../escapeMarkup';
import {
  MAX_TRAIL_LENGTH,
  parseScalar,
  parseWideRows,
  seriesPalette,
  type ChartBody,
  type WideRow,
} from './chartValues';

export const chartFontStack =
  "ui-monospace, 'Sarasa Mono SC', 'Noto Sans Mono CJK SC', 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', monospace";
const SVG_NS = 'http://www.w3.org/2000/svg';

export function formatChartNumber(x: number): string {
  if (Number.isNaN(x)) return 'NaN';
  if (!Number.isFinite(x)) return x > 0 ? 'Infinity' : '-Infinity';
  if (Number.isInteger(x) && Math.abs(x) < 1e16) return String(x === 0 ? 0 : x);
  const [mantissa, exponentText] = x.toExponential(5).split('e');
  const exponent = Number(exponentText);
  if (exponent < -6 || exponent >= 6) {
    const trimmed = mantissa.replace(/0+$/, '').replace(/\.$/, '');
    return `${trimmed}e${exponent < 0 ? '-' : '+'}${Math.abs(exponent)}`;
  }
  return String(Number(x.toPrecision(6)));
}

export function formatDuration(x: number): string {
  return Number.isInteger(x) ? `${x}.0` : String(x);
}

/** Titles and labels put into the SVG. */
export const escapeSvgText = escapeMarkup;

export function piecewiseLinearExpr(v: string, points: [number, number][]): string {
  const f = formatChartNumber;
  if (points.length === 1) return `(${f(points[0][1])})`;
  const parts: string[] = [];
  for (let k = 0; k < points.length - 1; k++) {
    const [xk, yk] = points[k];
    const [xn, yn] = points[k + 1];
    parts.push(
      `${v} < ${f(xn)} ? (${f(yk)}) + ((${f(yn)}) - (${f(yk)})) * (${v} - ${f(xk)}) / ((${f(xn)}) - (${f(xk)}))`,
    );
  }
  parts.push(`(${f(points[points.length - 1][1])})`);
  return parts.join(' : ');
}

const color = (i: number) => seriesPalette[i % seriesPalette.length];

function frameDuration(body: ChartBody, fallback: number): number {
  const value = body.frame_duration === undefined ? fallback : parseScalar(body.frame_duration);
  return typeof value === 'number' ? value : fallback;
}

/** Template lines: [nesting level, text]. */
type Line = [number, string];

function fence(
  body: ChartBody,
  width: number,
  height: number,
  duration: number,
  declarations: string[],
  content: Line[],
): string {
  const lines = [
    '```interact',
    `timer t range=0..${formatDuration(duration)} step=0.05 speed=30 loop=true label="t"`,
    ...declarations,
    `template svg: <svg width="${width}" height="${height}" xmlns="${SVG_NS}" font-family="${chartFontStack}">`,
    `  <rect width="${width}" height="${height}" class="qnchart-bg"/>`,
  ];
  if (body.title !== undefined) {
    lines.push(
      `  <text x="${Math.floor(width / 2)}" y="22" text-anchor="middle" class="qnchart-ink" font-size="14" font-weight="bold">${escapeSvgText(body.title)}</text>`,
    );
  }
  for (const [level, text] of content) lines.push(`${'  '.repeat(level)}${text}`);
  lines.push('</svg>', '```');
  return lines.join('\n');
}

function requireRows(body: ChartBody, name: string, shape: string, tooFew: string): WideRow[] {
  if (body.data === undefined) throw new Error(`chart ${name}: requires \`data=[${shape}, ...]\``);
  const rows = parseWideRows(body.data);
  if (rows[0].values.length < 2) throw new Error(`chart ${name}: ${tooFew}`);
  return rows;
}

const allValues = (rows: WideRow[]) => rows.flatMap((r) => r.values);

/** Bars and stacked areas grow from zero: a negative value would draw a negative size. */
function requireNonNegative(rows: WideRow[], name: string): void {
  for (const row of rows) {
    const negative = row.values.find((v) => v < 0);
    if (negative !== undefined)
      throw new Error(`chart ${name}: values must not be negative (row "${row.label}" has ${f(negative)})`);
  }
}
const f = formatChartNumber;

export function compileBarRace(body: ChartBody): string {
  const rows = requireRows(
    body,
    'bar race',
    '(label, v0, v1, ..., vN)',
    'each row needs ≥2 time-step values (animate)',
  );
  requireNonNegative(rows, 'bar race');
  const F = frameDuration(body, 0.8);
  const S = rows[0].values.length;
  const largest = Math.max(...allValues(rows));
  const k = f(360 / (largest === 0 ? 1 : largest));
  const declarations = rows.map(
    (r, i) => `interpolate v_${i}: ${r.values.map((v, j) => `(${f(j * F)}, ${f(v)})`).join(' -> ')}`,
  );
  declarations.push(
    `rank [${rows.map((_, i) => `r_${i}`).join(', ')}] from [${rows.map((_, i) => `v_${i}`).join(', ')}]`,
  );
  const content: Line[] = rows.flatMap((r, i): Line[] => [
    [
      1,
      `<text id="lbl_${i}" x="106" y="{40 + 45 * r_${i} + 22}" text-anchor="end" class="qnchart-muted" font-size="12">${escapeSvgText(r.label)}</text>`,
    ],
    [1, `<rect id="bar_${i}" x="120" y="{40 + 45 * r_${i}}" width="{v_${i} * ${k}}" height="30" fill="${color(i)}"/>`],
    [
      1,
      `<text id="val_${i}" x="{128 + v_${i} * ${k}}" y="{40 + 45 * r_${i} + 22}" class="qnchart-ink" font-size="12">{round(v_${i}, 1)}</text>`,
    ],
  ]);
  return fence(body, 560, 60 + 50 * rows.length, F * (S - 1), declarations, content);
}

const PLOT_AXES: Line[] = [
  [1, '<line x1="80" y1="270" x2="540" y2="270" class="qnchart-axis"/>'],
  [1, '<line x1="80" y1="40" x2="80" y2="270" class="qnchart-axis"/>'],
];

function clipGroup(id: string, height: number, shapes: Line[]): Line[] {
  return [
    [1, `<defs><clipPath id="${id}">`],
    [2, `<rect id="clip_rect" x="80" y="40" width="{clip_w}" height="${height}"/>`],
    [1, '</clipPath></defs>'],
    [1, `<g clip-path="url(#${id})">`],
    ...shapes,
    [1, '</g>'],
  ];
}

function legend(rows: WideRow[]): Line[] {
  return rows.flatMap((r, i): Line[] => {
    const ly = 60 + 20 * i;
    return [
      [1, `<rect x="440" y="${ly - 8}" width="12" height="12" fill="${color(i)}"/>`],
      [1, `<text x="458" y="${ly + 2}" class="qnchart-ink" font-size="11">${escapeSvgText(r.label)}</text>`],
    ];
  });
}

const revealDeclaration = (duration: number) => `reveal clip_w: 0..${formatDuration(duration)} to=464`;
const stepX = (j: number, S: number) => 80 + (j * 460) / (S - 1);

export function compileLineRace(body: ChartBody): string {
  const rows = requireRows(body, 'line race', '(label, v0, v1, ..., vN)', 'each row needs ≥2 time-step values');
  const F = frameDuration(body, 0.8);
  const S = rows[0].values.length;
  const values = allValues(rows);
  const largest = Math.max(...values);
  const smallest = Math.min(...values);
  const top = largest === 0 ? 1 : largest;
  const bottom = smallest > 0 ? 0 : smallest;
  // A race whose values are all one negative number has no span; it draws on the baseline.
  const span = top - bottom === 0 ? 1 : top - bottom;
  const y = (v: number) => 270 - ((v - bottom) / span) * 230;
  const lines: Line[] = rows.map((r, i) => {
    const points = r.values.map((v, j) => `${f(stepX(j, S))},${f(y(v))}`).join(' ');
    return [2, `<polyline id="ln_${i}" points="${points}" fill="none" stroke="${color(i)}" stroke-width="2.5"/>`];
  });
  const duration = F * (S - 1);
  return fence(
    body,
    560,
    320,
    duration,
    [revealDeclaration(duration)],
    [
      [1, `<text x="74" y="44" text-anchor="end" class="qnchart-muted" font-size="11">${f(top)}</text>`],
      [1, `<text x="74" y="270" text-anchor="end" class="qnchart-muted" font-size="11">${f(bottom)}</text>`],
      ...PLOT_AXES,
      ...clipGroup('line_reveal', 230, lines),
      ...legend(rows),
    ],
  );
}

export function compileAreaReveal(body: ChartBody): string {
  const rows = requireRows(body, 'area reveal', '(label, v0, v1, ..., vN)', 'each row needs ≥2 time-step values');
  requireNonNegative(rows, 'area reveal');
  const F = frameDuration(body, 0.8);
  const S = rows[0].values.length;
  const bottoms: number[][] = [];
  const tops: number[][] = [];
  for (let j = 0; j < S; j++) {
    let sum = 0;
    rows.forEach((r, i) => {
      (bottoms[i] ??= [])[j] = sum;
      sum += r.values[j];
      (tops[i] ??= [])[j] = sum;
    });
  }
  const largest = Math.max(...tops.flat());
  const M = largest === 0 ? 1 : largest;
  const y = (v: number) => 270 - (v / M) * 230;
  const areas: Line[] = rows.map((_, i) => {
    const upper = tops[i].map((v, j) => `${f(stepX(j, S))},${f(y(v))}`);
    const lower = bottoms[i].map((v, j) => `${f(stepX(j, S))},${f(y(v))}`).reverse();
    const points = [...upper, ...lower].join(' ');
    return [
      2,
      `<polygon id="area_${i}" points="${points}" fill="${color(i)}" fill-opacity="0.75" stroke="${color(i)}" stroke-width="1"/>`,
    ];
  });
  const duration = F * (S - 1);
  return fence(
    body,
    560,
    320,
    duration,
    [revealDeclaration(duration)],
    [...PLOT_AXES, ...clipGroup('area_reveal', 230, areas), ...legend(rows)],
  );
}

export function compileHeatmapReveal(body: ChartBody): string {
  const rows = requireRows(body, 'heatmap reveal', '(rowLabel, c0, c1, ..., cN)', 'each row needs ≥2 column values');
  const F = frameDuration(body, 0.5);
  const S = rows[0].values.length;
  const N = rows.length;
  const w = 460 / S;
  const m = Math.max(...allValues(rows));
  const labels: Line[] = rows.map((r, i) => [
    1,
    `<text x="74" y="${f(40 + 32 * (i + 0.5) + 4)}" text-anchor="end" class="qnchart-muted" font-size="11">${escapeSvgText(r.label)}</text>`,
  ]);
  const cells: Line[] = rows.flatMap((r, i) =>
    r.values.map((v, c): Line => {
      // A shade for any value: below zero it fades past the faintest cell (the renderer clamps it).
      const opacity = (m > 0 ? 0.08 + (0.92 * v) / m : 0.08).toFixed(3);
      return [
        2,
        `<rect x="${f(80 + w * c)}" y="${40 + 32 * i}" width="${f(w - 1)}" height="31" fill="#3b82f6" opacity="${opacity}"/>`,
      ];
    }),
  );
  const duration = F * S;
  return fence(
    body,
    560,
    60 + 32 * N,
    duration,
    [revealDeclaration(duration)],
    [...labels, ...clipGroup('hm_reveal', 32 * N, cells)],
  );
}

export function compileTreemapEvolve(body: ChartBody): string {
  const rows = requireRows(body, 'treemap evolve', '(label, v0, ..., vN)', 'each row needs ≥2 time-step values');
  const F = frameDuration(body, 1);
  const S = rows[0].values.length;
  const widths = rows.map((r) =>
    r.values.map((v, j) => {
      const total = rows.reduce((s, other) => s + other.values[j], 0);
      return (v / (total === 0 ? 1 : total)) * 520;
    }),
  );
  const declarations = widths.map(
    (w, i) => `interpolate w_${i}: ${w.map((x, j) => `(${f(j * F)}, ${f(x)})`).join(' -> ')}`,
  );
  rows.forEach((_, i) => {
    declarations.push(`computed x_${i} = ${['20', ...rows.slice(0, i).map((__, j) => `w_${j}`)].join(' + ')}`);
  });
  const content: Line[] = rows.flatMap((r, i): Line[] => [
    [
      1,
      `<rect id="tile_${i}" x="{x_${i}}" y="50" width="{w_${i} - 2}" height="280" fill="${color(i)}" opacity="0.85"/>`,
    ],
    [
      1,
      `<text id="lbl_${i}" x="{x_${i} + 8}" y="72" fill="white" font-size="13" font-weight="bold">${escapeSvgText(r.label)}</text>`,
    ],
  ]);
  return fence(body, 560, 360, F * (S - 1), declarations, content);
}

function extent(values: number[]): [number, number] {
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  return [lo, hi === lo ? lo + 1 : hi];
}

const sameLabels = (a: WideRow[], b: WideRow[]) => a.length === b.length && a.every((r, i) => r.label === b[i].label);

export function compileScatterTrail(body: ChartBody): string {
  if (body.data_x === undefined || body.data_y === undefined) {
    throw new Error('chart scatter trail: requires both `data_x=[...]` and `data_y=[...]`');
  }
  const xs = parseWideRows(body.data_x);
  const ys = parseWideRows(body.data_y);
  if (!sameLabels(xs, ys))
    throw new Error('scatter trail: data_x and data_y must have the same labels in the same order');
  const S = xs[0].values.length;
  if (S < 2) throw new Error('scatter trail: each row needs ≥2 time-step values');
  if (ys[0].values.length !== S) {
    throw new Error(`scatter trail: data_y has ${ys[0].values.length} values, expected ${S} (match data_x)`);
  }
  const sizes = body.data_size !== undefined ? parseWideRows(body.data_size) : null;
  if (sizes && !sameLabels(xs, sizes))
    throw new Error('scatter trail: data_size labels must match data_x in same order');
  if (sizes && sizes[0].values.length !== S)
    throw new Error('scatter trail: data_size must have same step count as data_x');
  const F = frameDuration(body, 0.8);
  const length = body.trail_length === undefined ? 4 : parseScalar(body.trail_length);
  const P = Math.max(0, typeof length === 'number' ? Math.floor(length) : 4);
  if (P > MAX_TRAIL_LENGTH) {
    throw new Error(`scatter trail: trail_length = ${P} is more than the limit of ${MAX_TRAIL_LENGTH}`);
  }
  const [xmin, xmax] = extent(allValues(xs));
  const [ymin, ymax] = extent(allValues(ys));
  const sx = (x: number) => 80 + ((x - xmin) / (xmax - xmin)) * 450;
  const sy = (y: number) => 350 - ((y - ymin) / (ymax - ymin)) * 310;
  const sizeRange = sizes ? extent(allValues(sizes)) : null;
  const radius = (s: number) => 4 + Math.sqrt((s - sizeRange![0]) / (sizeRange![1] - sizeRange![0])) * 18;
  const lags = Array.from({ length: P + 1 }, (_, k) => f(k * F)).join(', ');
  const v = 'max(0, t - _lag)';
  const trail = (name: string, values: number[], screen: (n: number) => number) =>
    `trail ${name} lags=[${lags}] = ${piecewiseLinearExpr(
      v,
      values.map((n, j) => [j * F, screen(n)]),
    )}`;
  const declarations = xs.flatMap((r, i) => {
    const lines = [trail(`px_${i}`, r.values, sx), trail(`py_${i}`, ys[i].values, sy)];
    if (sizes) lines.push(trail(`pr_${i}`, sizes[i].values, radius));
    return lines;
  });
  const muted = (x: number, y: number, text: string): Line => [
    1,
    `<text x="${x}" y="${y}" text-anchor="end" class="qnchart-muted" font-size="10">${text}</text>`,
  ];
  const content: Line[] = [
    [1, '<line x1="80" y1="350" x2="530" y2="350" class="qnchart-axis"/>'],
    [1, '<line x1="80" y1="40" x2="80" y2="350" class="qnchart-axis"/>'],
    muted(74, 354, f(xmin)),
    muted(530, 368, f(xmax)),
    muted(74, 44, f(ymax)),
    muted(74, 350, f(ymin)),
  ];
  if (body.xlabel) {
    content.push([
      1,
      `<text x="305" y="392" text-anchor="middle" class="qnchart-muted" font-size="11">${escapeSvgText(body.xlabel)}</text>`,
    ]);
  }
  if (body.ylabel) {
    content.push([
      1,
      `<text x="14" y="195" class="qnchart-muted" font-size="11" transform="rotate(-90, 14, 195)">${escapeSvgText(body.ylabel)}</text>`,
    ]);
  }
  for (let k = P; k >= 0; k--) {
    const opacity = (0.15 + (1 - k / Math.max(1, P)) * 0.85).toFixed(2);
    xs.forEach((_, i) => {
      const r = sizes ? `{pr_${i}_${k}}` : k === 0 ? '6' : '4';
      content.push([
        1,
        `<circle id="dot_${i}_${k}" cx="{px_${i}_${k}}" cy="{py_${i}_${k}}" r="${r}" fill="${color(i)}" opacity="${opacity}"/>`,
      ]);
    });
  }
  xs.forEach((r, i) => {
    content.push([
      1,
      `<text id="lbl_${i}" x="{px_${i}_0 + 10}" y="{py_${i}_0 + 4}" fill="${color(i)}" font-size="11">${escapeSvgText(r.label)}</text>`,
    ]);
  });
  return fence(body, 560, 400, F * (S - 1), declarations, content);
}
