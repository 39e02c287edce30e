import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { newNode } from '../model/canvasModel';
import { parseCanvas } from '../model/lineFormat';
import { searchCanvasNodes } from './canvasSearch';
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
});

const canvas = 'node a at 0,0 "Apple pie"\nnode b at 1000,500 size 100x40 "Banana"\nnode c at 400,0 "Crab APPLE"';
const input = () => host.querySelector('.qn-canvas-search-input') as HTMLInputElement;
const count = () => host.querySelector('.qn-canvas-search-count')!.textContent;
const marked = (cls: string) =>
  [...host.querySelectorAll(`.qn-canvas-node.${cls}`)].map((g) => g.getAttribute('data-node-id'));
const type = (text: string) => {
  input().value = text;
  input().dispatchEvent(new Event('input'));
};
const key = (target: Element, init: KeyboardEventInit) => {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};
const sceneTransform = () => host.querySelector('.qn-canvas-scene')!.getAttribute('transform');

describe('canvas search', () => {
  it.each([
    ['apple', ['a', 'c']],
    ['  BANANA ', ['b']],
    ['   ', []],
    ['', []],
    ['kiwi', []],
    ['M 0 0', ['p']],
  ])('finds %j in the node texts', (query, ids) => {
    const nodes = [
      newNode('a', 'Apple pie'),
      newNode('b', 'Banana'),
      newNode('c', 'Crab APPLE'),
      newNode('p', 'M 0 0 L 10 10', { type: 'draw' }),
    ];
    expect(searchCanvasNodes(nodes, query)).toEqual(ids);
  });

  it('opens on Ctrl+F, marks the hits and steps through them wrapping both ways', () => {
    view = mountCanvasView(host, parseCanvas(canvas), { editable: true });
    // The view opens fitted; the search centres its hits at the zoom it finds.
    host.querySelector<HTMLButtonElement>('[title="Reset to 100%"]')!.click();
    const box = host.querySelector('.qn-canvas-search') as HTMLElement;
    expect(box.hidden).toBe(true);
    const svg = host.querySelector('.qn-canvas-svg')!;
    expect(key(svg, { key: 'F', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(box.hidden).toBe(false);
    expect(document.activeElement).toBe(input());

    type('apple');
    expect(marked('qn-canvas-search-hit')).toEqual(['a', 'c']);
    expect(marked('qn-canvas-search-current')).toEqual(['a']);
    expect(count()).toBe('1/2');
    // Centred on the 250 x 60 node at 0,0 at zoom 1.
    expect(sceneTransform()).toBe('translate(275,270) scale(1)');

    key(input(), { key: 'Enter', shiftKey: true });
    expect(marked('qn-canvas-search-current')).toEqual(['c']);
    expect(count()).toBe('2/2');
    key(input(), { key: 'Enter' });
    expect(marked('qn-canvas-search-current')).toEqual(['a']);
    expect(count()).toBe('1/2');

    type('zzz');
    expect(count()).toBe('0/0');
    expect(marked('qn-canvas-search-hit')).toEqual([]);
    type('   ');
    expect(count()).toBe('');

    type('banana');
    expect(sceneTransform()).toBe('translate(-650,-220) scale(1)');
    expect(key(input(), { key: 'Escape' }).defaultPrevented).toBe(true);
    expect(box.hidden).toBe(true);
    expect(marked('qn-canvas-search-hit')).toEqual([]);
    expect(document.activeElement).toBe(svg);
  });

  it('keeps the keys typed into the box away from the canvas', () => {
    view = mountCanvasView(host, parseCanvas(canvas), { editable: true });
    let reached = 0;
    host.addEventListener('keydown', () => reached++);
    key(input(), { key: 'Delete' });
    key(input(), { key: 'r' });
    expect(reached).toBe(0);
  });

  it('is not built into a read-only view', () => {
    view = mountCanvasView(host, parseCanvas(canvas));
    expect(host.querySelector('.qn-canvas-search')).toBeNull();
  });
});
