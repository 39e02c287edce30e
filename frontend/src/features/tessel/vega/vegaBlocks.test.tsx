import { describe, expect, it } from 'vitest';
import { documentChartLoader } from './vegaEmbed';
import { renderVegaBlocks } from './vegaBlocks';

function root(...fences: [string, string][]): HTMLElement {
  const div = document.createElement('div');
  for (const [lang, text] of fences) {
    const pre = document.createElement('pre');
    const code = document.createElement('code');
    code.className = `language-${lang}`;
    code.textContent = text;
    pre.append(code);
    div.append(pre);
  }
  document.body.append(div);
  return div;
}

describe('vega blocks', () => {
  it('shows a fence that is not JSON as an error block with its source', async () => {
    const div = root(['vega-lite', '{']);
    await renderVegaBlocks(div, 'light');
    const error = div.querySelector('pre.vega-error')!;
    expect(error.getAttribute('data-vega-rendered')).toBe('1');
    expect(error.textContent).toMatch(/^Vega render error:\nInvalid JSON: .+\n\nSource:\n\{$/);
  });

  it('releases the claims of blocks a cancelled pass did not reach', async () => {
    const div = root(['vega-lite', '{'], ['vega', '{']);
    let checks = 0;
    // Cancelled once the first block has been drawn.
    await renderVegaBlocks(div, 'light', () => ++checks > 3);
    const codes = [...div.querySelectorAll('code.language-vega')];
    expect(codes).toHaveLength(1);
    expect(codes[0].hasAttribute('data-vega-claimed')).toBe(false);
    await renderVegaBlocks(div, 'light');
    expect(div.querySelectorAll('pre.vega-error')).toHaveLength(2);
  });

  it('returns without loading anything when there is no chart', async () => {
    await expect(renderVegaBlocks(root(['js', 'x']), 'dark')).resolves.toBeUndefined();
  });
});

describe('the chart loader', () => {
  it.each([
    ['https://example.com/data.json', 'data'],
    ['data/cars.json', 'data'],
    ['file:///etc/passwd', 'data'],
    ['https://example.com/a.png', 'image'],
  ])('refuses %s', async (uri, context) => {
    await expect(documentChartLoader.sanitize(uri, { context })).rejects.toThrow(
      'use only data written in the document',
    );
    await expect(documentChartLoader.load(uri)).rejects.toThrow();
  });

  it('lets inline images through and hands links to the application', async () => {
    await expect(documentChartLoader.sanitize('data:image/png;base64,AA', { context: 'image' })).resolves.toEqual({
      href: 'data:image/png;base64,AA',
    });
    await expect(documentChartLoader.sanitize('notes.md', { context: 'href' })).rejects.toThrow(
      'handed to the application',
    );
  });
});

describe('chart embedding', () => {
  it('evaluates chart expressions without generating code, whatever the chart asks for', async () => {
    const { embedDocumentChart } = await import('./vegaEmbed');
    const realFunction = globalThis.Function;
    const calls: string[] = [];
    globalThis.Function = new Proxy(realFunction, {
      apply: (target, self, args: string[]) => (calls.push(args.join(',')), Reflect.apply(target, self, args)),
      construct: (target, args: string[]) => (calls.push(args.join(',')), Reflect.construct(target, args)),
    });
    try {
      const div = document.createElement('div');
      document.body.append(div);
      const result = await embedDocumentChart(
        div,
        {
          usermeta: { embedOptions: { ast: false } },
          data: { values: [{ a: 1 }, { a: 2 }] },
          transform: [{ calculate: 'datum.a * 10 + (datum.a > 1 ? 5 : 0)', as: 'b' }, { filter: 'datum.b > 10' }],
          mark: 'point',
          encoding: { x: { field: 'b', type: 'quantitative' } },
        },
        { renderer: 'svg' },
      );
      const rows = result.view.data('data_0') as { b: number }[];
      expect(rows.map((r) => r.b)).toEqual([25]);
      result.finalize();
    } finally {
      globalThis.Function = realFunction;
    }
    expect(calls).toEqual([]);
  });
});

describe('what a chart may make', () => {
  const sequence = (start: number, stop: number, step = 1) =>
    JSON.stringify({
      data: { sequence: { start, stop, step, as: 'x' } },
      mark: 'point',
      encoding: { x: { field: 'x' } },
    });
  const vega = (data: object[], marks: object[] = []) => JSON.stringify({ data, marks });

  it.each([
    ['a Vega-Lite sequence of 2e8 rows', 'vega-lite', sequence(0, 2e8), 'a sequence of 200000000 rows'],
    ['a Vega-Lite sequence of 4e7 rows', 'vega-lite', sequence(0, 4e7), 'a sequence of 40000000 rows'],
    ['a sequence with a tiny step', 'vega-lite', sequence(0, 1, 1e-9), 'a sequence of 1000000000 rows'],
    [
      'a Vega sequence transform',
      'vega',
      vega([{ name: 't', transform: [{ type: 'sequence', start: 0, stop: 2e8 }] }]),
      'a sequence of 200000000 rows',
    ],
    [
      'a sequence made by a signal',
      'vega',
      vega([{ name: 't', transform: [{ type: 'sequence', start: 0, stop: { signal: '1e9' } }] }]),
      'a sequence of 1000000000 rows',
    ],
    [
      'the sequence expression',
      'vega',
      JSON.stringify({ signals: [{ name: 's', update: 'length(sequence(0, 3e8))' }] }),
      'a sequence of 300000000 rows',
    ],
    [
      'a cross product of allowed sequences',
      'vega',
      vega([{ name: 't', transform: [{ type: 'sequence', start: 0, stop: 1e4 }, { type: 'cross' }] }]),
      'a cross product of 100000000 rows',
    ],
    [
      'a density grid',
      'vega',
      vega([
        { name: 'p', values: [{ x: 1, y: 1 }] },
        { name: 'g', source: 'p', transform: [{ type: 'kde2d', size: [1e5, 1e5], x: 'x', y: 'y' }] },
      ]),
      'a grid of 10000000000 cells',
    ],
  ])('%s shows a bound error instead of the chart', async (_what, lang, spec, message) => {
    const div = root([lang, spec]);
    await renderVegaBlocks(div, 'light');
    const error = div.querySelector('pre.vega-error');
    expect(error?.textContent).toContain(`Vega render error:\nchart: ${message} is more than the limit of`);
    expect(div.querySelector('.vega-chart')).toBeNull();
  });

  it('draws a sequence within the bound', async () => {
    const div = root(['vega-lite', sequence(0, 50)]);
    await renderVegaBlocks(div, 'light');
    expect(div.querySelector('pre.vega-error')).toBeNull();
    expect(div.querySelectorAll('.vega-chart svg path, .vega-chart svg .mark-symbol path').length).toBeGreaterThan(0);
  });
});
