// The find box of an editable canvas: Ctrl/Cmd+F on the canvas opens it,
// every node whose text holds the query is marked, and the view jumps to each
// hit in turn (Enter, Shift+Enter), wrapping at both ends.

import type { CanvasNode } from '../model/canvasModel';
import { nodeRect } from './geometry';
import { nodeGroup } from './nodes';
import type { ViewContext } from './mountCanvasView';

const HIT = 'qn-canvas-search-hit';
const CURRENT = 'qn-canvas-search-current';

/** The ids of the nodes whose text holds the query (trimmed, any case), in model order. */
export function searchCanvasNodes(nodes: readonly CanvasNode[], query: string): string[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [];
  return nodes.filter((n) => n.text.toLowerCase().includes(needle)).map((n) => n.id);
}

export interface CanvasSearch {
  open(): void;
  close(): void;
  /** Runs the search on the given text, as typing it would. */
  search(text: string): void;
  step(delta: number): void;
  readonly hits: readonly string[];
  readonly current: number;
}

export function attachCanvasSearch(context: ViewContext, size: () => { w: number; h: number }): CanvasSearch {
  const { root, svg, scene, model, nodeMap, transform, listen } = context;
  let hits: string[] = [];
  let current = -1;

  const box = document.createElement('div');
  box.className = 'qn-canvas-search';
  box.hidden = true;
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'qn-canvas-search-input';
  input.placeholder = 'Find nodes…';
  input.setAttribute('aria-label', 'Find nodes');
  const count = document.createElement('span');
  count.className = 'qn-canvas-search-count';
  const button = (label: string, title: string, action: () => void) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'qn-canvas-search-btn';
    b.textContent = label;
    b.title = title;
    b.setAttribute('aria-label', title);
    b.addEventListener('click', action);
    return b;
  };
  box.append(
    input,
    count,
    button('‹', 'Previous (Shift+Enter)', () => step(-1)),
    button('›', 'Next (Enter)', () => step(1)),
    button('✕', 'Close (Esc)', () => close()),
  );
  // Presses and keys inside the box belong to it, not to the canvas below.
  for (const type of ['pointerdown', 'mousedown', 'wheel', 'dblclick', 'contextmenu'])
    box.addEventListener(type, (event) => event.stopPropagation());
  root.append(box);

  const clearMarks = () =>
    scene.querySelectorAll(`.${HIT}, .${CURRENT}`).forEach((el) => el.classList.remove(HIT, CURRENT));

  function makeCurrent(i: number) {
    if (!hits.length) return;
    current = ((i % hits.length) + hits.length) % hits.length;
    scene.querySelectorAll(`.${CURRENT}`).forEach((el) => el.classList.remove(CURRENT));
    // A hit deleted meanwhile moves only the index.
    const node = nodeMap.get(hits[current]);
    if (!node) return;
    count.textContent = `${current + 1}/${hits.length}`;
    nodeGroup(scene, node.id)?.classList.add(CURRENT);
    const { w, h } = size();
    const r = nodeRect(node);
    transform.x = w / 2 - ((node.x ?? 0) + r.w / 2) * transform.zoom;
    transform.y = h / 2 - ((node.y ?? 0) + r.h / 2) * transform.zoom;
    context.applyTransform();
  }

  function search(text: string) {
    clearMarks();
    hits = searchCanvasNodes(model.nodes, text);
    for (const id of hits) nodeGroup(scene, id)?.classList.add(HIT);
    count.textContent = hits.length ? `1/${hits.length}` : text.trim() ? '0/0' : '';
    current = -1;
    if (hits.length) makeCurrent(0);
  }

  function step(delta: number) {
    if (hits.length) makeCurrent(current + delta);
  }

  function open() {
    box.hidden = false;
    input.focus();
    input.select();
    search(input.value);
  }

  function close() {
    box.hidden = true;
    clearMarks();
    hits = [];
    current = -1;
    svg.focus({ preventScroll: true });
  }

  input.addEventListener('input', () => search(input.value));
  input.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  });
  listen(svg, 'keydown', (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'f') return;
    event.preventDefault();
    event.stopPropagation();
    open();
  });

  return {
    open,
    close,
    search: (text) => {
      input.value = text;
      search(text);
    },
    step,
    get hits() {
      return hits;
    },
    get current() {
      return current;
    },
  };
}
