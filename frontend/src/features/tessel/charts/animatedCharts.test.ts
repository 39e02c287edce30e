import { describe, expect, it } from 'vitest';
import { evaluateOrNaN } from '../expr/exprDSL';
import { parseInteractSpec } from '../interact/interactDeclarations';
import { compileChartFences } from './compileChartFences';
import { formatChartNumber, formatDuration } from './animatedCharts';

const FONT =
  "ui-monospace, 'Sarasa Mono SC', 'Noto Sans Mono CJK SC', 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', monospace";
const open = (w: number, h: number) =>
  `template svg: <svg width="${w}" height="${h}" xmlns="http://www.w3.org/2000/svg" font-family="${FONT}">`;

function compiled(kind: string, ...body: string[]): string {
  const { md, count } = compileChartFences(['```chart ' + kind, ...body, '```'].join('\n'));
  expect(count, md).toBe(1);
  return md;
}

function failure(kind: string, ...body: string[]): string {
  const { md, count } = compileChartFences(['```chart ' + kind, ...body, '```'].join('\n'));
  expect(count).toBe(0);
  return md.split('\n')[1];
}

describe('emitted text of the animated charts', () => {
  it('bar race', () => {
    expect(compiled('bar', 'animate = race', 'data = [(A, 10, 20), (B, 5, 30)]', 'title = A<B & C')).toBe(
      [
        '```interact',
        'timer t range=0..0.8 step=0.05 speed=30 loop=true label="t"',
        'interpolate v_0: (0, 10) -> (0.8, 20)',
        'interpolate v_1: (0, 5) -> (0.8, 30)',
        'rank [r_0, r_1] from [v_0, v_1]',
        open(560, 160),
        '  <rect width="560" height="160" class="qnchart-bg"/>',
        '  <text x="280" y="22" text-anchor="middle" class="qnchart-ink" font-size="14" font-weight="bold">A&lt;B &amp; C</text>',
        '  <text id="lbl_0" x="106" y="{40 + 45 * r_0 + 22}" text-anchor="end" class="qnchart-muted" font-size="12">A</text>',
        '  <rect id="bar_0" x="120" y="{40 + 45 * r_0}" width="{v_0 * 12}" height="30" fill="#3b82f6"/>',
        '  <text id="val_0" x="{128 + v_0 * 12}" y="{40 + 45 * r_0 + 22}" class="qnchart-ink" font-size="12">{round(v_0, 1)}</text>',
        '  <text id="lbl_1" x="106" y="{40 + 45 * r_1 + 22}" text-anchor="end" class="qnchart-muted" font-size="12">B</text>',
        '  <rect id="bar_1" x="120" y="{40 + 45 * r_1}" width="{v_1 * 12}" height="30" fill="#ef4444"/>',
        '  <text id="val_1" x="{128 + v_1 * 12}" y="{40 + 45 * r_1 + 22}" class="qnchart-ink" font-size="12">{round(v_1, 1)}</text>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });

  it('line race', () => {
    expect(compiled('line', 'animate = race', 'frame_duration = 1', 'data = [(A, 0, 10), (B, 5, 5)]')).toBe(
      [
        '```interact',
        'timer t range=0..1.0 step=0.05 speed=30 loop=true label="t"',
        'reveal clip_w: 0..1.0 to=464',
        open(560, 320),
        '  <rect width="560" height="320" class="qnchart-bg"/>',
        '  <text x="74" y="44" text-anchor="end" class="qnchart-muted" font-size="11">10</text>',
        '  <text x="74" y="270" text-anchor="end" class="qnchart-muted" font-size="11">0</text>',
        '  <line x1="80" y1="270" x2="540" y2="270" class="qnchart-axis"/>',
        '  <line x1="80" y1="40" x2="80" y2="270" class="qnchart-axis"/>',
        '  <defs><clipPath id="line_reveal">',
        '    <rect id="clip_rect" x="80" y="40" width="{clip_w}" height="230"/>',
        '  </clipPath></defs>',
        '  <g clip-path="url(#line_reveal)">',
        '    <polyline id="ln_0" points="80,270 540,40" fill="none" stroke="#3b82f6" stroke-width="2.5"/>',
        '    <polyline id="ln_1" points="80,155 540,155" fill="none" stroke="#ef4444" stroke-width="2.5"/>',
        '  </g>',
        '  <rect x="440" y="52" width="12" height="12" fill="#3b82f6"/>',
        '  <text x="458" y="62" class="qnchart-ink" font-size="11">A</text>',
        '  <rect x="440" y="72" width="12" height="12" fill="#ef4444"/>',
        '  <text x="458" y="82" class="qnchart-ink" font-size="11">B</text>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });

  it('area reveal', () => {
    expect(compiled('area', 'animate = reveal', 'data = [(A, 2, 4), (B, 2, 6)]')).toBe(
      [
        '```interact',
        'timer t range=0..0.8 step=0.05 speed=30 loop=true label="t"',
        'reveal clip_w: 0..0.8 to=464',
        open(560, 320),
        '  <rect width="560" height="320" class="qnchart-bg"/>',
        '  <line x1="80" y1="270" x2="540" y2="270" class="qnchart-axis"/>',
        '  <line x1="80" y1="40" x2="80" y2="270" class="qnchart-axis"/>',
        '  <defs><clipPath id="area_reveal">',
        '    <rect id="clip_rect" x="80" y="40" width="{clip_w}" height="230"/>',
        '  </clipPath></defs>',
        '  <g clip-path="url(#area_reveal)">',
        '    <polygon id="area_0" points="80,224 540,178 540,270 80,270" fill="#3b82f6" fill-opacity="0.75" stroke="#3b82f6" stroke-width="1"/>',
        '    <polygon id="area_1" points="80,178 540,40 540,178 80,224" fill="#ef4444" fill-opacity="0.75" stroke="#ef4444" stroke-width="1"/>',
        '  </g>',
        '  <rect x="440" y="52" width="12" height="12" fill="#3b82f6"/>',
        '  <text x="458" y="62" class="qnchart-ink" font-size="11">A</text>',
        '  <rect x="440" y="72" width="12" height="12" fill="#ef4444"/>',
        '  <text x="458" y="82" class="qnchart-ink" font-size="11">B</text>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });

  it('heatmap reveal', () => {
    expect(compiled('heatmap', 'animate = reveal', 'data = [(Mon, 0, 4), (Tue, 2, 1)]')).toBe(
      [
        '```interact',
        'timer t range=0..1.0 step=0.05 speed=30 loop=true label="t"',
        'reveal clip_w: 0..1.0 to=464',
        open(560, 124),
        '  <rect width="560" height="124" class="qnchart-bg"/>',
        '  <text x="74" y="60" text-anchor="end" class="qnchart-muted" font-size="11">Mon</text>',
        '  <text x="74" y="92" text-anchor="end" class="qnchart-muted" font-size="11">Tue</text>',
        '  <defs><clipPath id="hm_reveal">',
        '    <rect id="clip_rect" x="80" y="40" width="{clip_w}" height="64"/>',
        '  </clipPath></defs>',
        '  <g clip-path="url(#hm_reveal)">',
        '    <rect x="80" y="40" width="229" height="31" fill="#3b82f6" opacity="0.080"/>',
        '    <rect x="310" y="40" width="229" height="31" fill="#3b82f6" opacity="1.000"/>',
        '    <rect x="80" y="72" width="229" height="31" fill="#3b82f6" opacity="0.540"/>',
        '    <rect x="310" y="72" width="229" height="31" fill="#3b82f6" opacity="0.310"/>',
        '  </g>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });

  it('treemap evolve', () => {
    expect(compiled('treemap', 'animate = evolve', 'data = [(A, 45, 30), (B, 55, 70)]')).toBe(
      [
        '```interact',
        'timer t range=0..1.0 step=0.05 speed=30 loop=true label="t"',
        'interpolate w_0: (0, 234) -> (1, 156)',
        'interpolate w_1: (0, 286) -> (1, 364)',
        'computed x_0 = 20',
        'computed x_1 = 20 + w_0',
        open(560, 360),
        '  <rect width="560" height="360" class="qnchart-bg"/>',
        '  <rect id="tile_0" x="{x_0}" y="50" width="{w_0 - 2}" height="280" fill="#3b82f6" opacity="0.85"/>',
        '  <text id="lbl_0" x="{x_0 + 8}" y="72" fill="white" font-size="13" font-weight="bold">A</text>',
        '  <rect id="tile_1" x="{x_1}" y="50" width="{w_1 - 2}" height="280" fill="#ef4444" opacity="0.85"/>',
        '  <text id="lbl_1" x="{x_1 + 8}" y="72" fill="white" font-size="13" font-weight="bold">B</text>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });

  it('scatter trail', () => {
    const px = 'max(0, t - _lag) < 0.8 ? (80) + ((530) - (80)) * (max(0, t - _lag) - 0) / ((0.8) - (0)) : (530)';
    const py = 'max(0, t - _lag) < 0.8 ? (350) + ((40) - (350)) * (max(0, t - _lag) - 0) / ((0.8) - (0)) : (40)';
    expect(
      compiled(
        'scatter',
        'animate = trail',
        'data_x = [(A, 0, 10)]',
        'data_y = [(A, 0, 10)]',
        'trail_length = 1',
        'xlabel = x & y',
      ),
    ).toBe(
      [
        '```interact',
        'timer t range=0..0.8 step=0.05 speed=30 loop=true label="t"',
        `trail px_0 lags=[0, 0.8] = ${px}`,
        `trail py_0 lags=[0, 0.8] = ${py}`,
        open(560, 400),
        '  <rect width="560" height="400" class="qnchart-bg"/>',
        '  <line x1="80" y1="350" x2="530" y2="350" class="qnchart-axis"/>',
        '  <line x1="80" y1="40" x2="80" y2="350" class="qnchart-axis"/>',
        '  <text x="74" y="354" text-anchor="end" class="qnchart-muted" font-size="10">0</text>',
        '  <text x="530" y="368" text-anchor="end" class="qnchart-muted" font-size="10">10</text>',
        '  <text x="74" y="44" text-anchor="end" class="qnchart-muted" font-size="10">10</text>',
        '  <text x="74" y="350" text-anchor="end" class="qnchart-muted" font-size="10">0</text>',
        '  <text x="305" y="392" text-anchor="middle" class="qnchart-muted" font-size="11">x &amp; y</text>',
        '  <circle id="dot_0_1" cx="{px_0_1}" cy="{py_0_1}" r="4" fill="#3b82f6" opacity="0.15"/>',
        '  <circle id="dot_0_0" cx="{px_0_0}" cy="{py_0_0}" r="6" fill="#3b82f6" opacity="1.00"/>',
        '  <text id="lbl_0" x="{px_0_0 + 10}" y="{py_0_0 + 4}" fill="#3b82f6" font-size="11">A</text>',
        '</svg>',
        '```',
      ].join('\n'),
    );
  });
});

describe('animated chart details', () => {
  it('a bar race plays through the interact grammar', () => {
    const md = compiled('bar', 'animate = race', 'data = [(Apple, 10, 12, 15), (Banana, 8, 14, 11)]');
    expect(md).toContain('range=0..1.6 ');
    expect(md).toContain('interpolate v_0: (0, 10) -> (0.8, 12) -> (1.6, 15)');
    expect(md).toContain('height="160"');
    expect(md).toContain('width="{v_0 * 24}"');
    const spec = parseInteractSpec(md.split('\n').slice(1, -1).join('\n'))!;
    const state: Record<string, number> = { t: 1.2 };
    for (const c of spec.computed) (state as Record<string, unknown>)[c.name] = evaluateOrNaN(c.expr!, state);
    expect(state.v_0).toBeCloseTo(13.5);
    expect(state.v_1).toBeCloseTo(12.5);
    expect([state.r_0, state.r_1]).toEqual([0, 1]);
  });

  it.each([
    ['0.8', '(A, 1, 2, 3, 4)', '0..2.4000000000000004'],
    ['0.8', '(A, 1, 2, 3)', '0..1.6'],
    ['1', '(A, 1, 2, 3)', '0..2.0'],
  ])('frame_duration %s over %s gives the timer range %s', (frame, row, range) => {
    expect(compiled('bar', 'animate = race', `frame_duration = ${frame}`, `data = [${row}]`)).toContain(
      `range=${range} `,
    );
  });

  it.each([
    ['(A, 3, 12)', '>12<', '>0<'],
    ['(A, -4, 6)', '>6<', '>-4<'],
  ])('a line race over %s labels the axis', (row, top, bottom) => {
    const md = compiled('line', 'animate = race', `data = [${row}]`);
    expect(md).toContain(`y="44" text-anchor="end" class="qnchart-muted" font-size="11"${top}`);
    expect(md).toContain(`y="270" text-anchor="end" class="qnchart-muted" font-size="11"${bottom}`);
  });

  it('a heatmap reveal of four columns sweeps for 2 seconds over cells 115 wide', () => {
    const md = compiled('heatmap', 'animate = reveal', 'data = [(A, 1, 2, 3, 4)]');
    expect(md).toContain('range=0..2.0 ');
    expect(md).toContain('<rect x="195" y="40" width="114" height="31"');
  });

  it.each([
    ['a negative cell below a positive largest', '(A, -1, 2)', ['-0.380', '1.000']],
    ['no cell above zero', '(A, -1, 0)', ['0.080', '0.080']],
  ])('a heatmap reveal shades %s', (_name, row, opacities) => {
    const md = compiled('heatmap', 'animate = reveal', `data = [${row}]`);
    expect([...md.matchAll(/fill="#3b82f6" opacity="([^"]+)"/g)].map((m) => m[1])).toEqual(opacities);
  });

  it('a scatter trail of length 2 fades its older dots', () => {
    const md = compiled(
      'scatter',
      'animate = trail',
      'data_x = [(A, 0, 1)]',
      'data_y = [(A, 0, 1)]',
      'trail_length = 2',
    );
    expect(md).toContain('lags=[0, 0.8, 1.6]');
    const dots = [...md.matchAll(/id="(dot_0_\d)"[^>]*opacity="([\d.]+)"/g)].map((m) => `${m[1]}@${m[2]}`);
    expect(dots).toEqual(['dot_0_2@0.15', 'dot_0_1@0.57', 'dot_0_0@1.00']);
  });

  it('a scatter trail of length 0 draws only the current dot', () => {
    const md = compiled(
      'scatter',
      'animate = trail',
      'data_x = [(A, 0, 1)]',
      'data_y = [(A, 0, 1)]',
      'trail_length = 0',
    );
    expect(md.match(/<circle/g)).toHaveLength(1);
    expect(md).toContain('r="6" fill="#3b82f6" opacity="1.00"');
  });

  it('sizes the dots from data_size', () => {
    const md = compiled(
      'scatter',
      'animate = trail',
      'data_x = [(A, 0, 1)]',
      'data_y = [(A, 0, 1)]',
      'data_size = [(A, 0, 4)]',
    );
    expect(md).toContain('trail pr_0 lags=[0, 0.8, 1.6, 2.4, 3.2] = max(0, t - _lag) < 0.8 ? (4) + ((22) - (4))');
    expect(md).toContain('r="{pr_0_4}"');
  });

  it.each([
    [['animate = race'], 'chart bar race: requires `data=[(label, v0, v1, ..., vN), ...]`'],
    [['animate = race', 'data = [(A, 1)]'], 'chart bar race: each row needs ≥2 time-step values (animate)'],
    [
      ['animate = race', 'data = [(A, 1, 2), (B, 1)]'],
      'animate data: row "B" has 1 values, expected 2 (all rows must match)',
    ],
    [['animate = reveal', 'data = [(A, 1, 2)]'], 'chart bar: animate="reveal" not recognised — valid: race'],
  ])('bar %j fails with %s', (body, message) => {
    expect(failure('bar', ...body)).toBe(`[chart compile error] ${message}`);
  });

  it.each([
    ['line', ['animate = race', 'data = [(A, 1)]'], 'chart line race: each row needs ≥2 time-step values'],
    ['area', ['animate = reveal'], 'chart area reveal: requires `data=[(label, v0, v1, ..., vN), ...]`'],
    ['heatmap', ['animate = reveal', 'data = [(A, 1)]'], 'chart heatmap reveal: each row needs ≥2 column values'],
    ['bar', ['animate = race', 'data = [(A, 1, -2)]'], 'chart bar race: values must not be negative (row "A" has -2)'],
    [
      'area',
      ['animate = reveal', 'data = [(A, 1, 2), (B, -0.5, 1)]'],
      'chart area reveal: values must not be negative (row "B" has -0.5)',
    ],
    ['treemap', ['animate = evolve'], 'chart treemap evolve: requires `data=[(label, v0, ..., vN), ...]`'],
    ['treemap', [], 'chart treemap: requires animate=evolve (static treemap not supported in v0)'],
    ['pie', ['animate = spin'], 'chart pie: animate is not supported for this type (got "spin")'],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2)]'],
      'chart scatter trail: requires both `data_x=[...]` and `data_y=[...]`',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2), (B, 1, 2)]', 'data_y = [(B, 1, 2), (A, 1, 2)]'],
      'scatter trail: data_x and data_y must have the same labels in the same order',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1)]', 'data_y = [(A, 1)]'],
      'scatter trail: each row needs ≥2 time-step values',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2)]', 'data_y = [(A, 1, 2, 3)]'],
      'scatter trail: data_y has 3 values, expected 2 (match data_x)',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2)]', 'data_y = [(A, 1, 2)]', 'data_size = [(B, 1, 2)]'],
      'scatter trail: data_size labels must match data_x in same order',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2)]', 'data_y = [(A, 1, 2)]', 'data_size = [(A, 1, 2, 3)]'],
      'scatter trail: data_size must have same step count as data_x',
    ],
    [
      'scatter',
      ['animate = trail', 'data_x = [(A, 1, 2)]', 'data_y = [(A, 1, 2)]', 'trail_length = 51'],
      'scatter trail: trail_length = 51 is more than the limit of 50',
    ],
  ])('%s %j fails with %s', (kind, body, message) => {
    expect(failure(kind, ...body)).toBe(`[chart compile error] ${message}`);
  });
});

describe('chart number formats', () => {
  it.each([
    [3, '3'],
    [-0, '0'],
    [1234567.89, '1.23457e+6'],
    [0.00000015, '1.5e-7'],
    [2.5, '2.5'],
    [1 / 3, '0.333333'],
    [1e20, '1e+20'],
    [123456.7, '123457'],
    [NaN, 'NaN'],
    [-Infinity, '-Infinity'],
  ])('formatChartNumber(%d) is %s', (x, text) => {
    expect(formatChartNumber(x)).toBe(text);
  });

  it.each([
    [4, '4.0'],
    [0.8 * 3, '2.4000000000000004'],
  ])('formatDuration(%d) is %s', (x, text) => {
    expect(formatDuration(x)).toBe(text);
  });
});
