import '../../../test/pipelineSetup';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dragValues, hydrateInteractBlocks, substitutePlaceholders } from './interactRuntime';
import { SCENE_REST_AFTER_MS } from './tickGate';

function body(...fences: string[]): HTMLElement {
  const root = document.createElement('div');
  for (const text of fences) {
    const pre = document.createElement('pre');
    const code = document.createElement('code');
    code.className = 'language-interact';
    code.textContent = text;
    pre.append(code);
    root.append(pre);
  }
  document.body.append(root);
  return root;
}

function slide(block: Element, value: string): void {
  const input = block.querySelector<HTMLInputElement>('input[type="range"]')!;
  input.value = value;
  input.dispatchEvent(new Event('input'));
}

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

const scene = (ns = '') =>
  `${ns}slider r range=10..80 default=40\ncomputed d = r * 2\ntemplate svg: <svg xmlns="http://www.w3.org/2000/svg"><circle id="c" cx="{d}" r="{r}"/></svg>`;

describe('interact blocks', () => {
  it('draws the template and moves the circle with the slider', () => {
    const root = body(scene());
    hydrateInteractBlocks(root);
    const block = root.querySelector('.qn-interact')!;
    expect(block.getAttribute('data-qn-interact-rendered')).toBe('1');
    const circle = block.querySelector('circle')!;
    expect(circle.getAttribute('cx')).toBe('80');
    slide(block, '50');
    expect(block.querySelector('circle')).toBe(circle);
    expect(circle.getAttribute('cx')).toBe('100');
    expect(block.querySelector('.qn-slider-value')!.textContent).toBe('50');
  });

  it('shares state between blocks of one namespace, not between others', () => {
    const root = body(scene('namespace pendulum\n'), scene('namespace pendulum\n'), scene());
    hydrateInteractBlocks(root);
    const [a, b, c] = [...root.querySelectorAll('.qn-interact')];
    slide(a, '20');
    expect(b.querySelector('circle')!.getAttribute('r')).toBe('20');
    expect(b.querySelector<HTMLInputElement>('input')!.value).toBe('40');
    expect(c.querySelector('circle')!.getAttribute('r')).toBe('40');
  });

  it('marks an unreadable fence and leaves it in place; a second pass changes nothing', () => {
    const root = body('slider r');
    hydrateInteractBlocks(root);
    const code = root.querySelector('code')!;
    expect(code.getAttribute('data-qn-interact-rendered')).toBe('error');
    const before = root.innerHTML;
    hydrateInteractBlocks(root);
    expect(root.innerHTML).toBe(before);
  });

  it('shows a computed parse error as the value', () => {
    const root = body('computed a = 1 +\ntemplate text: value {a}');
    hydrateInteractBlocks(root);
    expect(root.querySelector('code.language-text.hljs')!.textContent).toBe(
      'value [Expr error: Unexpected end of expression]',
    );
  });

  it('highlights text output in a known language', () => {
    const root = body('input name default=Ada\ntemplate js: const who = "{name}";');
    hydrateInteractBlocks(root);
    const code = root.querySelector('code.language-js')!;
    expect(code.textContent).toBe('const who = "Ada";');
    expect(code.querySelector('.hljs-string')).not.toBeNull();
  });

  it('stores a picked qnid and moves the slider of the same name', () => {
    const root = body(
      'slider sel range=0..3 step=1\npick sel\ntemplate svg: <svg xmlns="http://www.w3.org/2000/svg"><rect qnid="2" width="5" height="5"/><text id="t">{sel}</text></svg>',
    );
    hydrateInteractBlocks(root);
    const output = root.querySelector('.qn-interact-output-svg')!;
    expect(output.classList.contains('qn-interact-has-pick')).toBe(true);
    output.querySelector('rect')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(output.querySelector('#t')!.textContent).toBe('2');
    expect(root.querySelector<HTMLInputElement>('input[type="range"]')!.value).toBe('2');
  });

  it('starts an undeclared pick variable at 0', () => {
    const root = body('pick p\ntemplate svg: <svg xmlns="http://www.w3.org/2000/svg"><text id="t">{p}</text></svg>');
    hydrateInteractBlocks(root);
    expect(root.querySelector('#t')!.textContent).toBe('0');
  });

  it('shows the reading error of a vega output that is not JSON', async () => {
    const root = body('slider a default=1\ntemplate vega-lite: {"mark": {a}');
    hydrateInteractBlocks(root);
    await vi.waitFor(() =>
      expect(root.querySelector('.qn-interact-vega-error')?.textContent).toMatch(
        /^Vega render error: .+\n\nSubstituted spec:\n\{"mark": 1$/,
      ),
    );
  });
});

describe('timers in scenes', () => {
  it('plays, streams without transitions while fast, and stops once detached', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    const root = body(
      'timer t range=0..1 step=0.25 speed=30 loop=false\ntemplate svg: <svg xmlns="http://www.w3.org/2000/svg"><rect id="r" width="{t * 100}"/></svg>',
    );
    hydrateInteractBlocks(root);
    const output = root.querySelector('.qn-interact-output-svg')!;
    const play = root.querySelector<HTMLButtonElement>('.qn-timer-play')!;
    play.click();
    expect(play.textContent).toBe('⏸ Pause');
    vi.advanceTimersByTime(60);
    expect(output.querySelector('rect')!.getAttribute('width')).toBe('50');
    expect(output.hasAttribute('data-qn-live')).toBe(true);
    vi.advanceTimersByTime(90);
    expect(output.querySelector('rect')!.getAttribute('width')).toBe('100');
    expect(play.textContent).toBe('▶ Play');
    vi.advanceTimersByTime(300);
    expect(output.hasAttribute('data-qn-live')).toBe(false);
    root.querySelector<HTMLButtonElement>('.qn-timer-reset')!.click();
    play.click();
    root.remove();
    vi.advanceTimersByTime(30);
    expect(play.textContent).toBe('▶ Play');
  });
});

