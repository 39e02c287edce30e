import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseCanvas, writeEdgeLine } from '../model/lineFormat';
import type { EdgeEditing } from './edgeEditing';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';

// The palette colours edges through the controller; the tests reach it the same way.
const created = vi.hoisted(() => [] as EdgeEditing[]);
vi.mock('./edgeEditing', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./edgeEditing')>();
  return {
    ...actual,
    attachEdgeEditing: (...args: Parameters<typeof actual.attachEdgeEditing>) => {
      const editing = actual.attachEdgeEditing(...args);
      created.push(editing);
      return editing;
    },
  };
});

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
const q = <T extends Element = Element>(selector: string) => host.querySelector<T>(selector);
const visible = () => q<SVGPathElement>('.qn-canvas-edge:not(.qn-canvas-edge-hit)')!;
const pointer = (target: Element, type: string, x = 0, y = 0, extra: PointerEventInit = {}) =>
  target.dispatchEvent(
    new PointerEvent(type, {
      bubbles: true,
      cancelable: true,
      button: 0,
      pointerId: 1,
      clientX: x,
      clientY: y,
      ...extra,
    }),
  );
const selectTheEdge = () => {
  pointer(q('.qn-canvas-edge-hit')!, 'pointerdown');
  pointer(host.querySelector('svg')!, 'pointerup');
};
const button = (title: string) => q<HTMLButtonElement>(`.qn-canvas-edge-toolbar [title="${title}"]`)!;
const lineOf = (model: ReturnType<typeof parseCanvas>) => writeEdgeLine(model.edges[0]);

const TWO = 'node a at 0,0 "A"\nnode b at 400,0 "B"\n';

describe('selecting an edge', () => {
  it('marks it, shows its toolbar and edit handles, and clears them when a node is selected', () => {
    mount(`${TWO}edge a -> b via 200,100`);
    selectTheEdge();
    expect(visible().classList.contains('qn-canvas-edge-selected')).toBe(true);
    expect(q<HTMLElement>('.qn-canvas-edge-toolbar')!.hidden).toBe(false);
    expect([...host.querySelectorAll('.qn-canvas-endpoint')].map((c) => c.getAttribute('data-end'))).toEqual([
      'from',
      'to',
    ]);
    expect(host.querySelectorAll('.qn-canvas-waypoint[data-set="1"]')).toHaveLength(1);
    expect(host.querySelectorAll('.qn-canvas-waypoint-add')).toHaveLength(2);
    pointer(q('.qn-canvas-node[data-node-id="a"]')!, 'pointerdown');
    expect(host.querySelector('.qn-canvas-edge-selected, .qn-canvas-endpoint, .qn-canvas-waypoint')).toBeNull();
    expect(q<HTMLElement>('.qn-canvas-edge-toolbar')!.hidden).toBe(true);
  });

  it('shows hover dots at the ends of an edge that is not selected, and none for the selected one', () => {
    mount(`${TWO}edge a -> b`);
    const hit = q('.qn-canvas-edge-hit')!;
    hit.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    expect([...host.querySelectorAll('.qn-canvas-edge-hoverdot')].map((c) => c.getAttribute('cx'))).toEqual([
      '250',
      '400',
    ]);
    hit.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: host.querySelector('svg') }));
    expect(host.querySelector('.qn-canvas-edge-hoverdot')).toBeNull();
    selectTheEdge();
    hit.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    expect(host.querySelector('.qn-canvas-edge-hoverdot')).toBeNull();
  });

  it('hides the relation picker on a press outside it and the toolbars, but not on a right press', () => {
    mount(`${TWO}edge a -> b`);
    selectTheEdge();
    button('Relation type').click();
    const picker = q<HTMLElement>('.qn-canvas-rel-picker')!;
    pointer(q('.qn-canvas-grid')!, 'pointerdown', 900, 900, { button: 2 });
    expect(picker.hidden).toBe(false);
    pointer(picker.querySelector('.qn-canvas-rel-opt')!, 'pointerdown');
    expect(picker.hidden).toBe(false);
    pointer(q('.qn-canvas-grid')!, 'pointerdown', 900, 900);
    expect(picker.hidden).toBe(true);
  });

  it('deletes the selected edge with Delete and leaves the nodes', () => {
    const { model, svg } = mount(`${TWO}edge a -> b "x"`);
    selectTheEdge();
    svg.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true }));
    expect(model.edges).toEqual([]);
    expect(model.nodes).toHaveLength(2);
    expect(host.querySelector('[data-ekey]')).toBeNull();
  });
});

