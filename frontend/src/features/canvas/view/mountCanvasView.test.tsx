import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newNode, type CanvasModel } from '../model/canvasModel';
import { parseCanvas } from '../model/lineFormat';
import { canvasBounds } from './geometry';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';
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

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
const sceneTransform = () => host.querySelector('.qn-canvas-scene')!.getAttribute('transform');
const gridOf = (count: number, step = 300): CanvasModel => ({
  viewport: null,
  nodes: Array.from({ length: count }, (_, i) =>
    newNode(`n${i}`, `${i}`, { x: (i % 40) * step, y: Math.floor(i / 40) * step }),
  ),
  edges: [],
});

describe('the canvas view', () => {
  it('draws edges below nodes and labels above them', () => {
    view = mountCanvasView(host, parseCanvas('node a at 0,0 "A"\nnode b at 400,0 "B"\nedge a -> b rel supports'), {
      editable: true,
    });
    const scene = host.querySelector('.qn-canvas-scene')!;
    const kinds = [...scene.children].map((el) => el.getAttribute('class')?.split(' ')[0] ?? el.tagName);
    expect(kinds.slice(0, 5)).toEqual([
      'qn-canvas-grid',
      'qn-canvas-edge',
      'qn-canvas-edge',
      'qn-canvas-node',
      'qn-canvas-node',
    ]);
    expect(scene.querySelector('.qn-rel-badge-supports')?.textContent).toBe('+');
    expect(scene.querySelector('.qn-canvas-edge:not(.qn-canvas-edge-hit)')?.getAttribute('marker-end')).toBe(
      'url(#qn-canvas-arrow-supports)',
    );
    expect(host.classList.contains('qn-canvas-editable')).toBe(true);
  });

  it('fits a single node at 100%, centred, and an empty canvas with the origin in the middle', () => {
    view = mountCanvasView(host, parseCanvas('node a at 0,0 "A"'));
    view.fit();
    expect(sceneTransform()).toBe('translate(275,270) scale(1)');
    view.destroy();
    view = mountCanvasView(host, parseCanvas(''));
    view.fit();
    expect(sceneTransform()).toBe('translate(399.5,299.5) scale(1)');
  });

  it.each([
    ['at 100%', 2, 1, 1],
    ['at about 60%', 4, 1, 0.63],
    ['at about 40%', 6, 2, 0.41],
    ['at about 8%', 30, 8, 0.08],
  ])('fits a wide canvas %s with a 40 px screen margin on every side', (_, columns, rows, expectedZoom) => {
    const model = gridOf(columns * rows, 300);
    model.nodes.forEach((node, i) => {
      node.x = (i % columns) * 300;
      node.y = Math.floor(i / columns) * 300;
    });
    view = mountCanvasView(host, model);
    view.fit();
    const [, x, y, zoom] = /^translate\(([-\d.e]+),([-\d.e]+)\) scale\(([\d.e]+)\)$/
      .exec(sceneTransform() ?? '')!
      .map(Number);
    const b = canvasBounds(model);
    const margins = [x + b.x * zoom, y + b.y * zoom, 800 - (x + (b.x + b.w) * zoom), 600 - (y + (b.y + b.h) * zoom)];
    for (const margin of margins) expect(margin).toBeGreaterThanOrEqual(40 - 1e-9);
    // Zoomed out, the tighter axis uses all the room it has.
    if (zoom < 1) expect(Math.min(...margins)).toBeCloseTo(40);
    expect(zoom).toBeCloseTo(expectedZoom, 2);
  });

  it('opens at a saved viewport and writes the viewport only after the user moved the view', () => {
    const saved = parseCanvas('viewport 100,50 zoom 2\nnode a "A"');
    view = mountCanvasView(host, saved);
    expect(sceneTransform()).toBe('translate(-200,-100) scale(2)');
    view.destroy();
    const fresh = parseCanvas('node a at 0,0 "A"');
    view = mountCanvasView(host, fresh, { editable: true });
    view.fit();
    expect(fresh.viewport).toBeNull();
    host
      .querySelector('svg')!
      .dispatchEvent(new WheelEvent('wheel', { deltaY: -1, clientX: 0, clientY: 0, cancelable: true }));
    expect(fresh.viewport?.zoom).toBeCloseTo(1.1);
  });

  it('keeps zoom within 0.1 to 4 under the zoom buttons', () => {
    view = mountCanvasView(host, parseCanvas('node a at 0,0 "A"'));
    const zoomIn = host.querySelector<HTMLButtonElement>('[title="Zoom in"]')!;
    for (let i = 0; i < 30; i++) zoomIn.click();
    expect(sceneTransform()).toMatch(/scale\(4\)$/);
  });

  it('culls nodes far outside the view only from 400 nodes on', async () => {
    view = mountCanvasView(host, gridOf(399));
    view.fit();
    await frame();
    expect(host.querySelectorAll('.qn-canvas-node[style*="none"]').length).toBe(0);
    view.destroy();
    const big = gridOf(400);
    big.viewport = { x: 0, y: 0, zoom: 1 };
    view = mountCanvasView(host, big);
    await frame();
    const hidden = host.querySelectorAll('.qn-canvas-node[style*="none"]').length;
    expect(hidden).toBeGreaterThan(300);
    expect(host.querySelector('.qn-canvas-node[data-node-id="n0"]')!.getAttribute('style') ?? '').not.toContain('none');
  });

  it('reports a burst of changes once, 400 ms after the last, and none after destroy', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    const model = parseCanvas('node a at 0,0 "A"\nnode b at 400,0 "B"');
    view = mountCanvasView(host, model, { editable: true, onChange });
    const svg = host.querySelector('svg')!;
    const nudge = () => svg.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    const a = host.querySelector('.qn-canvas-node[data-node-id="a"]')!;
    a.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1 }));
    for (let i = 0; i < 5; i++) {
      nudge();
      vi.advanceTimersByTime(100);
    }
    expect(onChange).not.toHaveBeenCalled();
    vi.advanceTimersByTime(300);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(model);
    expect(model.nodes[0].x).toBe(5);
    nudge();
    view.destroy();
    view = null;
    vi.advanceTimersByTime(1000);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('keeps locked nodes on delete and clears the selection', () => {
    const model = parseCanvas('node a at 0,0 lock "A"\nnode b at 400,0 "B"\nnode c at 800,0 "C"\nedge b -> c');
    view = mountCanvasView(host, model, { editable: true });
    const svg = host.querySelector('svg')!;
    const press = (id: string, shiftKey = false) =>
      host
        .querySelector(`.qn-canvas-node[data-node-id="${id}"]`)!
        .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 2, shiftKey }));
    press('a');
    svg.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
    expect(model.nodes.map((n) => n.id)).toEqual(['a', 'b', 'c']);
    press('a');
    press('b', true);
    svg.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
    expect(model.nodes.map((n) => n.id)).toEqual(['a', 'c']);
    expect(model.edges).toEqual([]);
    expect(host.querySelectorAll('.qn-canvas-edge').length).toBe(0);
    expect(host.querySelectorAll('.qn-canvas-selected').length).toBe(0);
  });

  it('places unplaced nodes before drawing and shows the empty hint only for an empty canvas', () => {
    const model = parseCanvas('node a "A"\nnode b "B"\nedge a -> b');
    view = mountCanvasView(host, model, { editable: true });
    expect(model.nodes.map((n) => [n.x, n.y])).toEqual([
      [0, 0],
      [340, 0],
    ]);
    expect(host.querySelector<HTMLElement>('.qn-canvas-empty')!.hidden).toBe(true);
    view.destroy();
    view = mountCanvasView(host, parseCanvas(''), { editable: true });
    expect(host.querySelector<HTMLElement>('.qn-canvas-empty')!.hidden).toBe(false);
  });

  it('cycles the snap button 8, 16, 24, off and back to 8', () => {
    view = mountCanvasView(host, parseCanvas('node a "A"'), { editable: true });
    const snap = host.querySelector<HTMLButtonElement>('.qn-canvas-controls [title^="Snap to grid"]')!;
    const titles = [snap.title];
    for (let i = 0; i < 4; i++) {
      snap.click();
      titles.push(snap.title);
    }
    expect(titles).toEqual([
      'Snap to grid: 8px (click to change)',
      'Snap to grid: 16px (click to change)',
      'Snap to grid: 24px (click to change)',
      'Snap to grid: off (click to enable)',
      'Snap to grid: 8px (click to change)',
    ]);
  });
});

