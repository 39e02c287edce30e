import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasModel } from '../model/canvasModel';
import { parseCanvas } from '../model/lineFormat';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';

let host: HTMLElement;
let view: CanvasViewHandle | null = null;
beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
});
afterEach(() => {
  view?.destroy();
  view = null;
  host.remove();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const mount = (text: string) => {
  const model = parseCanvas(text);
  const onChange = vi.fn();
  view = mountCanvasView(host, model, { editable: true, onChange });
  return { model, onChange, svg: host.querySelector('svg')! };
};
const node = (model: CanvasModel, id: string) => model.nodes.find((n) => n.id === id)!;
const group = (id: string) => host.querySelector(`.qn-canvas-node[data-node-id="${id}"]`)!;
const pointer = (target: Element, type: string, x: number, y: number, pointerId = 1) =>
  target.dispatchEvent(
    new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId, clientX: x, clientY: y }),
  );
/** A press on a handle, moves to each point on the SVG, and the release at the last one. */
const drag = (handle: Element, svg: SVGSVGElement, from: [number, number], ...points: [number, number][]) => {
  pointer(handle, 'pointerdown', ...from);
  for (const p of points) pointer(svg, 'pointermove', ...p);
  pointer(svg, 'pointerup', ...(points.at(-1) ?? from));
};

