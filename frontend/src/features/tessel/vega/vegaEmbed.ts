// The one way document charts are embedded: drawn to SVG in the chart worker, where a
// chart past its time or its bounds is stopped and the page keeps nothing of it; the
// picture is cleaned as any document SVG before it goes into the block, a mark's tooltip
// shows as its title, chart links go through the application's link guard, and a chart of its
// block's width is drawn again when the block's width changes.

import { handleAppLink } from '../../../core/host/linkGuard';
import { cleanSvgElement } from '../interact/svgSanitizer';
import { CHART_LINK_ATTRIBUTE, CHART_URL_ATTRIBUTE } from './chartDrawing';
import { drawChartInWorker } from './chartWorker';

export interface ChartEmbedding {
  mode?: 'vega' | 'vega-lite';
  theme?: 'dark';
  /** A click on a mark whose datum has an http(s) `url` opens it in a new window. */
  openUrls?: boolean;
}

export interface EmbeddedChart {
  /** Stops listening to the chart's clicks and to its block's width. */
  finalize(): void;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/** Vega or Vega-Lite, from the chart's schema or its top-level keys, as the embedder guessed it. */
export function guessChartMode(spec: object): 'vega' | 'vega-lite' {
  const schema = (spec as { $schema?: unknown }).$schema;
  if (typeof schema === 'string') return /vega-lite/i.test(schema) ? 'vega-lite' : 'vega';
  const liteKeys = ['mark', 'encoding', 'layer', 'hconcat', 'vconcat', 'concat', 'facet', 'repeat', 'spec'];
  return liteKeys.some((key) => key in spec) ? 'vega-lite' : 'vega';
}

function pictureOf(element: HTMLElement, markup: string): SVGSVGElement {
  const parsed = new DOMParser().parseFromString(markup, 'image/svg+xml');
  const root = parsed.documentElement;
  if (root.namespaceURI !== SVG_NS || root.localName !== 'svg' || parsed.getElementsByTagName('parsererror').length)
    throw new Error('chart: the drawn chart could not be read');
  cleanSvgElement(root);
  const svg = element.ownerDocument.importNode(root, true) as unknown as SVGSVGElement;
  for (const mark of svg.querySelectorAll('[role="graphics-symbol"][aria-label]')) {
    const title = element.ownerDocument.createElementNS(SVG_NS, 'title');
    title.textContent = mark.getAttribute('aria-label');
    mark.prepend(title);
  }
  return svg;
}

async function draw(element: HTMLElement, spec: object, embedding: ChartEmbedding, width: number): Promise<void> {
  const drawing = await drawChartInWorker({
    spec,
    mode: embedding.mode ?? guessChartMode(spec),
    theme: embedding.theme,
    width,
    urls: embedding.openUrls,
  });
  const svg = pictureOf(element, drawing.svg);
  if (drawing.background) svg.style.backgroundColor = drawing.background;
  element.replaceChildren(svg);
}

/** Whether the chart takes the width of its block, so a block that changes width draws it again. */
function followsContainer(spec: object): boolean {
  const { width, autosize } = spec as { width?: unknown; autosize?: unknown };
  return width === 'container' || JSON.stringify(autosize ?? '').includes('fit');
}

// A block that changed width draws its chart again once it has held still this long.
const RESIZE_SETTLE_MS = 200;

export async function embedDocumentChart(
  element: HTMLElement,
  spec: object,
  embedding: ChartEmbedding,
): Promise<EmbeddedChart> {
  let drawnWidth = element.clientWidth;
  await draw(element, spec, embedding, drawnWidth);
  let observer: ResizeObserver | null = null;
  let settle: ReturnType<typeof setTimeout> | null = null;
  if (followsContainer(spec) && typeof ResizeObserver !== 'undefined') {
    observer = new ResizeObserver(() => {
      if (settle) clearTimeout(settle);
      settle = setTimeout(() => {
        const width = element.clientWidth;
        if (!element.isConnected || width === drawnWidth || width === 0) return;
        drawnWidth = width;
        draw(element, spec, embedding, width).catch((error: unknown) =>
          console.warn('[kova-md] chart redraw failed:', error instanceof Error ? error.message : error),
        );
      }, RESIZE_SETTLE_MS);
    });
    observer.observe(element);
  }
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const link = target?.closest(`[${CHART_URL_ATTRIBUTE}], [${CHART_LINK_ATTRIBUTE}]`);
    if (!link || !element.contains(link)) return;
    event.preventDefault();
    const url = link.getAttribute(CHART_URL_ATTRIBUTE);
    if (url !== null) {
      if (embedding.openUrls && /^https?:\/\//i.test(url)) window.open(url, '_blank');
      return;
    }
    const address = link.getAttribute(CHART_LINK_ATTRIBUTE) ?? '';
    if (!handleAppLink(address)) console.warn('[kova-md] chart link ignored:', address.slice(0, 80));
  };
  element.addEventListener('click', onClick);
  return {
    finalize: () => {
      element.removeEventListener('click', onClick);
      observer?.disconnect();
      if (settle) clearTimeout(settle);
    },
  };
}
