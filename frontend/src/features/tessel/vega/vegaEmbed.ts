// The one way document charts are embedded: the charting chunk loads on first
// use, expressions run in Vega's interpreter (no generated code is
// evaluated), the loader fetches nothing, chart links go through the
// application's link guard, and what a chart may make is bounded.

import type { EmbedOptions, Result } from 'vega-embed';
import { handleAppLink } from '../../../core/host/linkGuard';
import { chartBoundFailure, installChartBounds, type VegaBoundHooks } from './vegaBounds';

type EmbedFunction = (el: HTMLElement, spec: object, options: EmbedOptions) => Promise<Result>;

let loading: Promise<EmbedFunction> | null = null;

export function loadVegaEmbed(): Promise<EmbedFunction> {
  loading ??= Promise.all([import('vega-embed'), import('vega')]).then(([m, vega]) => {
    installChartBounds(vega as unknown as VegaBoundHooks);
    return m.default as unknown as EmbedFunction;
  });
  return loading;
}

const REFUSED = 'charts in documents use only data written in the document';

function refuse(uri: unknown): Promise<never> {
  return Promise.reject(new Error(`${REFUSED} (refused: ${String(uri).slice(0, 80)})`));
}

/** A Vega loader that refuses network and file access; chart links are handed to the link guard. */
export const documentChartLoader = {
  load: refuse,
  http: refuse,
  file: refuse,
  sanitize(uri: string, options?: { context?: string }): Promise<{ href: string }> {
    const address = String(uri ?? '').trim();
    if (options?.context === 'href') {
      if (!handleAppLink(address)) console.warn('[kova-md] chart link ignored:', address.slice(0, 80));
      return Promise.reject(new Error('chart link handed to the application'));
    }
    if (/^data:image\//i.test(address)) return Promise.resolve({ href: address });
    return refuse(address);
  },
};

export interface ChartEmbedding {
  mode?: 'vega' | 'vega-lite';
  theme?: 'dark';
  renderer?: 'svg' | 'canvas';
}

/** Options a spec could carry for its own embedding are dropped: the program decides them. */
function withoutEmbedOptions(spec: object): object {
  const usermeta = (spec as { usermeta?: unknown }).usermeta;
  if (!usermeta || typeof usermeta !== 'object' || !('embedOptions' in usermeta)) return spec;
  const rest = { ...(usermeta as Record<string, unknown>) };
  delete rest.embedOptions;
  return { ...spec, usermeta: rest };
}

export async function embedDocumentChart(
  element: HTMLElement,
  spec: object,
  embedding: ChartEmbedding,
): Promise<Result> {
  const embed = await loadVegaEmbed();
  const { expressionInterpreter } = await import('vega-interpreter');
  const options: EmbedOptions = {
    actions: false,
    ast: true,
    expr: expressionInterpreter as EmbedOptions['expr'],
    loader: documentChartLoader as unknown as EmbedOptions['loader'],
  };
  if (embedding.mode) options.mode = embedding.mode;
  if (embedding.renderer) options.renderer = embedding.renderer;
  if (embedding.theme) options.theme = embedding.theme;
  const result = await embed(element, withoutEmbedOptions(spec), options);
  // A step past a bound stops the chart's dataflow, which only logs it: the block shows it instead.
  const refused = chartBoundFailure(result.view);
  if (refused) {
    result.finalize();
    element.replaceChildren();
    throw new Error(refused);
  }
  return result;
}
