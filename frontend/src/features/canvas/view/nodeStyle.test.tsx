import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasEditing } from './editing';
import { serializeCanvas, parseCanvas } from '../model/lineFormat';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';
import { RECENT_COLORS_KEY, readRecentColors, withRememberedColor } from './nodeStyle';

// The editing record is internal to the view; keep hold of it to play the edge-editing part.
const attached = vi.hoisted(() => ({ editing: null as CanvasEditing | null }));
vi.mock('./editing', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./editing')>();
  return {
    ...actual,
    attachCanvasEditing: (...args: Parameters<typeof actual.attachCanvasEditing>) =>
      (attached.editing = actual.attachCanvasEditing(...args)),
  };
});

let host: HTMLElement;
let view: CanvasViewHandle | null = null;
beforeEach(() => {
  localStorage.clear();
  host = document.createElement('div');
  document.body.append(host);
});
afterEach(() => {
  view?.destroy();
  view = null;
  host.remove();
});

const CANVAS = [
  'node a at 0,0 "Alpha"',
  'node b at 400,0 type sticky "Beta"',
  'node c at 0,300 color #3fae5a opacity 0.4 "Gamma"',
].join('\n');

const mount = (text = CANVAS) => {
  view = mountCanvasView(host, parseCanvas(text), { editable: true });
  return view;
};
const q = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T & Element>(selector)!;
const press = (id: string, shiftKey = false) =>
  q(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`).dispatchEvent(
    new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, shiftKey }),
  );
const click = (element: Element) => element.dispatchEvent(new MouseEvent('click', { bubbles: true }));
const node = (id: string) => view!.model.nodes.find((n) => n.id === id)!;
const shape = (id: string) => q<SVGElement>(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`);
const toolbarButton = (title: string) =>
  [...host.querySelectorAll<HTMLButtonElement>('.qn-canvas-node-toolbar button')].find((b) => b.title === title)!;
const line = (id: string) =>
  serializeCanvas(view!.model)
    .split('\n')
    .find((l) => l.startsWith(`node ${id} `));
const input = (element: HTMLInputElement, value: string, type: 'input' | 'change' = 'input') => {
  element.value = value;
  element.dispatchEvent(new Event(type, { bubbles: true }));
};

describe('remembered custom colours', () => {
  it.each([
    [null, []],
    ['[]', []],
    ['["#ff0000","#00ff00","#0000ff"]', ['#ff0000', '#00ff00']],
    ['{"a":1}', []],
    ['not json', []],
    ['"#ff0000"', []],
    ['["#FF0000","url(x)"]', ['#ff0000']],
    ['[1,"#00ff00"]', ['#00ff00']],
  ])('reads %s as %j', (stored, list) => {
    expect(readRecentColors(stored)).toEqual(list);
  });

  it('keeps the newest first, lower case, without repeats, at most two', () => {
    let list = withRememberedColor([], '#FF0000');
    expect(list).toEqual(['#ff0000']);
    list = withRememberedColor(list, '#00ff00');
    list = withRememberedColor(list, '#FF0000');
    expect(list).toEqual(['#ff0000', '#00ff00']);
    expect(withRememberedColor(list, '#0000ff')).toEqual(['#0000ff', '#ff0000']);
  });

  it('leaves both recent swatches disabled and dashed when the stored value is not an array', () => {
    localStorage.setItem(RECENT_COLORS_KEY, '{"x":"#ff0000"}');
    mount();
    const slots = [...host.querySelectorAll<HTMLButtonElement>('.qn-canvas-swatch-recent')];
    expect(slots).toHaveLength(2);
    for (const slot of slots) {
      expect(slot.disabled).toBe(true);
      expect(slot.classList.contains('qn-canvas-swatch-empty')).toBe(true);
      expect(slot.title).toBe('Recent custom colour');
    }
  });
});

