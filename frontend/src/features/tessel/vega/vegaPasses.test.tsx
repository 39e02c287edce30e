// Which charts a pass draws: a later pass in the same theme and mode only the new blocks, another
// theme or mode all of them; claims a cancelled pass gives back are drawn by the newest pass.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const embeds = vi.hoisted(() => ({ calls: [] as string[], hold: null as Promise<void> | null }));

vi.mock('./chartWorker', () => ({ prepareChartWorker: async () => undefined }));
vi.mock('./vegaEmbed', () => ({
  embedDocumentChart: vi.fn(async (chart: HTMLElement) => {
    embeds.calls.push(chart.getAttribute('data-vega-source') ?? '');
    if (embeds.hold) await embeds.hold;
    chart.textContent = 'drawn';
    return { finalize: () => undefined };
  }),
}));

import { rerenderVegaBlocks } from './vegaBlocks';

function fence(body: HTMLElement, text: string): void {
  const pre = document.createElement('pre');
  pre.innerHTML = `<code class="language-vega-lite"></code>`;
  pre.firstElementChild!.textContent = text;
  body.append(pre);
}

function bodyWith(...texts: string[]): HTMLElement {
  const body = document.createElement('div');
  texts.forEach((text) => fence(body, text));
  document.body.append(body);
  return body;
}

beforeEach(() => {
  embeds.calls = [];
  embeds.hold = null;
});

describe('chart passes', () => {
  it('a later pass in the same theme and mode draws only the new blocks', async () => {
    const body = bodyWith('{"a":1}');
    await rerenderVegaBlocks(body, 'light');
    const first = body.querySelector('.vega-chart');
    fence(body, '{"b":2}');
    await rerenderVegaBlocks(body, 'light');
    expect(embeds.calls).toEqual(['{"a":1}', '{"b":2}']);
    expect(body.querySelector('.vega-chart')).toBe(first);
    expect(body.querySelectorAll('.vega-chart')).toHaveLength(2);
  });

  it.each([
    ['another theme', 'dark', false],
    ['edit mode', 'light', true],
  ] as const)('%s draws every chart again', async (_name, theme, editMode) => {
    const body = bodyWith('{"a":1}', '{"b":2}');
    await rerenderVegaBlocks(body, 'light');
    const first = body.querySelector('.vega-chart');
    await rerenderVegaBlocks(body, theme, undefined, editMode);
    expect(embeds.calls).toEqual(['{"a":1}', '{"b":2}', '{"a":1}', '{"b":2}']);
    expect(body.querySelectorAll('.vega-chart')).toHaveLength(2);
    expect(body.querySelector('.vega-chart')).not.toBe(first);
  });

  it('draws the charts a cancelled pass gave back in the newest pass', async () => {
    const body = bodyWith('{"a":1}', '{"b":2}');
    let release!: () => void;
    embeds.hold = new Promise((resolve) => (release = resolve));
    let cancelled = false;
    const first = rerenderVegaBlocks(body, 'light', () => cancelled);
    await vi.waitFor(() => expect(embeds.calls).toEqual(['{"a":1}']));
    // A newer pass while the first chart draws: the second is still claimed by the first pass.
    cancelled = true;
    await rerenderVegaBlocks(body, 'light', () => false);
    embeds.hold = null;
    release();
    await first;
    await vi.waitFor(() => expect(embeds.calls).toEqual(['{"a":1}', '{"b":2}']));
    await vi.waitFor(() => expect(body.querySelectorAll('code.language-vega-lite')).toHaveLength(0));
  });
});
