// The properties panel of an editable canvas: shows and edits a node's list
// of property texts. Hovering a node with properties previews it; a press on
// the node's badge (or the context menu) pins it open.

import type { CanvasNode } from '../model/canvasModel';
import { debounce } from './geometry';
import { nodeGroup } from './nodes';
import type { ViewContext } from './mountCanvasView';

const HIDE_DELAY = 160;
const FALLBACK_WIDTH = 200;
const PLACEHOLDER = 'explain or supplement this node…';

export interface PropertiesPanelHost {
  redrawNode(node: CanvasNode): void;
  applySelection(): void;
}

export interface PropertiesPanel {
  element: HTMLDivElement;
  open(nodeId: string, pinned: boolean): void;
  close(): void;
  state(): { nodeId: string; pinned: boolean } | null;
}

export function attachPropertiesPanel(context: ViewContext, host: PropertiesPanelHost): PropertiesPanel {
  const { root, svg, scene, nodeMap, listen } = context;
  const commit = () => context.commitChange();
  let state: { nodeId: string; pinned: boolean } | null = null;

  const panel = document.createElement('div');
  panel.className = 'qn-canvas-props-panel';
  panel.addEventListener('pointerdown', (event) => event.stopPropagation());
  root.append(panel);

  // A new hide replaces a pending one.
  const scheduleHide = debounce(() => close(), HIDE_DELAY);
  const cancelHide = () => scheduleHide.cancel();
  const shownNode = () => (state ? nodeMap.get(state.nodeId) : undefined);

  function open(nodeId: string, pinned: boolean) {
    const node = nodeMap.get(nodeId);
    if (!node) return;
    cancelHide();
    state = { nodeId, pinned };
    node.props ??= [];
    rebuild();
    panel.classList.add('qn-props-open');
    place();
  }
  function close() {
    cancelHide();
    panel.classList.remove('qn-props-open');
    state = null;
  }

  function place() {
    const node = shownNode();
    const group = node && nodeGroup(scene, node.id);
    if (!group) return;
    const r = (group.querySelector('.qn-canvas-node-rect') ?? group).getBoundingClientRect();
    const base = root.getBoundingClientRect();
    const width = panel.offsetWidth || FALLBACK_WIDTH;
    let left = r.right - base.left - 8;
    if (left + width > base.width - 4) left = Math.max(4, base.width - width - 4);
    left = Math.max(4, left);
    panel.style.left = `${left}px`;
    panel.style.top = `${r.bottom - base.top + 6}px`;
  }

  const changed = (node: CanvasNode) => {
    host.redrawNode(node);
    host.applySelection();
    commit();
  };
  function deleteProp(node: CanvasNode, index: number) {
    node.props?.splice(index, 1);
    changed(node);
    if (node.props?.length) rebuild();
    else close();
  }
  function editValue(node: CanvasNode, index: number, value: HTMLElement) {
    value.setAttribute('contenteditable', 'true');
    value.classList.add('qn-props-editing');
    value.focus();
    const range = document.createRange();
    range.selectNodeContents(value);
    const selected = window.getSelection();
    selected?.removeAllRanges();
    selected?.addRange(range);
    const onKey = (event: KeyboardEvent) => {
      event.stopPropagation();
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        value.blur();
      }
    };
    const onBlur = () => {
      value.removeEventListener('keydown', onKey);
      value.removeEventListener('blur', onBlur);
      value.removeAttribute('contenteditable');
      value.classList.remove('qn-props-editing');
      const text = (value.textContent ?? '').trim();
      if (!node.props || index >= node.props.length || !nodeMap.has(node.id)) return;
      if (!text) {
        deleteProp(node, index);
        return;
      }
      node.props[index] = text;
      commit();
      rebuild();
    };
    value.addEventListener('keydown', onKey);
    value.addEventListener('blur', onBlur);
  }

  function rebuild() {
    const node = shownNode();
    if (!node) return;
    const props = (node.props ??= []);
    const rows = props.map((text, index) => {
      const row = document.createElement('div');
      row.className = 'qn-canvas-props-row';
      const value = document.createElement('div');
      value.className = text ? 'qn-props-val' : 'qn-props-val qn-props-empty';
      value.setAttribute('data-ph', PLACEHOLDER);
      value.title = 'Double-click to edit';
      value.textContent = text;
      value.addEventListener('dblclick', (event) => {
        event.stopPropagation();
        editValue(node, index, value);
      });
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'qn-props-del';
      remove.textContent = '×';
      remove.title = 'Delete';
      remove.setAttribute('aria-label', 'Delete');
      remove.addEventListener('click', (event) => {
        event.stopPropagation();
        deleteProp(node, index);
      });
      row.append(value, remove);
      return row;
    });
    const add = document.createElement('button');
    add.type = 'button';
    add.className = 'qn-canvas-props-add';
    add.textContent = '+ add property';
    add.addEventListener('click', (event) => {
      event.stopPropagation();
      props.push('');
      changed(node);
      rebuild();
      const last = panel.querySelectorAll<HTMLElement>('.qn-props-val');
      const value = last[last.length - 1];
      if (value) editValue(node, props.length - 1, value);
    });
    panel.replaceChildren(...rows, add);
  }

  // ----- hover preview and pinning -----
  const nodeOf = (target: EventTarget | null) => {
    const group = target instanceof Element ? target.closest('.qn-canvas-node') : null;
    return group ? nodeMap.get(group.getAttribute('data-node-id') ?? '') : undefined;
  };
  listen(scene, 'pointerover', (event: PointerEvent) => {
    const node = nodeOf(event.target);
    if (!node?.props?.length || state?.pinned) return;
    if (state?.nodeId === node.id) cancelHide();
    else open(node.id, false);
  });
  listen(scene, 'pointerout', (event: PointerEvent) => {
    const from = nodeOf(event.target);
    if (!from || nodeOf(event.relatedTarget) === from) return;
    if (state && !state.pinned) scheduleHide();
  });
  listen(panel, 'pointerenter', cancelHide);
  listen(panel, 'pointerleave', () => {
    if (state && !state.pinned) scheduleHide();
  });
  listen(
    scene,
    'pointerdown',
    (event: PointerEvent) => {
      if (event.button !== 0) return;
      const badge = (event.target as Element).closest('.qn-canvas-props-badge');
      if (!badge) return;
      event.preventDefault();
      event.stopPropagation();
      const id = badge.getAttribute('data-node-id') ?? '';
      if (state?.pinned && state.nodeId === id) close();
      else open(id, true);
    },
    true,
  );
  listen(
    root,
    'pointerdown',
    (event: PointerEvent) => {
      if (!state || event.button === 2) return;
      const target = event.target as Element;
      if (panel.contains(target) || target.closest('.qn-canvas-props-badge')) return;
      close();
    },
    true,
  );
  const follow = () => {
    if (state) place();
  };
  listen(svg, 'pointermove', follow);
  listen(svg, 'wheel', follow, { passive: true });
  context.disposers.push(cancelHide);

  return {
    element: panel,
    open,
    close,
    state: () => state,
  };
}
