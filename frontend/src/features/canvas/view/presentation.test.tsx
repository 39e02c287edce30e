import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newNode } from '../model/canvasModel';
import { parseCanvas } from '../model/lineFormat';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';
import { presentationOrder, presentationTarget } from './presentation';
import { canvasTestHost } from './testHost';

let host: HTMLElement;
let view: CanvasViewHandle | null = null;
beforeEach(() => {
  host = canvasTestHost();
});
afterEach(() => {
  view?.destroy();
  view = null;
  host.remove();
});

const present = () =>
  (host.querySelector('button[title="Present (step through frames, else nodes)"]') as HTMLButtonElement).click();
const hudButton = (title: string) =>
  host.querySelector(`.qn-canvas-present-hud button[title="${title}"]`) as HTMLElement;
const count = () => host.querySelector('.qn-canvas-present-count')!.textContent;
const windowKey = (key: string) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event;
};
const focused = () => [...host.querySelectorAll('.qn-canvas-present-focus')].map((g) => g.getAttribute('data-node-id'));

describe('presentation order and framing', () => {
  it('presents the frames only, in model order, when there are any', () => {
    const nodes = [
      newNode('a', 'A'),
      newNode('f2', 'Second', { type: 'group' }),
      ...Array.from({ length: 20 }, (_, i) => newNode(`x${i}`, `${i}`)),
      newNode('f1', 'First', { type: 'group' }),
    ];
    expect(presentationOrder(nodes)).toEqual(['f2', 'f1']);
  });

  it('presents every node but pen strokes on a canvas without frames', () => {
    const nodes = [newNode('a', 'A'), newNode('p', 'M 0 0', { type: 'draw' }), newNode('b', 'B')];
    expect(presentationOrder(nodes)).toEqual(['a', 'b']);
    expect(presentationOrder([newNode('p', 'M 0 0', { type: 'draw' })])).toEqual([]);
  });

  it.each([
    ['a very small node at zoom 2', 10, 10, 2],
    ['a very large node at zoom 0.4', 5000, 5000, 0.4],
    ['a 400 x 300 node to fill 55%', 400, 300, 1.1],
  ])('shows %s', (_what, width, height, zoom) => {
    const target = presentationTarget(newNode('n', '', { x: 100, y: 50, width, height }), 800, 600);
    expect(target.zoom).toBeCloseTo(zoom);
    expect(target.x).toBeCloseTo(400 - (100 + width / 2) * zoom);
    expect(target.y).toBeCloseTo(300 - (50 + height / 2) * zoom);
  });
});

describe('presentation mode', () => {
  const canvas = [
    'node f1 at 0,0 size 400x300 type group "One"',
    'node m at 50,50 "Inside"',
    'node f2 at 1000,0 size 400x300 type group "Two"',
    'node out at 2000,2000 "Outside"',
  ].join('\n');

  it('steps with the keys, wraps, spotlights the frame and its members and exits with Escape', async () => {
    view = mountCanvasView(host, parseCanvas(canvas), { editable: true });
    present();
    expect(host.classList.contains('qn-canvas-presenting')).toBe(true);
    expect(host.classList.contains('qn-canvas-spotlight')).toBe(true);
    expect(count()).toBe('1 / 2');
    expect(focused().sort()).toEqual(['f1', 'm']);
    // 400 x 300 in 800 x 600 at 55%: zoom 1.1, centred, once the 350 ms animation has run.
    const shown = () =>
      ((host.querySelector('.qn-canvas-scene')!.getAttribute('transform') ?? '').match(/[\d.-]+/g) ?? [])
        .map(Number)
        .map((n) => Math.round(n * 1000) / 1000);
    await vi.waitFor(() => expect(shown()).toEqual([180, 135, 1.1]));

    expect(windowKey(' ').defaultPrevented).toBe(true);
    expect(count()).toBe('2 / 2');
    expect(focused()).toEqual(['f2']);
    windowKey('PageDown');
    expect(count()).toBe('1 / 2');
    windowKey('ArrowLeft');
    expect(count()).toBe('2 / 2');
    expect(windowKey('a').defaultPrevented).toBe(false);

    windowKey('Escape');
    expect(host.classList.contains('qn-canvas-presenting')).toBe(false);
    expect(host.classList.contains('qn-canvas-spotlight')).toBe(false);
    expect(focused()).toEqual([]);
    expect((host.querySelector('.qn-canvas-present-hud') as HTMLElement).hidden).toBe(true);
    expect(windowKey(' ').defaultPrevented).toBe(false);
  });

  it('keeps the spotlight and laser settings when entered again, and the laser leaves a fading trail', async () => {
    vi.useFakeTimers();
    try {
      view = mountCanvasView(host, parseCanvas(canvas));
      present();
      hudButton('Spotlight (dim non-focused)').click();
      hudButton('Laser pointer').click();
      expect(host.classList.contains('qn-canvas-spotlight')).toBe(false);
      const move = (x: number, y: number) =>
        host.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, bubbles: true }));
      move(10, 10);
      move(20, 10);
      move(40, 10);
      expect(host.querySelectorAll('.qn-canvas-laser-trail')).toHaveLength(2);
      expect((host.querySelector('.qn-canvas-laser') as HTMLElement).hidden).toBe(false);
      vi.advanceTimersByTime(700);
      expect(host.querySelectorAll('.qn-canvas-laser-trail')).toHaveLength(0);
      hudButton('Exit (Esc)').click();
      present();
      expect(host.classList.contains('qn-canvas-spotlight')).toBe(false);
      expect(hudButton('Laser pointer').classList.contains('qn-canvas-present-btn-active')).toBe(true);
      expect(hudButton('Spotlight (dim non-focused)').classList.contains('qn-canvas-present-btn-active')).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it('does nothing on a canvas with nothing to present', () => {
    view = mountCanvasView(host, parseCanvas('node p at 0,0 type draw "M 0 0 L 5 5"'), { editable: true });
    present();
    expect(host.classList.contains('qn-canvas-presenting')).toBe(false);
  });
});
