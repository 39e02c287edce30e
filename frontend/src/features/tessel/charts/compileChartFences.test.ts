import { describe, expect, it } from 'vitest';
import { compileChart, compileChartFences, parseChartBody } from './compileChartFences';
import { MAX_CHART_SAMPLES, parseRange, parseWideRows, parseXYData } from './chartValues';

const fence = (info: string, ...body: string[]) => ['```' + info, ...body, '```'].join('\n');
// Specifications are read field by field below.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Spec = Record<string, any>;
const spec = (kind: string, ...lines: string[]) => compileChart(kind, parseChartBody(lines)) as Spec;

describe('the compile pass', () => {
  it.each([
    ['no fence at all', 'Text about charts.\n\n- a chart'],
    ['fences of other languages', '```js\nchart = 1\n```\n\n~~~chart\nx = 1\n~~~\n\n    ```chart'],
    ['a chart fence that is not closed', 'before\n```chart pie\ndata = [(a, 1)]'],
    ['an info text that only starts with chart', '```charts\nx\n```\n\n```chart pie extra\ny\n```'],
  ])('leaves a text with %s as it is', (_name, text) => {
    expect(compileChartFences(text)).toEqual({ md: text, count: 0 });
  });

  it('writes a static chart as a vega-lite fence, keys in the order the compiler set them', () => {
    const { md, count } = compileChartFences(
      fence('chart pie', 'data = [(a, 1), (b, 2)]', 'donut = Yes', 'title = "Share"'),
    );
    expect(count).toBe(1);
    expect(md).toBe(
      [
        '```vega-lite',
        '{',
        '  "$schema": "https://vega.github.io/schema/vega-lite/v5.json",',
        '  "width": "container",',
        '  "height": 320,',
        '  "data": {',
        '    "values": [',
        '      {',
        '        "category": "a",',
        '        "value": 1',
        '      },',
        '      {',
        '        "category": "b",',
        '        "value": 2',
        '      }',
        '    ]',
        '  },',
        '  "mark": {',
        '    "type": "arc",',
        '    "tooltip": true,',
        '    "innerRadius": 60',
        '  },',
        '  "encoding": {',
        '    "theta": {',
        '      "field": "value",',
        '      "type": "quantitative"',
        '    },',
        '    "color": {',
        '      "field": "category",',
        '      "type": "nominal"',
        '    }',
        '  },',
        '  "title": "\\"Share\\""',
        '}',
        '```',
      ].join('\n'),
    );
  });

  it('replaces a failing chart by one error block and keeps the paragraph after it', () => {
    const source = fence('chart', 'y = foo(t)', 'range = 0..1');
    const { md, count } = compileChartFences(`${source}\nAfter.`);
    expect(count).toBe(0);
    expect(md).toBe(
      [
        '````',
        '[chart compile error] safeEval: expression "foo(t)" did not return a finite number (got number: NaN)',
        '',
        '--- original ---',
        source,
        '````',
        'After.',
      ].join('\n'),
    );
  });

  it('makes the error fence longer than any backtick run it holds', () => {
    const { md } = compileChartFences(['````chart', 'y = `', '````'].join('\n'));
    expect(md.split('\n')[0]).toBe('`````');
    expect(md.split('\n').at(-1)).toBe('`````');
  });

  it.each([['chart radar'], ['Chart bar'], ['charts'], ['chart bar wide'], ['chart bar animate=race']])(
    'leaves %s unchanged and uncounted',
    (info) => {
      const text = fence(info, 'y = t', 'range = 0..1');
      expect(compileChartFences(text)).toEqual({ md: text, count: 0 });
    },
  );

  it('does not compile a chart shown inside a longer fence, nor an unclosed one', () => {
    const nested = ['````markdown', fence('chart', 'y = t', 'range = 0..1'), '````'].join('\n');
    expect(compileChartFences(nested).md).toBe(nested);
    const unclosed = '```chart\ny = t\nrange = 0..1\nmore';
    expect(compileChartFences(unclosed)).toEqual({ md: unclosed, count: 0 });
  });

  it('closes a four-backtick chart only with four or more', () => {
    const { md, count } = compileChartFences(['````chart', 'y = t', '```', 'range = 0..1', '````'].join('\n'));
    expect(count).toBe(1);
    expect(md.startsWith('```vega-lite')).toBe(true);
  });

  it('writes the replacement at the start of the line', () => {
    expect(compileChartFences('  ```chart\n  y = t\n  range = 0..1\n  ```').md.startsWith('```vega-lite')).toBe(true);
  });

  it('gives a document without charts back unchanged', () => {
    expect(compileChartFences('# Title\n\ntext\n```js\nx\n```')).toEqual({
      md: '# Title\n\ntext\n```js\nx\n```',
      count: 0,
    });
  });
});

