import { describe, expect, it, vi } from 'vitest';
import { CHART_LINK_ATTRIBUTE, drawingLoader } from './chartDrawing';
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
    await expect(drawingLoader.sanitize(uri, { context })).rejects.toThrow('use only data written in the document');
    await expect(drawingLoader.load(uri)).rejects.toThrow();
  });

  it('lets inline images through and hands links to the application', async () => {
    await expect(drawingLoader.sanitize('data:image/png;base64,AA', { context: 'image' })).resolves.toEqual({
      href: 'data:image/png;base64,AA',
    });
    await expect(drawingLoader.sanitize('notes.md', { context: 'href' })).resolves.toEqual({
      href: null,
      [CHART_LINK_ATTRIBUTE]: 'notes.md',
    });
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
        {},
      );
      // One row passes the filter: one point.
      expect(div.querySelectorAll('svg .mark-symbol path')).toHaveLength(1);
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
    [
      'a flattening of per-row sequences',
      'vega-lite',
      JSON.stringify({
        data: { sequence: { start: 0, stop: 20, as: 'i' } },
        transform: [{ calculate: 'sequence(0, 90000)', as: 's' }, { flatten: ['s'] }],
        mark: 'point',
      }),
      'sequences of 1080000 values in all',
    ],
    [
      'a flattening of long arrays',
      'vega',
      vega([
        { name: 'a', values: [{ s: 0 }, { s: 1 }] },
        {
          name: 'b',
          source: 'a',
          transform: [
            { type: 'formula', expr: 'sequence(0, 60000)', as: 'v' },
            { type: 'flatten', fields: ['v'] },
          ],
        },
      ]),
      'a flattening of 120000 rows',
    ],
    [
      'a pivot on many keys',
      'vega-lite',
      JSON.stringify({
        data: { sequence: { start: 0, stop: 2000, as: 'i' } },
        transform: [
          { calculate: '1', as: 'v' },
          { pivot: 'i', value: 'v', groupby: ['i'] },
        ],
        mark: 'point',
      }),
      'a pivot of 4000000 cells',
    ],
    [
      'an imputation over many groups',
      'vega-lite',
      JSON.stringify({
        data: { sequence: { start: 0, stop: 2000, as: 'i' } },
        transform: [
          { calculate: 'datum.i', as: 'k' },
          { impute: 'v', key: 'k', groupby: ['i'], value: 0 },
        ],
        mark: 'point',
      }),
      'an imputation of 4000000 rows',
    ],
    [
      'padding to a long text',
      'vega-lite',
      JSON.stringify({
        data: { values: [{ a: 1 }] },
        transform: [{ calculate: "pad('', 1e8, 'x')", as: 'p' }],
        mark: 'point',
      }),
      'padding to 100000000 characters in all',
    ],
    [
      'text doubled step after step',
      'vega-lite',
      JSON.stringify({
        data: { sequence: { start: 0, stop: 100, as: 'i' } },
        transform: [
          { calculate: "pad('', 90000, 'x')", as: 's' },
          ...Array.from({ length: 12 }, () => ({ calculate: 'datum.s + datum.s', as: 's' })),
        ],
        mark: 'point',
      }),
      'a data set holding',
    ],
  ])('%s shows a bound error instead of the chart', async (_what, lang, spec, message) => {
    const div = root([lang, spec]);
    await renderVegaBlocks(div, 'light');
    const error = div.querySelector('pre.vega-error');
    expect(error?.textContent).toContain(`Vega render error:\nchart: ${message}`);
    expect(error?.textContent).toMatch(/^Vega render error:\nchart: [^\n]* more than the limit of \d+\n/);
    expect(div.querySelector('.vega-chart')).toBeNull();
  });

  it('draws a sequence within the bound', async () => {
    const div = root(['vega-lite', sequence(0, 50)]);
    await renderVegaBlocks(div, 'light');
    expect(div.querySelector('pre.vega-error')).toBeNull();
    expect(div.querySelectorAll('.vega-chart svg path, .vega-chart svg .mark-symbol path').length).toBeGreaterThan(0);
  });
});

