// The editing parts reaching each other: the context menu through the clipboard and edge
// editing, the colour palette onto the selected edge, and presenting without editing aids.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseCanvas } from '../model/lineFormat';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';
import { canvasTestHost } from './testHost';

const invokePlugin = vi.hoisted(() => vi.fn());
vi.mock('../../../core/channel/ipc', () => ({ invokePlugin }));

let host: HTMLElement;
let view: CanvasViewHandle | null = null;
beforeEach(() => {
  invokePlugin.mockReset();
  invokePlugin.mockRejectedValue(new Error('no shell'));
  host = canvasTestHost();
});
afterEach(() => {
  view?.destroy();
  view = null;
  host.remove();
});

const TWO_AND_EDGE = 'node a at 0,0 "Alpha"\nnode b at 400,0 "Beta"\nedge a -> b via 200,100 300,120';
const mount = (text = TWO_AND_EDGE) => {
  const onChange = vi.fn();
  view = mountCanvasView(host, parseCanvas(text), { editable: true, onChange });
  return view.model;
};
const q = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T & Element>(selector)!;
const svg = () => q<SVGSVGElement>('.qn-canvas-svg');
const edgePath = () => q<SVGPathElement>('.qn-canvas-edge:not(.qn-canvas-edge-hit)');
const pointer = (target: Element, type: string, extra: PointerEventInit = {}) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 1, ...extra }));
const rightClick = (target: Element, clientX = 30, clientY = 40) => {
  pointer(target, 'pointerdown', { button: 2 });
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX, clientY });
  target.dispatchEvent(event);
  return event;
};
const menuLabels = () =>
  q('.qn-canvas-ctxmenu').hidden
    ? null
    : [...host.querySelectorAll('.qn-canvas-ctx-label')].map((label) => label.textContent);