describe('chart bodies and values', () => {
  it('skips comments, upper-case keys and empty values; the later key wins', () => {
    expect(parseChartBody(['Title = Sales', '# note', 'y =', 'title = a', 'title = b '])).toEqual({ title: 'b' });
  });

  it.each(['0..10', '[0, 10]', '(0, 10)', '0, 10'])('range %s is [0, 10]', (text) => {
    expect(parseRange(text)).toEqual([0, 10]);
  });

  it('reads only the leading number of a range half', () => {
    expect(parseRange('[0, 2*pi]')).toEqual([0, 2]);
    expect(() => parseRange('5')).toThrow(`can't parse range: "5" (expected '[a, b]' or 'a..b')`);
    expect(() => parseRange('a..b')).toThrow(`can't parse range: "a..b"`);
  });

  it.each([
    ['[(Jan, 5), (Feb, x)]', 'data: y value must be numeric, got "x"'],
    ['[(a, 1, 2)]', 'data tuple must have 2 elements: (a, 1, 2)'],
    ['nothing here', 'data: no (x, y) tuples found in "nothing here"'],
  ])('data %s fails with %s', (text, message) => {
    expect(() => parseXYData(text)).toThrow(message);
  });

  it('reads wide-row labels as scalars', () => {
    expect(parseWideRows('[(01, 1), (2.50, 2)]').map((r) => r.label)).toEqual(['1', '2.5']);
    expect(() => parseWideRows('[(A)]')).toThrow('animate data: row needs label + at least 1 value: (A)');
    expect(() => parseWideRows('[(A, x)]')).toThrow('animate data: value "x" must be numeric');
  });
});

describe('static charts', () => {
  it.each([
    ['1', 2],
    ['50.9', 50],
    ['many', 200],
  ])('samples = %s gives %d points', (samples, n) => {
    expect(spec('line', 'y = t', 'range = 0..1', `samples = ${samples}`).data.values).toHaveLength(n);
  });

  it('leaves out samples where the curve is undefined', () => {
    expect(spec('line', 'y = sqrt(t)', 'range = [-1, 1]', 'samples = 5').data.values).toEqual([
      { x: 0, y: 0 },
      { x: 0.5, y: Math.sqrt(0.5) },
      { x: 1, y: 1 },
    ]);
  });

  it('bounds the number of samples', () => {
    expect(() => spec('line', 'y = t', 'range = 0..1', `samples = ${MAX_CHART_SAMPLES + 1}`)).toThrow(
      `chart: samples = ${MAX_CHART_SAMPLES + 1} is more than the limit of ${MAX_CHART_SAMPLES}`,
    );
    expect(spec('line', 'y = t', 'range = 0..1', `samples = ${MAX_CHART_SAMPLES}`).data.values).toHaveLength(
      MAX_CHART_SAMPLES,
    );
  });

  it('samples a parametric x over t', () => {
    const values = spec('scatter', 'x = 2*t', 'y = t', 'range = 0..1', 'samples = 2').data.values;
    expect(values).toEqual([
      { x: 0, y: 0 },
      { x: 2, y: 1 },
    ]);
  });

  it('names the series and maps their colours', () => {
    const s = spec(
      'line',
      'y = [sin(t), cos(t)]',
      'range = 0..1',
      'series = [sine, cosine]',
      'colors = [accent, #000]',
    );
    expect(s.data.values[1].series).toBe('cosine');
    expect(s.encoding.color).toEqual({
      field: 'series',
      type: 'nominal',
      scale: { domain: ['sine', 'cosine'], range: ['#ff6b35', '#000'] },
    });
    const defaults = spec('line', 'y = [sin(t), cos(t)]', 'range = 0..1', 'colors = [accent, #000]');
    expect(defaults.data.values.slice(0, 2).map((p: { series: string }) => p.series)).toEqual(['s1', 's2']);
    expect(defaults.encoding.color.scale).toBeUndefined();
  });

  it.each([
    [['data = [(2024-01-01, 3), (2024-02-01, 5)]'], 'temporal', undefined],
    [['data = [(2024-01-01, 3)]', 'xtype = nominal'], 'nominal', null],
    [['data = [(a, 1), (b, 2)]'], 'quantitative', undefined],
  ])('x type of %j is %s', (lines, type, sort) => {
    const x = spec('line', ...lines).encoding.x;
    expect(x.type).toBe(type);
    expect(x.sort).toBe(sort);
  });

  it('stacks an area of several series only', () => {
    expect(spec('area', 'y = [t, 2*t]', 'range = 0..1').encoding.y.stack).toBe('zero');
    expect(spec('area', 'y = t', 'range = 0..1').encoding.y.stack).toBeUndefined();
  });

  it('makes ten ordered bars from an expression', () => {
    const s = spec('bar', 'y = t*t', 'range = [0, 9]');
    expect(s.data.values.map((p: { x: number }) => p.x)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(s.encoding.x).toEqual({ field: 'x', type: 'ordinal', title: 'x', sort: null });
  });

  it('passes the value scale as written', () => {
    expect(spec('line', 'data = [(1, 2)]', 'ylim = [0, 10]', 'yscale = log').encoding.y.scale).toEqual({
      type: 'log',
      domain: [0, 10],
    });
  });

  it('draws a heatmap of one blue with opacity by value', () => {
    const s = spec('heatmap', 'data = [(Mon, 3, 5), (Tue, 6, 9)]');
    expect(s.data.values).toHaveLength(4);
    expect(s.data.values[2]).toEqual({ row: 'Tue', col: 0, value: 6 });
    expect(s.encoding.x.title).toBeNull();
    expect(s.encoding.y.sort).toEqual(['Mon', 'Tue']);
  });

  it.each([
    ['line', ['range = 0..1'], "chart: missing required field 'y'"],
    ['line', ['y = t'], "chart: missing required field 'range'"],
    ['bar', ['y = t'], "chart bar: missing required field 'range'"],
    ['pie', [], 'chart pie: requires explicit data=[(label, value), ...]'],
    ['heatmap', [], 'chart heatmap: requires `data=[(rowLabel, c0, c1, ..., cN), ...]`'],
  ])('%s %j fails with %s', (kind, lines, message) => {
    expect(() => spec(kind, ...lines)).toThrow(message);
  });
});