describe('node colours', () => {
  it('fills stickies, tints coloured shapes and keeps a given opacity', () => {
    view = mountCanvasView(
      host,
      parseCanvas(
        'node s type sticky "S"\nnode g at 0,300 type group color 4 "G"\nnode t at 0,600 color #112233 opacity 0.5 "T"',
      ),
    );
    const shape = (id: string) => host.querySelector<SVGElement>(`[data-node-id="${id}"] .qn-canvas-node-rect`)!.style;
    expect([shape('s').fill, shape('s').stroke]).toEqual(['#ffe066', 'none']);
    expect([shape('g').fill, shape('g').stroke]).toEqual(['#3fae5a12', '#3fae5a']);
    expect([shape('t').fill, shape('t').fillOpacity]).toEqual(['#112233', '0.5']);
  });
});

describe('handles of large canvases', () => {
  it('draws handles with each node below 400 nodes, and on first hover or selection from 400 on', () => {
    view = mountCanvasView(host, gridOf(399), { editable: true });
    expect(host.querySelectorAll('.qn-canvas-node[data-node-id="n5"] .qn-canvas-handle').length).toBe(4);
    view.destroy();
    view = mountCanvasView(host, gridOf(400), { editable: true });
    const group = host.querySelector('.qn-canvas-node[data-node-id="n5"]')!;
    expect(group.querySelectorAll('.qn-canvas-handle, .qn-canvas-resize-handle').length).toBe(0);
    group.querySelector('.qn-canvas-label')!.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    expect(group.querySelectorAll('.qn-canvas-handle').length).toBe(4);
    expect(group.querySelectorAll('.qn-canvas-resize-handle').length).toBe(4);
    const other = host.querySelector('.qn-canvas-node[data-node-id="n6"]')!;
    other.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 3 }));
    expect(other.querySelectorAll('.qn-canvas-handle').length).toBe(4);
  });

  it('formats the labels of a large canvas once seen up close, and all of them for an export', async () => {
    const labelOf = (id: string) => host.querySelector(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-label`)!;
    view = mountCanvasView(host, gridOf(399));
    expect(labelOf('n5').textContent).toBe('5');
    view.destroy();
    view = mountCanvasView(host, gridOf(400), { editable: true });
    await frame();
    // Fitted, the canvas is seen from far away, where labels are not drawn.
    expect(host.querySelector('.qn-canvas-svg')!.classList.contains('qn-canvas-far')).toBe(true);
    expect(labelOf('n5').textContent).toBe('');
    host.querySelector<HTMLButtonElement>('[title="Reset to 100%"]')!.click();
    await frame();
    // 100% about the middle of the canvas: the middle node is near, the last corner far off.
    expect(labelOf('n180').textContent).toBe('180');
    expect(labelOf('n399').textContent).toBe('');
    const exported = view.exportSVG();
    expect(labelOf('n399').textContent).toBe('399');
    expect(exported).toContain('>399<');
  });
});