describe('the colour palette', () => {
  it('lists six colours, the default, the custom wheel and two recent slots in order', () => {
    mount();
    const titles = [...q('.qn-canvas-palette:not(.qn-canvas-shape-picker)').children].map(
      (b) => (b as HTMLElement).title,
    );
    expect(titles).toEqual([
      'Colour 1',
      'Colour 2',
      'Colour 3',
      'Colour 4',
      'Colour 5',
      'Colour 6',
      'Default (theme)',
      'Custom colour + opacity',
      'Recent custom colour',
      'Recent custom colour',
    ]);
    const toolbar = [...q('.qn-canvas-node-toolbar').children].map((b) => (b as HTMLElement).title);
    expect(toolbar.slice(0, 3)).toEqual(['Rename', 'Colour', 'Shape']);
  });

  it('colours every selected node, repaints it and closes on a pick; the default clears the colour', () => {
    mount();
    press('a');
    press('b', true);
    click(toolbarButton('Colour'));
    const palette = q('.qn-canvas-palette:not(.qn-canvas-shape-picker)');
    expect(palette.hidden).toBe(false);
    click(palette.querySelector('[title="Colour 5"]')!);
    expect(palette.hidden).toBe(true);
    expect(node('a').color).toBe('5');
    expect(node('b').color).toBe('5');
    expect(shape('a').style.stroke).toBe('#2f9dd9');
    expect(line('a')).toBe('node a at 0,0 color 5 "Alpha"');
    click(toolbarButton('Colour'));
    click(palette.querySelector('[title="Default (theme)"]')!);
    expect(node('a').color).toBeNull();
    expect(line('a')).toBe('node a at 0,0 "Alpha"');
  });

  it('changes nothing when no node is selected', () => {
    mount();
    const before = serializeCanvas(view!.model);
    click(q('.qn-canvas-palette [title="Colour 1"]'));
    expect(serializeCanvas(view!.model)).toBe(before);
  });

  it('closes palette and popup on a selection change', () => {
    mount();
    press('a');
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    expect(q('.qn-canvas-custom-popup').hidden).toBe(false);
    press('c');
    expect(q('.qn-canvas-palette').hidden).toBe(true);
    expect(q('.qn-canvas-custom-popup').hidden).toBe(true);
  });

  it('sends colours to the selected edge when edge editing reports one, and the slider changes nothing then', () => {
    mount();
    const picked: (string | null)[] = [];
    attached.editing!.nodeStyle.edgeColorTarget = () => (colour) => picked.push(colour);
    click(q('.qn-canvas-palette [title="Colour 2"]'));
    click(q('.qn-canvas-swatch-custom'));
    input(q<HTMLInputElement>('.qn-canvas-opacity-slider'), '80');
    expect(picked).toEqual(['2']);
    expect(view!.model.nodes.every((n) => n.color !== '2' && n.opacity !== 0.8)).toBe(true);
  });
});

describe('the custom-colour popup', () => {
  it('starts the slider at the single node opacity, else at 12', () => {
    mount();
    press('c');
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    expect(q<HTMLInputElement>('.qn-canvas-opacity-slider').value).toBe('40');
    expect(q<HTMLInputElement>('.qn-canvas-custom-color').value).toBe('#3fae5a');
    expect(q<HTMLInputElement>('.qn-canvas-hex-text').value).toBe('#3fae5a');
    click(q('.qn-canvas-swatch-custom'));
    expect(q('.qn-canvas-custom-popup').hidden).toBe(true);
    press('a');
    press('b', true);
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    expect(q<HTMLInputElement>('.qn-canvas-opacity-slider').value).toBe('12');
  });

  it('applies a hex typed without "#" at once but remembers only a full "#rrggbb" on change', () => {
    mount();
    press('a');
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    const hex = q<HTMLInputElement>('.qn-canvas-hex-text');
    input(hex, '3fae5a');
    expect(node('a').color).toBe('#3fae5a');
    input(hex, '3fae5a', 'change');
    expect(localStorage.getItem(RECENT_COLORS_KEY)).toBeNull();
    input(hex, '#3FAE5A');
    input(hex, '#3FAE5A', 'change');
    expect(JSON.parse(localStorage.getItem(RECENT_COLORS_KEY)!)).toEqual(['#3fae5a']);
    const slot = q<HTMLButtonElement>('.qn-canvas-swatch-recent');
    expect(slot.disabled).toBe(false);
    expect(slot.title).toBe('Recent #3fae5a');
    input(hex, '#12');
    expect(node('a').color).toBe('#3fae5a');
  });

  it('sets the opacity of the selected nodes from the slider', () => {
    mount();
    press('a');
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    input(q<HTMLInputElement>('.qn-canvas-opacity-slider'), '55');
    expect(node('a').opacity).toBe(0.55);
    expect(shape('a').style.fillOpacity).toBe('0.55');
    expect(line('a')).toBe('node a at 0,0 opacity 0.55 "Alpha"');
  });

  it('remembers the colour input on change, newest first', () => {
    mount();
    press('a');
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    const colour = q<HTMLInputElement>('.qn-canvas-custom-color');
    input(colour, '#00ff00');
    input(colour, '#00ff00', 'change');
    input(colour, '#ff0000');
    input(colour, '#ff0000', 'change');
    expect(node('a').color).toBe('#ff0000');
    expect(JSON.parse(localStorage.getItem(RECENT_COLORS_KEY)!)).toEqual(['#ff0000', '#00ff00']);
  });
});

