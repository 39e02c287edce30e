// The chart compile pass: a text-to-text scan that replaces every chart fence
// with a vega-lite or interact fence, or with a code block showing the error
// and the chart's own source.

import {
  compileAreaReveal,
  compileBarRace,
  compileHeatmapReveal,
  compileLineRace,
  compileScatterTrail,
  compileTreemapEvolve,
} from './animatedCharts';
import type { ChartBody } from './chartValues';
import { compileBarChart, compileHeatmap, compilePieChart, compileXYChart } from './staticCharts';

type Compiled = Record<string, unknown> | string;

interface ChartCompiler {
  static?: (body: ChartBody) => Compiled;
  animated: Record<string, (body: ChartBody) => string>;
}

export const chartCompilers: Readonly<Record<string, ChartCompiler>> = {
  line: { static: (b) => compileXYChart('line', b), animated: { race: compileLineRace } },
  bar: { static: compileBarChart, animated: { race: compileBarRace } },
  scatter: { static: (b) => compileXYChart('scatter', b), animated: { trail: compileScatterTrail } },
  area: { static: (b) => compileXYChart('area', b), animated: { reveal: compileAreaReveal } },
  pie: { static: compilePieChart, animated: {} },
  heatmap: { static: compileHeatmap, animated: { reveal: compileHeatmapReveal } },
  treemap: { animated: { evolve: compileTreemapEvolve } },
};

export function parseChartBody(lines: string[]): ChartBody {
  const body: Record<string, string> = {};
  for (const line of lines) {
    const trimmed = line.trim();
    if (trimmed === '' || trimmed.startsWith('#')) continue;
    const m = /^\s*([a-z_][a-z0-9_]*)\s*=\s*(.+?)\s*$/.exec(line);
    if (m) body[m[1]] = m[2];
  }
  return body;
}

export function compileChart(kind: string, body: ChartBody): Compiled {
  const compiler = chartCompilers[kind];
  const animate = (body.animate ?? '').trim().toLowerCase();
  if (animate === '') {
    if (!compiler.static)
      throw new Error('chart treemap: requires animate=evolve (static treemap not supported in v0)');
    return compiler.static(body);
  }
  const allowed = Object.keys(compiler.animated).sort();
  if (allowed.length === 0)
    throw new Error(`chart ${kind}: animate is not supported for this type (got ${JSON.stringify(animate)})`);
  const animated = compiler.animated[animate];
  if (!animated) {
    throw new Error(`chart ${kind}: animate=${JSON.stringify(animate)} not recognised — valid: ${allowed.join(', ')}`);
  }
  return animated(body);
}

function errorBlock(message: string, source: string[]): string {
  const held = [`[chart compile error] ${message}`, '', '--- original ---', ...source];
  const longest = Math.max(0, ...held.map((l) => Math.max(0, ...(l.match(/`+/g) ?? []).map((run) => run.length))));
  const ticks = '`'.repeat(Math.max(3, longest + 1));
  return [ticks, ...held, ticks].join('\n');
}

const OPENING = /^( {0,3})(`{3,})(.*)$/;
const CLOSING = /^( {0,3})(`{3,})\s*$/;
const CHART_INFO = /^chart(?:\s+([a-z_][a-z0-9_-]*))?\s*$/;

// Any line that could open a chart fence; a text without one is left as it is, unread line by line.
const MAY_HOLD_CHART = /^ {0,3}`{3,}\s*chart/m;

export function compileChartFences(markdown: string): { md: string; count: number } {
  if (!MAY_HOLD_CHART.test(markdown)) return { md: markdown, count: 0 };
  const lines = markdown.split('\n');
  const out: string[] = [];
  let count = 0;
  for (let i = 0; i < lines.length; i++) {
    const open = OPENING.exec(lines[i]);
    if (!open) {
      out.push(lines[i]);
      continue;
    }
    const ticks = open[2].length;
    let close = -1;
    for (let j = i + 1; j < lines.length; j++) {
      const m = CLOSING.exec(lines[j]);
      if (m && m[2].length >= ticks) {
        close = j;
        break;
      }
    }
    if (close < 0) {
      out.push(...lines.slice(i));
      break;
    }
    const source = lines.slice(i, close + 1);
    const info = CHART_INFO.exec(open[3].trim());
    const kind = info ? (info[1] ?? 'line') : null;
    if (!kind || !Object.hasOwn(chartCompilers, kind)) {
      out.push(...source);
    } else {
      try {
        const compiled = compileChart(kind, parseChartBody(lines.slice(i + 1, close)));
        out.push(
          typeof compiled === 'string'
            ? compiled
            : ['```vega-lite', JSON.stringify(compiled, null, 2), '```'].join('\n'),
        );
        count++;
      } catch (error) {
        out.push(errorBlock(error instanceof Error ? error.message : String(error), source));
      }
    }
    i = close;
  }
  return { md: out.join('\n'), count };
}

/** The compile pass as the pipeline's chart slot takes it: the text alone. */
export const compileChartText = (markdown: string): string => compileChartFences(markdown).md;
