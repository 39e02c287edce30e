// Draws a document chart as SVG text without a DOM, in the worker that charts run in:
// Vega-Lite compiled with the chart theme, expressions in Vega's interpreter (no
// generated code is evaluated), a loader that fetches nothing, and the bounds of
// what a chart may make.

import { chartBoundFailure, installChartBounds, type VegaBoundHooks } from './vegaBounds';

export interface ChartRequest {
  spec: object;
  mode: 'vega' | 'vega-lite';
  theme?: 'dark';
  /** The width of the block a chart of the container's width takes. */
  width?: number;
  /** Marks whose datum has an http(s) `url` carry it, for a click to open. */
  urls?: boolean;
}

export interface ChartDrawing {
  svg: string;
  /** The chart's background colour, painted behind the picture as the page's renderer does. */
  background: string | null;
}

const REFUSED = 'charts in documents use only data written in the document';

function refuse(uri: unknown): Promise<never> {
  return Promise.reject(new Error(`${REFUSED} (refused: ${String(uri).slice(0, 80)})`));
}

/** Attribute that carries a chart link's address to the page, which hands it to the application's link guard. */
export const CHART_LINK_ATTRIBUTE = 'data-qn-chart-href';
/** Attribute that carries a mark's http(s) `url` to the page, for an interact chart's click. */
export const CHART_URL_ATTRIBUTE = 'data-qn-chart-url';

/** A Vega loader that refuses network and file access; a link becomes an attribute the page acts on. */
export const drawingLoader = {
  load: refuse,
  http: refuse,
  file: refuse,
  sanitize(uri: string, options?: { context?: string }): Promise<Record<string, string | null>> {
    const address = String(uri ?? '').trim();
    if (options?.context === 'href') return Promise.resolve({ href: null, [CHART_LINK_ATTRIBUTE]: address });
    if (/^data:image\//i.test(address)) return Promise.resolve({ href: address });
    return refuse(address);
  },
};

interface Libraries {
  vega: typeof import('vega');
  compile: (spec: object, options: { config?: object }) => { spec: object };
  dark: object;
  interpreter: unknown;
}

let libraries: Promise<Libraries> | null = null;
// The width that `containerSize()` answers while a chart is drawn: there is no container here.
let containerWidth: number | undefined;

function load(): Promise<Libraries> {
  libraries ??= Promise.all([
    import('vega'),
    import('vega-lite'),
    import('vega-themes'),
    import('vega-interpreter'),
  ]).then(([vega, vegaLite, themes, interpreter]) => {
    installChartBounds(vega as unknown as VegaBoundHooks);
    measureTextOffscreen(vega);
    vega.expressionFunction('containerSize', () => [containerWidth, undefined]);
    return {
      vega,
      compile: vegaLite.compile as unknown as Libraries['compile'],
      dark: themes.dark as object,
      interpreter: interpreter.expressionInterpreter,
    };
  });
  return libraries;
}

type TextMetrics = { width: (item: object, text: unknown) => number };

/**
 * In a worker Vega finds no canvas to measure text with and estimates its width, which moved
 * axis titles and labels from where the page draws them; an offscreen canvas measures as the page does.
 */
function measureTextOffscreen(vega: typeof import('vega')): void {
  if (typeof document !== 'undefined' || typeof OffscreenCanvas === 'undefined') return;
  const context = new OffscreenCanvas(1, 1).getContext('2d');
  if (!context) return;
  const scenegraph = vega as unknown as { textMetrics: TextMetrics; font: (item: object) => string };
  const metrics = scenegraph.textMetrics;
  const fontOf = scenegraph.font;
  metrics.width = (item, text) => {
    const line = text == null ? '' : String(text).trim();
    if (!line) return 0;
    context.font = fontOf(item);
    return context.measureText(line).width;
  };
}

/** Options a spec could carry for its own embedding are dropped: the program decides them. */
function withoutEmbedOptions(spec: object): object {
  const usermeta = (spec as { usermeta?: unknown }).usermeta;
  if (!usermeta || typeof usermeta !== 'object' || !('embedOptions' in usermeta)) return spec;
  const rest = { ...(usermeta as Record<string, unknown>) };
  delete rest.embedOptions;
  return { ...spec, usermeta: rest };
}

interface SceneItem {
  datum?: { url?: unknown };
  href?: unknown;
  tooltip?: unknown;
  description?: unknown;
  items?: SceneItem[];
}

/** Gives marks what the page shows of them: their tooltip as their description, their `url` as a link. */
function annotate(item: SceneItem, urls: boolean): void {
  if (item.tooltip != null && item.description == null) item.description = tooltipText(item.tooltip);
  const url = item.datum?.url;
  if (urls && typeof url === 'string' && /^https?:\/\//i.test(url)) item.href = `${URL_MARK}${url}`;
  for (const child of item.items ?? []) annotate(child, urls);
}

const URL_MARK = '\u0001url:';

function tooltipText(tooltip: unknown): string {
  if (tooltip && typeof tooltip === 'object' && !Array.isArray(tooltip))
    return Object.entries(tooltip as Record<string, unknown>)
      .map(
        ([key, value]) =>
          `${key}: ${value === null || typeof value !== 'object' ? String(value) : JSON.stringify(value)}`,
      )
      .join('; ');
  return String(tooltip);
}

export async function drawChart(request: ChartRequest): Promise<ChartDrawing> {
  const { vega, compile, dark, interpreter } = await load();
  const config = request.theme === 'dark' ? dark : undefined;
  const spec = withoutEmbedOptions(request.spec);
  const runtimeSpec = request.mode === 'vega' ? spec : compile(spec, { config }).spec;
  const runtime = vega.parse(runtimeSpec as import('vega').Spec, request.mode === 'vega' ? config : undefined, {
    ast: true,
  });
  const loader = {
    ...drawingLoader,
    sanitize: (uri: string, options?: { context?: string }) =>
      options?.context === 'href' && String(uri).startsWith(URL_MARK)
        ? Promise.resolve({ href: null, [CHART_URL_ATTRIBUTE]: String(uri).slice(URL_MARK.length) })
        : drawingLoader.sanitize(uri, options),
  };
  const view = new vega.View(runtime, {
    renderer: 'none',
    loader: loader as unknown as import('vega').Loader,
    expr: interpreter as import('vega').ViewOptions['expr'],
  });
  containerWidth = request.width && request.width > 0 ? request.width : undefined;
  try {
    await view.runAsync();
    let refused = chartBoundFailure(view);
    if (refused) throw new Error(refused);
    annotate((view.scenegraph() as unknown as { root: SceneItem }).root, request.urls === true);
    const svg = await view.toSVG();
    refused = chartBoundFailure(view);
    if (refused) throw new Error(refused);
    const background = view.background();
    return { svg, background: typeof background === 'string' ? background : null };
  } finally {
    view.finalize();
  }
}