describe('the time a chart may take', () => {
  it('ends the worker of a chart that takes past its time, and the next chart draws in a new one', async () => {
    const { CHART_TIME_LIMIT_MS, setChartWorkerFactory } = await import('./chartWorker');
    const made: { terminated: boolean; posted: unknown[] }[] = [];
    vi.useFakeTimers();
    try {
      setChartWorkerFactory(() => {
        const worker = {
          terminated: false,
          posted: [] as unknown[],
          onmessage: null as ((event: { data: unknown }) => void) | null,
          onerror: null,
          postMessage(message: { id: number; request: { spec: { mark?: string } } }) {
            this.posted.push(message);
            // The first worker never answers; a later one draws at once.
            if (made.length > 1)
              queueMicrotask(() =>
                this.onmessage?.({
                  data: {
                    id: message.id,
                    drawing: { svg: '<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>', background: null },
                  },
                }),
              );
          },
          terminate() {
            this.terminated = true;
          },
        };
        made.push(worker);
        return worker as unknown as Worker;
      });
      const div = root(['vega-lite', '{"mark": "point"}'], ['vega-lite', '{"mark": "bar"}']);
      const pass = renderVegaBlocks(div, 'light');
      await vi.advanceTimersByTimeAsync(CHART_TIME_LIMIT_MS + 1);
      await pass;
      expect(made[0].terminated).toBe(true);
      expect(div.querySelector('pre.vega-error')?.textContent).toContain(
        'chart: drawing it took longer than the limit of',
      );
      expect(div.querySelectorAll('.vega-chart svg')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
      setChartWorkerFactory(null);
    }
  });
});

describe("a chart of its block's width", () => {
  it('is drawn again at the new width once its block changed width', async () => {
    const { setChartWorkerFactory } = await import('./chartWorker');
    const widths: number[] = [];
    let resized: (() => void) | null = null;
    const realObserver = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      constructor(callback: () => void) {
        resized = callback;
      }
      observe() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    setChartWorkerFactory(() => {
      const worker = {
        onmessage: null as ((event: { data: unknown }) => void) | null,
        postMessage(message: { id: number; request: { width: number } }) {
          widths.push(message.request.width);
          const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${message.request.width}"><g/></svg>`;
          queueMicrotask(() => this.onmessage?.({ data: { id: message.id, drawing: { svg, background: null } } }));
        },
        terminate() {},
      };
      return worker as unknown as Worker;
    });
    try {
      const div = root(['vega-lite', '{"width": "container", "mark": "point"}']);
      let width = 500;
      Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => width });
      await renderVegaBlocks(div, 'light');
      width = 320;
      resized!();
      await vi.waitFor(() => expect(div.querySelector('.vega-chart svg')?.getAttribute('width')).toBe('320'));
      expect(widths).toEqual([500, 320]);
    } finally {
      setChartWorkerFactory(null);
      globalThis.ResizeObserver = realObserver;
      delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
    }
  });
});

describe('clicks on a drawn chart', () => {
  const spec = {
    data: {
      values: [
        { a: 1, url: 'https://example.invalid/one' },
        { a: 2, url: 'javascript:alert(1)' },
      ],
    },
    mark: 'point',
    encoding: { x: { field: 'a', type: 'quantitative' } },
  };

  it('opens the web address of a mark in an interact chart, and nothing else', async () => {
    const { embedDocumentChart } = await import('./vegaEmbed');
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const div = document.createElement('div');
    document.body.append(div);
    const chart = await embedDocumentChart(div, spec, { openUrls: true });
    const marks = [...div.querySelectorAll('svg .mark-symbol path')];
    expect(marks).toHaveLength(2);
    for (const mark of marks) mark.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(opened.mock.calls).toEqual([['https://example.invalid/one', '_blank']]);
    chart.finalize();
    opened.mockRestore();
  });

  it('leaves the addresses of a document chart alone', async () => {
    const { embedDocumentChart } = await import('./vegaEmbed');
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const div = document.createElement('div');
    document.body.append(div);
    await embedDocumentChart(div, spec, {});
    for (const mark of div.querySelectorAll('svg .mark-symbol path'))
      mark.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(opened).not.toHaveBeenCalled();
    expect(div.querySelector('[data-qn-chart-url]')).toBeNull();
    opened.mockRestore();
  });

  it("shows a mark's tooltip as its title", async () => {
    const { embedDocumentChart } = await import('./vegaEmbed');
    const div = document.createElement('div');
    document.body.append(div);
    await embedDocumentChart(div, { ...spec, mark: { type: 'point', tooltip: true } }, {});
    expect(div.querySelector('svg .mark-symbol path title')?.textContent).toMatch(/^a: 1/);
  });
});