const choose = (label: string) => {
  const entry = [...host.querySelectorAll('.qn-canvas-ctx-item')].find(
    (b) => b.querySelector('.qn-canvas-ctx-label')?.textContent === label,
  );
  if (!entry) throw new Error(`no menu item "${label}"`);
  entry.dispatchEvent(new MouseEvent('click', { bubbles: true }));
};
const nodeShape = (id: string) => q(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`);
const selectEdgeByPress = () => {
  pointer(q('.qn-canvas-edge-hit'), 'pointerdown');
  pointer(svg(), 'pointerup');
};
const edgeButton = (title: string) => q<HTMLButtonElement>(`.qn-canvas-edge-toolbar [title="${title}"]`);
const palette = () => q<HTMLElement>('.qn-canvas-palette:not(.qn-canvas-shape-picker)');
const settle = () => new Promise((resolve) => setTimeout(resolve, 30));

describe('the menu reaches the clipboard', () => {
  it('copies the text, duplicates at +24,+24 and pastes the copy on the background', async () => {
    const model = mount('node n1 at 0,0 "One"\nnode n2 at 300,0 "Two"');
    rightClick(nodeShape('n1'));
    choose('Copy');
    await settle();
    expect(invokePlugin.mock.calls.find(([, command]) => command === 'write_text')?.[2]).toEqual({ text: 'One' });

    rightClick(nodeShape('n1'));
    choose('Duplicate');
    expect(model.nodes.map((n) => [n.id, n.x, n.y])).toEqual([
      ['n1', 0, 0],
      ['n2', 300, 0],
      ['n3', 24, 24],
    ]);
    expect(q('.qn-canvas-node.qn-canvas-selected').getAttribute('data-node-id')).toBe('n3');

    rightClick(svg());
    choose('Paste');
    await settle();
    expect(model.nodes.map((n) => n.id)).toEqual(['n1', 'n2', 'n3', 'n4']);
    expect(model.nodes[3]).toMatchObject({ text: 'One', x: 24, y: 24 });
  });
});

describe('the edge menu and waypoints', () => {
  it('selects the right-clicked edge and offers its five items', () => {
    mount();
    rightClick(edgePath());
    expect(edgePath().classList.contains('qn-canvas-edge-selected')).toBe(true);
    expect(menuLabels()).toEqual([
      'Relation…',
      'Edit label',
      'Toggle direction',
      'Cycle route (curved / straight / elbow)',
      'Delete edge',
    ]);
  });

  it.each([
    ['Toggle direction', (m: ReturnType<typeof mount>) => m.edges[0].arrow, 'none'],
    ['Cycle route (curved / straight / elbow)', (m: ReturnType<typeof mount>) => m.edges[0].route, 'straight'],
    ['Delete edge', (m: ReturnType<typeof mount>) => m.edges.length, 0],
  ])('runs "%s" on that edge', (label, read, expected) => {
    const model = mount();
    rightClick(edgePath());
    choose(label);
    expect(read(model)).toEqual(expected);
  });

  it('opens the relation picker where the menu was and starts the label editor', () => {
    mount();
    const base = host.getBoundingClientRect();
    rightClick(edgePath(), base.left + 70, base.top + 90);
    choose('Relation…');
    const picker = q('.qn-canvas-rel-picker');
    expect(picker.hidden).toBe(false);
    expect([picker.style.left, picker.style.top]).toEqual(['70px', '90px']);
    rightClick(edgePath());
    choose('Edit label');
    expect(q('.qn-canvas-edge-label').getAttribute('contenteditable')).toBe('true');
  });

  it('removes a right-clicked waypoint of the selected edge and opens no menu', () => {
    const model = mount();
    selectEdgeByPress();
    const event = rightClick(q('.qn-canvas-waypoint[data-wp-index="0"]'));
    expect(event.defaultPrevented).toBe(true);
    expect(model.edges[0].waypoints).toEqual([{ x: 300, y: 120 }]);
    expect(menuLabels()).toBeNull();
    // An add circle is no set waypoint: it changes nothing.
    rightClick(q('.qn-canvas-waypoint-add'));
    expect(model.edges[0].waypoints).toEqual([{ x: 300, y: 120 }]);
  });
});

describe('the palette colours the selected edge', () => {
  it('opens from the edge toolbar and colours the edge, not the nodes', () => {
    const model = mount();
    selectEdgeByPress();
    edgeButton('Colour').click();
    expect(palette().hidden).toBe(false);
    q('.qn-canvas-palette [title="Colour 3"]').click();
    expect(model.edges[0].color).toBe('3');
    expect(edgePath().getAttribute('data-color')).toBe('3');
    expect(edgePath().style.stroke).not.toBe('');
    expect(model.nodes.map((n) => n.color)).toEqual([null, null]);
    expect(palette().hidden).toBe(true);

    edgeButton('Colour').click();
    q('.qn-canvas-palette [title="Default (theme)"]').click();
    expect(model.edges[0].color).toBeNull();
    expect(edgePath().style.stroke).toBe('');
  });

  it('applies a typed hex colour to the edge', () => {
    const model = mount();
    selectEdgeByPress();
    edgeButton('Colour').click();
    q('.qn-canvas-swatch-custom').click();
    const hex = q<HTMLInputElement>('.qn-canvas-hex-text');
    hex.value = '#12ab34';
    hex.dispatchEvent(new Event('input'));
    expect(model.edges[0].color).toBe('#12ab34');
  });

  it('toggles with a second click, closes for "Relation type" and when an edge is selected', () => {
    mount();
    selectEdgeByPress();
    edgeButton('Colour').click();
    edgeButton('Colour').click();
    expect(palette().hidden).toBe(true);
    edgeButton('Colour').click();
    edgeButton('Relation type').click();
    expect(palette().hidden).toBe(true);
    expect(q('.qn-canvas-rel-picker').hidden).toBe(false);

    // Opened for a node, the palette goes when an edge is selected.
    pointer(nodeShape('a'), 'pointerdown');
    pointer(svg(), 'pointerup');
    q<HTMLButtonElement>('.qn-canvas-node-toolbar:not(.qn-canvas-edge-toolbar) [title="Colour"]').click();
    expect(palette().hidden).toBe(false);
    selectEdgeByPress();
    expect(palette().hidden).toBe(true);
  });

  it('colours the selected nodes again once no edge is selected', () => {
    const model = mount();
    selectEdgeByPress();
    pointer(nodeShape('a'), 'pointerdown');
    pointer(svg(), 'pointerup');
    q<HTMLButtonElement>('.qn-canvas-node-toolbar:not(.qn-canvas-edge-toolbar) [title="Colour"]').click();
    q('.qn-canvas-palette [title="Colour 5"]').click();
    expect(model.nodes[0].color).toBe('5');
    expect(model.edges[0].color ?? null).toBeNull();
  });
});

describe('presenting', () => {
  const present = () => q<HTMLButtonElement>('button[title="Present (step through frames, else nodes)"]').click();

  it('starts with no selection, toolbar, edge handles, menu or panel', () => {
    mount('node a at 0,0 "Alpha"\nprop a "owner: me"\nnode b at 400,0 "Beta"\nedge a -> b via 200,100');
    selectEdgeByPress();
    rightClick(svg());
    expect(menuLabels()).not.toBeNull();
    present();
    expect(host.classList.contains('qn-canvas-presenting')).toBe(true);
    expect(host.querySelectorAll('.qn-canvas-selected, .qn-canvas-edge-selected')).toHaveLength(0);
    expect(host.querySelectorAll('.qn-canvas-endpoint, .qn-canvas-waypoint')).toHaveLength(0);
    expect([...host.querySelectorAll<HTMLElement>('.qn-canvas-node-toolbar')].every((t) => t.hidden)).toBe(true);
    expect(menuLabels()).toBeNull();
    expect(q('.qn-canvas-props-panel').classList.contains('qn-props-open')).toBe(false);
  });

  it('hides the handles and every editing aid in the style sheet while presenting', () => {
    const css = readFileSync(resolve(__dirname, '../canvas.css'), 'utf8')
      .replace(/\/\*[\s\S]*?\*\//g, '')
      .replace(/\s+/g, ' ');
    const hidden = [...css.matchAll(/([^{}]+)\{[^}]*display: none !important;[^}]*\}/g)]
      .flatMap((rule) => rule[1].split(','))
      .map((selector) => selector.trim());
    for (const aid of [
      'handle',
      'resize-handle',
      'node-toolbar',
      'tools',
      'endpoint',
      'waypoint',
      'rel-picker',
      'palette',
      'custom-popup',
      'ctxmenu',
      'props-panel',
    ])
      expect(hidden).toContain(`.qn-canvas-presenting .qn-canvas-${aid}`);
  });
});
