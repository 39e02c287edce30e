import { afterEach, describe, expect, it, vi } from 'vitest';
import { setChartCompiler } from '../../../render/pipeline/slots';
import { registerBlockHydrator, unregisterBlockHydrator } from '../../../render/view/hydrators';
import type { CanvasNode } from '../model/canvasModel';
import { renderNodeContent } from './nodes';

const embed = (text: string): CanvasNode => ({
  id: 'e',
  x: 0,
  y: 0,
  width: 300,
  height: 200,
  color: null,
  type: 'embed',
  text,
});

// A stand-in of the chart pass: a "line" chart compiles, a "bad" one gives the untagged error fence.
function fakeChartPass(text: string): string {
  if (text.includes('bad')) return '```\n[chart compile error] no series\n\n--- original ---\n' + text + '\n```';
  return text.replace(/^```chart line\n[\s\S]*```$/, '```vega-lite\n{"mark":"line"}\n```');
}

afterEach(() => {
  setChartCompiler((text) => text);
  unregisterBlockHydrator('vega');
  unregisterBlockHydrator('interact');
  document.body.replaceChildren();
});

describe('embed node content', () => {
  it.each([
    [
      'a chart fence compiled to its vega-lite fence',
      '```chart line\nx: 1, 2\ny: 3, 4\n```',
      'vega-lite',
      '{"mark":"line"}',
    ],
    ['a chart that fails to compile keeps its text', '```chart line\nbad\n```', 'chart', '```chart line\nbad\n```'],
    ['an interact fence as it is', '```interact\nslider a 0 10\n```', 'interact', 'slider a 0 10'],
    ['text without a fence', 'slider a 0 10', 'interact', 'slider a 0 10'],
  ])('%s', async (_case, text, lang, body) => {
    setChartCompiler(fakeChartPass);
    const hydrated = vi.fn();
    registerBlockHydrator('vega', (root) => hydrated(root.querySelector('code')?.className), 'code.language-vega-lite');
    const label = document.createElement('div');
    document.body.append(label);
    renderNodeContent(label, embed(text));
    const code = label.querySelector('pre > code');
    expect(code?.className).toBe(`language-${lang}`);
    expect(code?.textContent).toBe(body);
    await Promise.resolve();
    expect(hydrated.mock.calls).toEqual(lang === 'vega-lite' ? [['language-vega-lite']] : []);
  });
});
