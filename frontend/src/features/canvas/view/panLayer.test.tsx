import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newNode, type CanvasModel } from '../model/canvasModel';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';
import { PAN_SETTLE_MS, createPanLayer } from './panLayer';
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
  vi.useRealTimers();
});

const gridOf = (count: number): CanvasModel => ({
  viewport: { x: 0, y: 0, zoom: 1 },
  nodes: Array.from({ length: count }, (_, i) =>
    newNode(`n${i}`, `${i}`, { x: (i % 40) * 300, y: Math.floor(i / 40) * 300 }),
  ),
  edges: [],
});
const pointer = (type: string, x: number, y: number) =>
  new PointerEvent(type, { clientX: x, clientY: y, button: 0, buttons: 1, pointerId: 7, bubbles: true });

describe('the pan layer', () => {
  it.each([
    ['a small move', { x: 30, y: -20, zoom: 1 }, 'translate(30px, -20px)'],
    ['up to a third of the view', { x: 100, y: 200, zoom: 1 }, 'translate(100px, 200px)'],
    ['more than a third of the view', { x: 0, y: 201, zoom: 1 }, null],
    ['a new zoom', { x: 1, y: 1, zoom: 1.1 }, null],
  ])('slides the drawn scene for %s, or asks for a drawing', (_, transform, slid) => {
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const layer = createPanLayer(svg, () => {});
    layer.drawn({ x: 0, y: 0, zoom: 1 });
    expect(layer.slide(transform, { w: 300, h: 600 })).toBe(slid !== null);
    expect(svg.style.transform || null).toBe(slid);
    layer.drawn(transform);
    expect(svg.style.transform).toBe('');
    expect(svg.classList.contains('qn-canvas-slides')).toBe(slid !== null);
    layer.dispose();
  });

  it('draws a slide once the pan rests or ends, and not after it was drawn', () => {
    vi.useFakeTimers();
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const draw = vi.fn();
    const layer = createPanLayer(svg, draw);
    layer.slide({ x: 5, y: 5, zoom: 1 }, { w: 800, h: 600 });
    vi.advanceTimersByTime(PAN_SETTLE_MS - 1);
    layer.slide({ x: 10, y: 5, zoom: 1 }, { w: 800, h: 600 });
    vi.advanceTimersByTime(PAN_SETTLE_MS - 1);
    expect(draw).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(draw).toHaveBeenCalledTimes(1);
    layer.drawn({ x: 10, y: 5, zoom: 1 });
    layer.settle();
    expect(draw).toHaveBeenCalledTimes(1);
    layer.slide({ x: 20, y: 5, zoom: 1 }, { w: 800, h: 600 });
    layer.settle();
    expect(draw).toHaveBeenCalledTimes(2);
    layer.dispose();
  });
});

describe('panning a canvas', () => {
  it('slides a large canvas while the pointer moves and draws it where the pan ended', () => {
    const model = gridOf(400);
    view = mountCanvasView(host, model, { editable: true });
    const svg = host.querySelector<SVGSVGElement>('.qn-canvas-svg')!;
    const scene = host.querySelector('.qn-canvas-scene')!;
    expect(scene.getAttribute('transform')).toBe('translate(0,0) scale(1)');
    expect(svg.classList.contains('qn-canvas-slides')).toBe(true);
    svg.dispatchEvent(pointer('pointerdown', 700, 500));
    svg.dispatchEvent(pointer('pointermove', 660, 480));
    svg.dispatchEvent(pointer('pointermove', 640, 470));
    expect(scene.getAttribute('transform')).toBe('translate(0,0) scale(1)');
    expect(svg.style.transform).toBe('translate(-60px, -30px)');
    svg.dispatchEvent(pointer('pointerup', 640, 470));
    expect(svg.style.transform).toBe('');
    expect(scene.getAttribute('transform')).toBe('translate(-60,-30) scale(1)');
    expect(model.viewport).toEqual({ x: 60, y: 30, zoom: 1 });
  });

  it('draws a long pan as it goes and a small canvas on every move', () => {
    view = mountCanvasView(host, gridOf(400), { editable: true });
    const svg = host.querySelector<SVGSVGElement>('.qn-canvas-svg')!;
    const scene = host.querySelector('.qn-canvas-scene')!;
    svg.dispatchEvent(pointer('pointerdown', 700, 500));
    svg.dispatchEvent(pointer('pointermove', 400, 500));
    expect(scene.getAttribute('transform')).toBe('translate(-300,0) scale(1)');
    expect(svg.style.transform).toBe('');
    svg.dispatchEvent(pointer('pointerup', 400, 500));
    view.destroy();
    view = mountCanvasView(host, gridOf(399), { editable: true });
    const small = host.querySelector<SVGSVGElement>('.qn-canvas-svg')!;
    small.dispatchEvent(pointer('pointerdown', 700, 500));
    small.dispatchEvent(pointer('pointermove', 690, 495));
    expect(host.querySelector('.qn-canvas-scene')!.getAttribute('transform')).toBe('translate(-10,-5) scale(1)');
    expect(small.style.transform).toBe('');
    expect(small.classList.contains('qn-canvas-slides')).toBe(false);
  });

  it('fits a container that has its size before the scene is first laid out', () => {
    view = mountCanvasView(host, {
      viewport: null,
      nodes: [newNode('a', 'A', { x: 0, y: 0 })],
      edges: [],
    });
    expect(host.querySelector('.qn-canvas-scene')!.getAttribute('transform')).toBe('translate(275,270) scale(1)');
  });
});
