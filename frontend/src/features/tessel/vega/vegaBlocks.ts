// Vega and Vega-Lite fences drawn as SVG charts in the application's light or
// dark chart theme; drawn charts keep their source so a theme change or a switch
// of edit mode can draw them again. A later pass in the same theme and mode (a
// long document's later parts) draws only the new blocks.

import { prepareChartWorker } from './chartWorker';
import { embedDocumentChart, type EmbeddedChart } from './vegaEmbed';

type Theme = 'light' | 'dark';
type Cancelled = () => boolean;
const never: Cancelled = () => false;
// Views of drawn charts, finalized when the chart is turned back into its fence.
const views = new WeakMap<Element, EmbeddedChart>();
// The newest pass over each body, so claims a cancelled pass gives back are drawn by it.
const newestPass = new WeakMap<HTMLElement, { theme: Theme; isCancelled: Cancelled }>();
// The theme and mode each body's charts were last drawn for.
const drawnFor = new WeakMap<HTMLElement, string>();

const UNRENDERED = 'code.language-vega-lite:not([data-vega-rendered]), code.language-vega:not([data-vega-rendered])';
const RENDERED = '.vega-chart[data-vega-source]';
/** What a pass of `rerenderVegaBlocks` works on. */
export const VEGA_BLOCKS = `${RENDERED}, ${UNRENDERED}`;

export function showVegaError(target: Element, message: string, source: string): void {
  const pre = target.ownerDocument.createElement('pre');
  pre.className = 'vega-error';
  pre.setAttribute('data-vega-rendered', '1');
  pre.textContent = `Vega render error:\n${message}\n\nSource:\n${source}`;
  target.replaceWith(pre);
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Gives claims back; a newer pass may already have skipped them, so it is asked to draw them. */
function releaseClaims(root: HTMLElement, codes: HTMLElement[]): void {
  codes.forEach((c) => c.removeAttribute('data-vega-claimed'));
  const newest = newestPass.get(root);
  if (codes.length > 0 && newest && !newest.isCancelled())
    renderVegaBlocks(root, newest.theme, newest.isCancelled).catch(() => undefined);
}

export async function renderVegaBlocks(root: HTMLElement, theme: Theme, isCancelled: Cancelled = never): Promise<void> {
  if (isCancelled()) return;
  newestPass.set(root, { theme, isCancelled });
  if (!root.querySelector(UNRENDERED)) return;
  await prepareChartWorker();
  if (isCancelled()) return;
  const codes = [...root.querySelectorAll<HTMLElement>(UNRENDERED)].filter((c) => !c.hasAttribute('data-vega-claimed'));
  codes.forEach((c) => c.setAttribute('data-vega-claimed', '1'));
  for (let i = 0; i < codes.length; i++) {
    if (isCancelled()) {
      // Blocks this pass did not reach go back to the next pass.
      releaseClaims(root, codes.slice(i));
      return;
    }
    const code = codes[i];
    if (!code.isConnected) continue;
    const text = code.textContent ?? '';
    const container = code.closest('pre') ?? code;
    if (!container.isConnected) continue;
    const mode = code.classList.contains('language-vega') ? 'vega' : 'vega-lite';
    let spec: object;
    try {
      spec = JSON.parse(text) as object;
    } catch (error) {
      showVegaError(container, `Invalid JSON: ${messageOf(error)}`, text);
      continue;
    }
    const chart = root.ownerDocument.createElement('div');
    chart.className = 'vega-chart';
    chart.setAttribute('data-vega-rendered', '1');
    chart.setAttribute('data-vega-source', text);
    chart.setAttribute('data-vega-mode', mode);
    container.replaceWith(chart);
    try {
      const result = await embedDocumentChart(chart, spec, { mode, theme: theme === 'dark' ? 'dark' : undefined });
      views.set(chart, result);
    } catch (error) {
      if (!isCancelled() && chart.isConnected) showVegaError(chart, messageOf(error), text);
    }
  }
}

/** Draws the body's charts for `theme` and the edit mode, drawing again those drawn for another. */
export async function rerenderVegaBlocks(
  root: HTMLElement,
  theme: Theme,
  isCancelled: Cancelled = never,
  editMode = false,
): Promise<void> {
  if (isCancelled()) return;
  const wanted = `${theme} ${editMode ? 'edit' : 'read'}`;
  const again = drawnFor.get(root) !== wanted;
  drawnFor.set(root, wanted);
  if (again)
    for (const chart of root.querySelectorAll<HTMLElement>(RENDERED)) {
      views.get(chart)?.finalize();
      const pre = root.ownerDocument.createElement('pre');
      const code = root.ownerDocument.createElement('code');
      code.className = `language-${chart.getAttribute('data-vega-mode') || 'vega-lite'}`;
      code.textContent = chart.getAttribute('data-vega-source');
      pre.append(code);
      chart.replaceWith(pre);
    }
  await renderVegaBlocks(root, theme, isCancelled);
}