describe('the edge toolbar', () => {
  it('sets relations through the picker, with their arrows, and marks the current one', () => {
    const { model } = mount(`${TWO}edge a -> b`);
    selectTheEdge();
    const pick = (rel: string) => {
      button('Relation type').click();
      q<HTMLButtonElement>(`.qn-canvas-rel-opt[data-rel="${rel}"]`)!.click();
    };
    pick('opposes');
    expect(lineOf(model)).toBe('edge a -- b rel opposes');
    expect(q('.qn-rel-badge-opposes')!.textContent).toBe('−');
    button('Relation type').click();
    expect(q('.qn-canvas-rel-opt-active')!.getAttribute('data-rel')).toBe('opposes');
    button('Relation type').click();
    expect(q<HTMLElement>('.qn-canvas-rel-picker')!.hidden).toBe(true);
    model.edges[0].arrow = 'both';
    pick('causes');
    expect(lineOf(model)).toBe('edge a -> b rel causes');
    model.edges[0].arrow = 'both';
    pick('');
    expect(lineOf(model)).toBe('edge a <-> b');
    // The redraws keep the edge selected.
    expect(visible().classList.contains('qn-canvas-edge-selected')).toBe(true);
  });

  it('cycles the route through straight and elbow back to curved, and the arrow in place', () => {
    const { model } = mount(`${TWO}edge a <-> b rel causes`);
    selectTheEdge();
    const routes = [1, 2, 3].map(() => {
      button('Route (curved / straight / elbow)').click();
      return model.edges[0].route;
    });
    expect(routes).toEqual(['straight', 'orthogonal', undefined]);
    button('Direction (→ / — / ↔)').click();
    expect(model.edges[0].arrow).toBe('to');
    expect(visible().getAttribute('marker-end')).toBe('url(#qn-canvas-arrow-causes)');
    expect(visible().hasAttribute('marker-start')).toBe(false);
    button('Direction (→ / — / ↔)').click();
    expect(visible().hasAttribute('marker-end')).toBe(false);
  });

  it('colours the edge without a redraw and clears the colour back to the theme', () => {
    const { model, onChange } = mount(`${TWO}edge a -> b`);
    vi.useFakeTimers();
    selectTheEdge();
    const path = visible();
    const key = path.getAttribute('data-ekey')!;
    const controller = created.at(-1)!;
    controller.setEdgeColor(key, '4');
    expect(visible()).toBe(path);
    expect(path.getAttribute('data-color')).toBe('4');
    expect(path.style.stroke).not.toBe('');
    controller.setEdgeColor(key, null);
    expect(path.style.stroke).toBe('');
    expect(model.edges[0].color).toBeNull();
    vi.advanceTimersByTime(400);
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe('edge labels', () => {
  it('stores null for a new label left empty, and keeps the typed text on Escape', () => {
    const { model } = mount(`${TWO}edge a -> b`);
    selectTheEdge();
    button('Edit label').click();
    const editor = q<HTMLElement>('.qn-canvas-edge-label.qn-canvas-editing')!;
    expect(editor.textContent).toBe('');
    editor.blur();
    expect(model.edges[0].label).toBeNull();
    expect(q('foreignObject[data-ekey]')).toBeNull();
    button('Edit label').click();
    const again = q<HTMLElement>('.qn-canvas-edge-label.qn-canvas-editing')!;
    again.textContent = '  leads to ';
    again.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(model.edges[0].label).toBe('leads to');
    expect(q('.qn-canvas-edge-label')!.textContent).toBe('leads to');
    expect(visible().classList.contains('qn-canvas-edge-selected')).toBe(true);
  });

  it('opens the label editor on two presses 300 ms and 5 px apart, not 500 ms apart', () => {
    mount(`${TWO}edge a -> b "x"`);
    const now = vi.spyOn(performance, 'now');
    const press = (at: number, x: number) => {
      now.mockReturnValue(at);
      pointer(q('.qn-canvas-edge-hit')!, 'pointerdown', x, 0);
      pointer(host.querySelector('svg')!, 'pointerup', x, 0);
    };
    press(1000, 100);
    press(1500, 100);
    expect(q('.qn-canvas-editing')).toBeNull();
    press(1800, 105);
    expect(q('.qn-canvas-edge-label.qn-canvas-editing')).not.toBeNull();
  });
});

describe('edge ends and waypoints', () => {
  it('moves the "to" end onto the node under the release, with an automatic side', () => {
    const { model, svg } = mount(`${TWO}node c at 0,300 "C"\nedge a:right -> b:left`);
    const shape = q('.qn-canvas-node[data-node-id="c"] .qn-canvas-node-rect')!;
    vi.spyOn(shape, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 300, 250, 60));
    selectTheEdge();
    pointer(q('.qn-canvas-endpoint[data-end="to"]')!, 'pointerdown', 400, 30);
    pointer(svg, 'pointermove', 100, 320);
    pointer(svg, 'pointerup', 100, 320);
    expect(model.edges[0]).toMatchObject({ from: 'a', fromSide: 'right', to: 'c', toSide: null });
    expect(visible().getAttribute('data-to')).toBe('c');
    expect(visible().classList.contains('qn-canvas-edge-selected')).toBe(true);
    // A drop outside every node changes nothing and puts the circle back.
    pointer(q('.qn-canvas-endpoint[data-end="from"]')!, 'pointerdown', 250, 30);
    pointer(svg, 'pointerup', 900, 900);
    expect(model.edges[0].from).toBe('a');
    expect(q('.qn-canvas-endpoint[data-end="from"]')!.getAttribute('cx')).toBe('250');
    // A cancelled drag over a node is a drop outside every node.
    pointer(q('.qn-canvas-endpoint[data-end="to"]')!, 'pointerdown', 125, 300);
    pointer(svg, 'pointermove', 600, 30);
    pointer(svg, 'pointercancel', 100, 320);
    expect(model.edges[0].to).toBe('c');
    expect(q('.qn-canvas-endpoint[data-end="to"]')!.getAttribute('cy')).toBe('300');
  });

  it('adds a waypoint by dragging an add circle and drops one released on the line between its neighbours', () => {
    vi.useFakeTimers();
    const { model, onChange, svg } = mount(`${TWO}edge a -> b`);
    selectTheEdge();
    const add = () => q('.qn-canvas-waypoint-add[data-seg-index="0"]')!;
    pointer(add(), 'pointerdown', 325, 30);
    pointer(svg, 'pointerup', 325, 30);
    expect(model.edges[0].waypoints).toBeUndefined();
    vi.advanceTimersByTime(400);
    expect(onChange).toHaveBeenCalledTimes(1);

    pointer(add(), 'pointerdown', 325, 30);
    pointer(svg, 'pointermove', 320.4, 150.6);
    expect(q('.qn-canvas-waypoint-dragging')!.getAttribute('cy')).toBe('150.6');
    pointer(svg, 'pointerup', 320.4, 150.6);
    expect(model.edges[0].waypoints).toEqual([{ x: 320, y: 151 }]);
    expect(lineOf(model)).toBe('edge a -> b via 320,151');

    pointer(q('.qn-canvas-waypoint[data-set="1"]')!, 'pointerdown', 320, 151);
    pointer(svg, 'pointermove', 320, 39);
    pointer(svg, 'pointerup', 320, 39);
    expect(model.edges[0].waypoints).toBeUndefined();
  });

  it('removes a set waypoint on a right-click without opening a menu', () => {
    const { model } = mount(`${TWO}edge a -> b via 200,100 300,120`);
    selectTheEdge();
    const circle = q('.qn-canvas-waypoint[data-wp-index="0"]')!;
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
    circle.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(model.edges[0].waypoints).toEqual([{ x: 300, y: 120 }]);
    expect(host.querySelectorAll('.qn-canvas-waypoint[data-set="1"]')).toHaveLength(1);
  });
});