describe('a playing timer while no one can see it', () => {
  const fence = (options: string) =>
    `timer t range=0..100000 step=1 speed=20 ${options}\ntemplate svg: <svg xmlns="http://www.w3.org/2000/svg"><rect id="r" width="{t}"/></svg>`;
  const width = (root: Element) => Number(root.querySelector('rect')!.getAttribute('width'));
  const playing = (options: string) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    const root = body(fence(options));
    hydrateInteractBlocks(root);
    const play = root.querySelector<HTMLButtonElement>('.qn-timer-play')!;
    if (!options.includes('autoplay')) play.click();
    vi.advanceTimersByTime(100);
    return { root, play };
  };

  it('holds its ticks while the window is hidden or unfocused, and plays on after', () => {
    const hidden = vi.spyOn(document, 'visibilityState', 'get');
    const focused = vi.spyOn(document, 'hasFocus');
    const { root, play } = playing('loop=false');
    const moved = width(root);
    expect(moved).toBeGreaterThan(0);
    for (const [leave, back] of [
      [
        () => (focused.mockReturnValue(false), window.dispatchEvent(new Event('blur'))),
        () => (focused.mockReturnValue(true), window.dispatchEvent(new Event('focus'))),
      ],
      [
        () => (hidden.mockReturnValue('hidden'), document.dispatchEvent(new Event('visibilitychange'))),
        () => (hidden.mockReturnValue('visible'), document.dispatchEvent(new Event('visibilitychange'))),
      ],
    ]) {
      leave();
      const held = width(root);
      vi.advanceTimersByTime(1000);
      expect(width(root)).toBe(held);
      expect(vi.getTimerCount()).toBe(0);
      expect(play.textContent).toBe('⏸ Pause');
      back();
      vi.advanceTimersByTime(100);
      expect(width(root)).toBeGreaterThan(held);
    }
    hidden.mockRestore();
    focused.mockRestore();
  });

  it('holds under a modal dialog outside its block, and plays on when the dialog goes', async () => {
    const { root } = playing('loop=false');
    const dialog = document.createElement('div');
    dialog.setAttribute('aria-modal', 'true');
    document.body.append(dialog);
    vi.advanceTimersByTime(40);
    const held = width(root);
    vi.advanceTimersByTime(1000);
    expect(width(root)).toBe(held);
    dialog.remove();
    await Promise.resolve();
    vi.advanceTimersByTime(100);
    expect(width(root)).toBeGreaterThan(held);
  });

  it('rests when it plays on its own and no one has touched the window for a while', () => {
    const { root, play } = playing('loop=true autoplay=true');
    vi.advanceTimersByTime(SCENE_REST_AFTER_MS);
    const rested = width(root);
    vi.advanceTimersByTime(5000);
    expect(width(root)).toBe(rested);
    expect(vi.getTimerCount()).toBe(0);
    expect(play.textContent).toBe('⏸ Pause');
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(100);
    expect(width(root)).toBeGreaterThan(rested);
  });

  it('keeps playing at the window when the user started it', () => {
    const { root } = playing('loop=true');
    vi.advanceTimersByTime(SCENE_REST_AFTER_MS);
    const before = width(root);
    vi.advanceTimersByTime(100);
    expect(width(root)).not.toBe(before);
  });
});

describe('placeholders', () => {
  it.each([
    ['{r}', {}, '{r}'],
    ['{θ}', {}, 'NaN'],
    ['{a < b ? 1 : 2}', { a: 1, b: 2 }, '1'],
    ['{"field": "x"} {a * 2}', { a: 1.5 }, '{"field": "x"} 3'],
    ['{2/3}', {}, '0.666667'],
    ['{s}', { s: '<b>' }, '&lt;b&gt;'],
  ])('%s gives %s', (template, state, text) => {
    expect(substitutePlaceholders(template, state, true)).toBe(text);
  });
});

describe('drag values', () => {
  it('measures the angle from straight below the pivot and clamps it', () => {
    const drag = { target: 'b', binds: ['θ'], mode: 'angular' as const, pivot: 'h' };
    expect(dragValues(drag, 10, 0, { x: 0, y: 0 })).toEqual([1.5707963267948966]);
    expect(dragValues({ ...drag, max: 1.5 }, 10, 0, { x: 0, y: 0 })).toEqual([1.5]);
    expect(dragValues(drag, 10, 0, null)).toEqual([]);
    expect(dragValues({ target: 'b', binds: ['x', 'y'], mode: 'xy', min: 0, max: 5 }, -1, 9, null)).toEqual([0, 5]);
  });
});