describe('resize handles', () => {
  it('keeps the opposite corner in place and the size at least 80 x 40, with one change report', () => {
    vi.useFakeTimers();
    const { model, onChange, svg } = mount('node a at 0,0 "A"');
    drag(group('a').querySelector('[data-corner="nw"]')!, svg, [0, 0], [100, 50], [300, 100]);
    expect(node(model, 'a')).toMatchObject({ x: 170, y: 20, width: 80, height: 40 });
    expect(group('a').getAttribute('transform')).toBe('translate(170,20)');
    expect(group('a').querySelector('.qn-canvas-node-rect')!.getAttribute('width')).toBe('80');
    vi.advanceTimersByTime(400);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('re-routes the edges of a resized node and leaves a group frame’s contents where they are', () => {
    const { model, svg } = mount('node g at 0,0 size 400x300 type group "G"\nnode a at 50,50 "A"\nedge g -> a');
    const before = host.querySelector('.qn-canvas-edge')!.getAttribute('d');
    drag(group('g').querySelector('[data-corner="se"]')!, svg, [400, 300], [900, 700]);
    expect(node(model, 'g')).toMatchObject({ width: 900, height: 700 });
    expect(node(model, 'a')).toMatchObject({ x: 50, y: 50 });
    expect(host.querySelector('.qn-canvas-edge')!.getAttribute('d')).not.toBe(before);
  });

  it('gives the node back its box, as explicit values, when a second finger lands, and reports nothing', () => {
    vi.useFakeTimers();
    const { model, onChange, svg } = mount('node a at 10,10 "A"');
    pointer(group('a').querySelector('[data-corner="se"]')!, 'pointerdown', 260, 70);
    pointer(svg, 'pointermove', 600, 400);
    svg.dispatchEvent(new Event('kova-multitouch'));
    pointer(svg, 'pointerup', 600, 400);
    expect(node(model, 'a')).toMatchObject({ x: 10, y: 10, width: 250, height: 60 });
    vi.advanceTimersByTime(400);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('does nothing on a locked node', () => {
    const { model, svg } = mount('node a at 0,0 lock "A"');
    const handle = group('a').querySelector('[data-corner="se"]');
    if (handle) drag(handle, svg, [250, 60], [500, 300]);
    expect(node(model, 'a')).toMatchObject({ width: null, height: null });
  });
});

describe('connection handles', () => {
  const side = (id: string, name: string) => group(id).querySelector(`.qn-canvas-handle[data-side="${name}"]`)!;

  it('spawns a connected node of the same size, colour and shape on a click, and opens its label', () => {
    const { model, svg } = mount('node a at 0,0 size 200x100 color 3 type ellipse "A"');
    drag(side('a', 'right'), svg, [200, 50]);
    expect(node(model, 'n1')).toMatchObject({ x: 280, y: 0, width: 200, height: 100, color: '3', type: 'ellipse' });
    expect(model.edges).toEqual([
      expect.objectContaining({ from: 'a', fromSide: 'right', to: 'n1', toSide: 'left', arrow: 'to', label: null }),
    ]);
    expect(group('n1').classList.contains('qn-canvas-selected')).toBe(true);
    expect(group('n1').querySelector('.qn-canvas-label')!.classList.contains('qn-canvas-editing')).toBe(true);
  });

  it('fans out a second click, spawns text from a sticky and links to a node already in the slot', () => {
    const { model, svg } = mount('node a at 0,0 type sticky "A"\nnode b at 0,200 "B"\nnode c at 330,200 "C"');
    drag(side('a', 'right'), svg, [250, 30]);
    (document.activeElement as HTMLElement | null)?.blur();
    drag(side('a', 'right'), svg, [250, 30]);
    expect(node(model, 'n1')).toMatchObject({ x: 330, y: 0, type: 'text' });
    expect(node(model, 'n2')).toMatchObject({ x: 330, y: 84 });
    (document.activeElement as HTMLElement | null)?.blur();
    drag(side('b', 'right'), svg, [250, 230]);
    expect(model.nodes).toHaveLength(5);
    expect(model.edges.at(-1)).toMatchObject({ from: 'b', fromSide: 'right', to: 'c', toSide: 'left' });
    expect(group('c').classList.contains('qn-canvas-selected')).toBe(true);
  });

  it('draws an edge to the node under the release, and spawns a node centred on an empty drop', () => {
    const { model, svg } = mount('node a at 0,0 "A"\nnode b at 600,0 "B"');
    const under = vi.fn<(x: number, y: number) => Element | null>(() =>
      group('b').querySelector('.qn-canvas-node-rect'),
    );
    Object.defineProperty(document, 'elementFromPoint', { value: under, configurable: true });
    pointer(side('a', 'right'), 'pointerdown', 250, 30);
    pointer(svg, 'pointermove', 400, 40);
    expect(host.querySelector('.qn-canvas-edge-temp')!.getAttribute('d')).toBe('M250,30 L400,40');
    pointer(svg, 'pointerup', 650, 30);
    expect(host.querySelector('.qn-canvas-edge-temp')).toBeNull();
    expect(model.edges).toEqual([
      {
        from: 'a',
        fromSide: 'right',
        to: 'b',
        toSide: null,
        arrow: 'to',
        label: null,
        color: null,
        _key: expect.any(String),
      },
    ]);
    under.mockReturnValue(null);
    drag(side('a', 'bottom'), svg, [125, 60], [300, 400], [325, 530]);
    expect(node(model, 'n1')).toMatchObject({ x: 200, y: 500 });
    expect(model.edges.at(-1)).toMatchObject({ from: 'a', fromSide: 'bottom', to: 'n1', toSide: 'top' });
  });

  it('drops a connection drag without any change when a second finger lands', () => {
    vi.useFakeTimers();
    const { model, onChange, svg } = mount('node a at 0,0 "A"');
    pointer(side('a', 'right'), 'pointerdown', 250, 30);
    pointer(svg, 'pointermove', 500, 300);
    svg.dispatchEvent(new Event('kova-multitouch'));
    pointer(svg, 'pointerup', 500, 300);
    expect(host.querySelector('.qn-canvas-edge-temp')).toBeNull();
    expect(model.nodes).toHaveLength(1);
    expect(model.edges).toEqual([]);
    vi.advanceTimersByTime(400);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('shows a ghost of where a click would connect or spawn while the pointer is over a handle', () => {
    mount('node a at 0,0 type circle size 100x100 "A"');
    side('a', 'right').dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    const ghost = host.querySelector('.qn-canvas-scene > .qn-canvas-ghost')!;
    expect(ghost).toBe(host.querySelector('.qn-canvas-scene')!.firstElementChild);
    expect(ghost.querySelector('circle.qn-canvas-ghost-shape')!.getAttribute('cx')).toBe('230');
    side('a', 'right').dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: svg() }));
    expect(host.querySelector('.qn-canvas-ghost')).toBeNull();
  });

  it('places a Tab child below the earlier ones and an Enter sibling 30 below, linked from its parent', () => {
    const { model, svg } = mount(
      'node a at 0,0 "A"\nnode b at 400,0 "B"\nnode c at 400,200 "C"\nedge a -> b\nedge a -> c',
    );
    const key = (k: string) =>
      svg.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
    pointer(group('a'), 'pointerdown', 10, 10);
    pointer(svg, 'pointerup', 10, 10);
    key('Tab');
    expect(node(model, 'n1')).toMatchObject({ x: 330, y: 168 });
    expect(model.edges.at(-1)).toMatchObject({ from: 'a', fromSide: null, to: 'n1', toSide: null });
    (document.activeElement as HTMLElement | null)?.blur();
    view!.clearSelection();
    pointer(group('a'), 'pointerdown', 10, 10, 2);
    pointer(svg, 'pointerup', 10, 10, 2);
    key('Enter');
    expect(node(model, 'n2')).toMatchObject({ x: 0, y: 90 });
    expect(model.edges.at(-1)).toMatchObject({ from: 'a', to: 'n2' });
  });
});

const svg = () => host.querySelector('svg')!;