describe('the eyedropper', () => {
  const arm = () => {
    click(toolbarButton('Colour'));
    click(q('.qn-canvas-swatch-custom'));
    click(q('.qn-canvas-eyedrop-btn'));
  };

  it('copies the pressed node colour and opacity to the armed nodes', () => {
    mount();
    press('a');
    press('b', true);
    arm();
    expect(host.classList.contains('qn-canvas-eyedropping')).toBe(true);
    expect(q('.qn-canvas-palette').hidden).toBe(true);
    press('c');
    expect(host.classList.contains('qn-canvas-eyedropping')).toBe(false);
    for (const id of ['a', 'b']) {
      expect(node(id).color).toBe('#3fae5a');
      expect(node(id).opacity).toBe(0.4);
    }
    // The press was consumed: the selection did not move to the pressed node.
    expect(host.querySelectorAll('.qn-canvas-selected')).toHaveLength(2);
  });

  it('disarms without painting when the press misses every node', () => {
    mount();
    press('a');
    arm();
    const before = serializeCanvas(view!.model);
    q('.qn-canvas-svg').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1 }));
    expect(host.classList.contains('qn-canvas-eyedropping')).toBe(false);
    expect(serializeCanvas(view!.model)).toBe(before);
    // The press went on as usual and cleared the selection.
    expect(host.querySelectorAll('.qn-canvas-selected')).toHaveLength(0);
  });
});

describe('the shape picker', () => {
  it('turns a sticky note into a circle keeping its text, and closes', () => {
    mount();
    press('b');
    click(toolbarButton('Shape'));
    const picker = q('.qn-canvas-shape-picker');
    expect(picker.hidden).toBe(false);
    expect([...picker.children].map((b) => (b as HTMLElement).title)).toEqual([
      'Rectangle',
      'Ellipse',
      'Circle',
      'Triangle',
    ]);
    click(picker.querySelector('[title="Circle"]')!);
    expect(picker.hidden).toBe(true);
    expect(node('b').type).toBe('circle');
    expect(node('b').text).toBe('Beta');
    expect(q('.qn-canvas-node[data-node-id="b"] circle.qn-canvas-node-rect')).toBeTruthy();
    expect(q('.qn-canvas-node[data-node-id="b"]').classList.contains('qn-canvas-selected')).toBe(true);
    expect(line('b')).toBe('node b at 400,0 type circle "Beta"');
  });

  it('closes the palette when it opens, and the other way round', () => {
    mount();
    press('a');
    click(toolbarButton('Colour'));
    click(toolbarButton('Shape'));
    expect(q('.qn-canvas-palette').hidden).toBe(true);
    expect(q('.qn-canvas-shape-picker').hidden).toBe(false);
    click(toolbarButton('Colour'));
    expect(q('.qn-canvas-shape-picker').hidden).toBe(true);
  });
});
