import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { hydrateGraphBlocks } from './graphView';

const example = [
  'size 600x400',
  'slider ch range=1..3 step=1 default=3',
  'group hero color=#ff0000',
  'rel rival color=#ffff00 dashed=true',
  'node a x=100 y=100 w=4 ch=1 group=hero',
  'node b x=300 y=200 w=4 ch=3',
  'edge a b rel=rival',
].join('\n');

// A drawing context that accepts every call, so the view binds its handlers.
const fakeContext = new Proxy({}, { get: () => () => undefined, set: () => true });

function graph(text: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = '<pre><code class="language-graph"></code></pre>';
  div.querySelector('code')!.textContent = text;
  document.body.replaceChildren(div);
  hydrateGraphBlocks(div);
  return div;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(fakeContext as CanvasRenderingContext2D);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('graph view', () => {
  test('controls, legends, stage parts and control texts', () => {
    const div = graph(example);
    const root = div.querySelector('.qn-graph')!;
    expect(root.getAttribute('data-qn-graph-rendered')).toBe('1');
    const buttons = [...root.querySelectorAll<HTMLButtonElement>('.qn-graph-step')];
    expect(buttons.map((b) => [b.textContent, b.title])).toEqual([
      ['‹', 'Previous'],
      ['›', 'Next'],
      ['▸', 'Play'],
    ]);
    expect(root.querySelector('.qn-graph-slider label')!.textContent).toBe('ch');
    expect(root.querySelector('.qn-graph-slider-value')!.textContent).toBe('3');
    expect(root.querySelector('.qn-graph-legend-line')!.getAttribute('style')).toContain('repeating-linear-gradient');
    expect(root.querySelector('.qn-graph-arm-hint')!.textContent).toBe('🔍 点击启用缩放 · click to zoom');
    expect(root.querySelector<HTMLElement>('.qn-graph-reset')!.hidden).toBe(true);
    expect(graph(`lang zh\n${example}`).querySelector('.qn-graph-step')!.getAttribute('aria-label')).toBe('上一格');
  });

  test('stepping and play: from max play jumps to min, then steps every 700 ms and stops at max', () => {
    const div = graph(example);
    const [prev, next, play] = [...div.querySelectorAll<HTMLButtonElement>('.qn-graph-step')];
    const value = () => div.querySelector('.qn-graph-slider-value')!.textContent;
    expect([prev.disabled, next.disabled]).toEqual([false, true]);
    prev.click();
    expect([value(), next.disabled]).toEqual(['2', false]);
    next.click();
    play.click();
    expect([value(), play.textContent, play.title, play.classList.contains('qn-graph-playing')]).toEqual([
      '1',
      '‖',
      'Pause',
      true,
    ]);
    vi.advanceTimersByTime(700);
    expect(value()).toBe('2');
    vi.advanceTimersByTime(700);
    expect([value(), play.textContent]).toEqual(['3', '▸']);
    vi.advanceTimersByTime(1400);
    expect(value()).toBe('3');
  });

  test('a graph without nodes and a graph of size 0 stay their code, once', () => {
    const none = graph('size 10x10');
    expect(none.querySelector('pre')!.getAttribute('data-qn-graph-failed')).toBe('1');
    const zero = graph('size 0x10\nnode a x=1 y=1');
    hydrateGraphBlocks(zero);
    expect(zero.querySelector('pre')!.getAttribute('data-qn-graph-failed')).toBe('1');
    expect([...zero.querySelectorAll('.qn-graph-error')].map((e) => e.textContent)).toEqual([
      'graph: size must be above 0: "size 0x10"',
    ]);
    expect(zero.querySelector('.qn-graph')).toBeNull();
  });
});
