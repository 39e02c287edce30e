// The editing controller of an editable canvas: selection of nodes (click,
// Shift-click, marquee, touch), the floating node toolbar, the node commands
// (delete, lock, comment, stacking order, align, distribute, automatic
// layout), creating nodes and the keyboard. Every finished change ends with
// one commitChange.

import { Copy, Lock, Pencil, Trash2 } from 'lucide';
import { isMobile } from '../../../core/store/mobileUiStore';
import { relayoutCanvas } from '../layout/canvasLayouts';
import { applyArrangement, arrangeOffThread, arrangesOffThread } from '../layout/offThreadLayout';
import { newNode, nodeSize, type CanvasNode, type CanvasSide } from '../model/canvasModel';
import { attachCanvasClipboard, handleClipboardKey } from './clipboard';
import { clientToScene, editNodeLabel, moveNodeTo, nextNodeId } from './dragging';
import { nodeRect, rectsOverlap, svgElement } from './geometry';
import { attachContextMenu, type CanvasContextMenu } from './contextMenu';
import { barButton } from './icons';
import { attachNodeStyle, type NodeStyleControls } from './nodeStyle';
import { attachPropertiesPanel, type PropertiesPanel } from './propertiesPanel';
import { ensureNodeHandles, nodeGroup, renderCanvasNode } from './nodes';
import { trackMultiTouch, type ViewContext } from './mountCanvasView';
import { attachEdgeEditing, edgeMenuSection, type EdgeEditing } from './edgeEditing';
import { createHandleSpawning } from './handles';

export interface CanvasEditing {
  select(id: string | null): void;
  spawnFromHandle(id: string, side: CanvasSide, point?: { x: number; y: number }): void;
  addChildOrSibling(id: string, kind: 'child' | 'sibling'): void;
  edges: EdgeEditing;
  createTypedNode(x: number, y: number, type: string, text: string, width: number, height: number): string;
  createNodeAt(x: number, y: number): string;
  editNode(id: string): void;
  relayout(kind: string): void;
  addImageDataUrl(url: string): void;
  deleteNode(id: string): void;
  deleteSelection(): void;
  setNodeLocked(id: string, on: boolean): void;
  editNodeComment(id: string): void;
  reorderNode(id: string, where: 'front' | 'back' | 'forward' | 'backward'): void;
  alignSelection(how: 'left' | 'right' | 'hcenter' | 'top' | 'bottom' | 'vcenter'): void;
  distributeSelection(axis: 'h' | 'v'): void;
  nodeStyle: NodeStyleControls;
  propertiesPanel: PropertiesPanel;
  contextMenu: CanvasContextMenu;
  disposers: (() => void)[];
}

export function attachCanvasEditing(context: ViewContext, onInsertImage?: () => void): CanvasEditing {
  const { root, svg, scene, model, nodeMap, selection, listen } = context;
  const commit = () => context.commitChange();
  svg.setAttribute('tabindex', '0');

  // ----- selection -----
  let single: string | null = null;
  const toolbar = document.createElement('div');
  toolbar.className = 'qn-canvas-node-toolbar';
  toolbar.hidden = true;

  const applySelection = () => {
    scene.querySelectorAll('.qn-canvas-selected').forEach((g) => g.classList.remove('qn-canvas-selected'));
    for (const id of selection) {
      const group = nodeGroup(scene, id);
      const node = nodeMap.get(id);
      if (!group || !node) continue;
      ensureNodeHandles(group, node);
      group.classList.add('qn-canvas-selected');
    }
    single = selection.size === 1 ? [...selection][0] : null;
    if (selection.size) {
      svg.focus({ preventScroll: true });
      placeNodeToolbar();
    } else {
      toolbar.hidden = true;
      style.closePalette();
      style.closeShapePicker();
    }
  };
  const selectOnly = (id: string | null) => {
    edges.clearEdgeSelection();
    style.closePalette();
    selection.clear();
    if (id !== null) selection.add(id);
    applySelection();
  };
  const toggleSelected = (id: string) => {
    edges.clearEdgeSelection();
    style.closePalette();
    if (selection.has(id)) selection.delete(id);
    else selection.add(id);
    applySelection();
  };
  const selectMany = (ids: string[]) => {
    edges.clearEdgeSelection();
    style.closePalette();
    selection.clear();
    for (const id of ids) selection.add(id);
    applySelection();
  };

  // ----- toolbar -----
  const renameButton = barButton('qn-canvas-tb-btn', 'Rename', Pencil, 15, () => single && editNode(single));
  const duplicateButton = barButton('qn-canvas-tb-btn', 'Duplicate', Copy, 15, () => clipboard.duplicateSelection());
  const lockButton = barButton('qn-canvas-tb-btn', 'Lock', Lock, 15, () => {
    const node = single ? nodeMap.get(single) : undefined;
    if (node) setNodeLocked(node.id, !node.locked);
  });
  const deleteButton = barButton('qn-canvas-tb-btn', 'Delete', Trash2, 15, () => {
    if (selection.size > 1) deleteSelection();
    else if (single) deleteNode(single);
  });
  const style = attachNodeStyle(context, { redrawNode: (node) => redrawNode(node), applySelection });
  toolbar.append(renameButton, style.colourButton, style.shapeButton);
  if (isMobile) toolbar.append(duplicateButton, lockButton);
  toolbar.append(deleteButton);
  root.append(toolbar);
  const edges = attachEdgeEditing(context, { selectOnly: (id) => selectOnly(id) });
  const spawning = createHandleSpawning(context, {
    selectOnly: (id) => selectOnly(id),
    editNode: (id) => editNode(id),
  });

  function placeNodeToolbar() {
    if (!selection.size) {
      toolbar.hidden = true;
      return;
    }
    const rects = [...selection]
      .map((id) => nodeGroup(scene, id)?.querySelector('.qn-canvas-node-rect')?.getBoundingClientRect())
      .filter((r): r is DOMRect => !!r);
    if (!rects.length) {
      toolbar.hidden = true;
      return;
    }
    const base = root.getBoundingClientRect();
    const left = (Math.min(...rects.map((r) => r.left)) + Math.max(...rects.map((r) => r.right))) / 2 - base.left;
    const top = Math.min(...rects.map((r) => r.top)) - base.top - 8;
    toolbar.style.left = `${left}px`;
    toolbar.style.top = `${top}px`;
    toolbar.hidden = false;
    renameButton.hidden = !single;
    lockButton.hidden = !single;
    const locked = !!(single && nodeMap.get(single)?.locked);
    lockButton.title = locked ? 'Unlock' : 'Lock';
    lockButton.classList.toggle('qn-canvas-toolbar-btn-active', locked);
  }
  const followSingle = () => {
    if (single) placeNodeToolbar();
  };
  listen(svg, 'pointermove', followSingle);
  listen(svg, 'wheel', followSingle, { passive: true });

  // ----- pointer selection -----
  const touches = trackMultiTouch(svg);
  let savedTouchSelection: string[] | null = null;
  listen(scene, 'pointerdown', (event: PointerEvent) => {
    const target = event.target as Element;
    if (target.closest('.qn-canvas-editing')) return;
    if (event.pointerType === 'touch' && touches.pts.size >= 2) return;
    if (event.pointerType === 'touch' && touches.pts.size < 2) savedTouchSelection = [...selection];
    const group = target.closest('.qn-canvas-node');
    const id = group?.getAttribute('data-node-id');
    if (id && nodeMap.has(id)) {
      if (event.shiftKey) toggleSelected(id);
      else if (!selection.has(id)) selectOnly(id);
    } else {
      const edgeKey = target.closest('.qn-canvas-edge:not(.qn-canvas-edge-temp)')?.getAttribute('data-ekey');
      if (edgeKey) edges.selectEdge(edgeKey);
    }
  });
  listen(svg, 'kova-multitouch', () => {
    if (!savedTouchSelection) return;
    selection.clear();
    for (const id of savedTouchSelection) selection.add(id);
    savedTouchSelection = null;
    applySelection();
  });
  listen(svg, 'pointerdown', (event: PointerEvent) => {
    if (event.button !== 0 || event.shiftKey) return;
    if ((event.target as Element).closest('.qn-canvas-node, .qn-canvas-edge')) return;
    selectOnly(null);
  });
  let marquee: { rect: SVGRectElement; start: { x: number; y: number }; id: number } | null = null;
  listen(svg, 'pointerdown', (event: PointerEvent) => {
    if (!event.shiftKey || event.button !== 0) return;
    const blocked =
      '.qn-canvas-node, .qn-canvas-edge, .qn-canvas-handle, .qn-canvas-resize-handle, .qn-canvas-endpoint, .qn-canvas-waypoint';
    if ((event.target as Element).closest(blocked)) return;
    event.preventDefault();
    const start = clientToScene(scene, event);
    const rect = svgElement('rect', { class: 'qn-canvas-marquee', x: start.x, y: start.y, width: 0, height: 0 });
    scene.append(rect);
    marquee = { rect, start, id: event.pointerId };
    try {
      svg.setPointerCapture(event.pointerId);
    } catch {
      /* capture is best effort */
    }
  });
  const marqueeBox = (event: PointerEvent) => {
    const p = clientToScene(scene, event);
    const s = marquee!.start;
    return { x: Math.min(s.x, p.x), y: Math.min(s.y, p.y), w: Math.abs(p.x - s.x), h: Math.abs(p.y - s.y) };
  };
  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (!marquee || event.pointerId !== marquee.id) return;
    const box = marqueeBox(event);
    marquee.rect.setAttribute('x', String(box.x));
    marquee.rect.setAttribute('y', String(box.y));
    marquee.rect.setAttribute('width', String(box.w));
    marquee.rect.setAttribute('height', String(box.h));
  });
  const endMarquee = (event: PointerEvent) => {
    if (!marquee || event.pointerId !== marquee.id) return;
    const box = marqueeBox(event);
    marquee.rect.remove();
    marquee = null;
    const hit = model.nodes.filter((n) => rectsOverlap(nodeRect(n), box)).map((n) => n.id);
    if (hit.length) selectMany(hit);
  };
  listen(svg, 'pointerup', endMarquee);
  listen(svg, 'pointercancel', endMarquee);

  // ----- node commands -----
  const removeDrawing = (id: string) => {
    nodeGroup(scene, id)?.remove();
  };
  const removeNodeAndEdges = (id: string) => {
    const keys = new Set<string>();
    model.edges = model.edges.filter((e) => {
      if (e.from !== id && e.to !== id) return true;
      if (e._key !== undefined) keys.add(e._key);
      return false;
    });
    for (const key of keys) scene.querySelectorAll(`[data-ekey="${key}"]`).forEach((el) => el.remove());
    const quoted = CSS.escape(id);
    scene
      .querySelectorAll(`.qn-canvas-edge[data-from="${quoted}"], .qn-canvas-edge[data-to="${quoted}"]`)
      .forEach((el) => el.remove());
    model.nodes = model.nodes.filter((n) => n.id !== id);
    context.model.nodes = model.nodes;
    nodeMap.delete(id);
    removeDrawing(id);
  };
  function deleteNode(id: string) {
    const node = nodeMap.get(id);
    if (!node || node.locked) return;
    removeNodeAndEdges(id);
    selectOnly(null);
    commit();
  }
  function deleteSelection() {
    for (const id of [...selection]) {
      const node = nodeMap.get(id);
      if (node && !node.locked) removeNodeAndEdges(id);
    }
    selectOnly(null);
    commit();
  }
  const redrawNode = (node: CanvasNode) => {
    removeDrawing(node.id);
    renderCanvasNode(scene, node, true);
  };
  function setNodeLocked(id: string, on: boolean) {
    const node = nodeMap.get(id);
    if (!node) return;
    if (on) node.locked = true;
    else delete node.locked;
    redrawNode(node);
    applySelection();
    commit();
  }
  function editNodeComment(id: string) {
    const node = nodeMap.get(id);
    if (!node) return;
    const answer = window.prompt('Comment / annotation (leave empty to remove):', node.comment ?? '');
    if (answer === null) return;
    const comment = answer.trim();
    if (comment) node.comment = comment;
    else delete node.comment;
    redrawNode(node);
    applySelection();
    commit();
  }
  function reorderNode(id: string, where: 'front' | 'back' | 'forward' | 'backward') {
    const i = model.nodes.findIndex((n) => n.id === id);
    if (i < 0) return;
    const [node] = model.nodes.splice(i, 1);
    const length = model.nodes.length;
    const at =
      where === 'front'
        ? length
        : where === 'back'
          ? 0
          : where === 'forward'
            ? Math.min(i + 1, length)
            : Math.max(i - 1, 0);
    model.nodes.splice(at, 0, node);
    for (const n of model.nodes) {
      if (n.type === 'group') continue;
      const group = nodeGroup(scene, n.id);
      if (group) scene.append(group);
    }
    // Edge labels stay above the nodes.
    scene.querySelectorAll(':scope > foreignObject[data-ekey]').forEach((label) => scene.append(label));
    commit();
  }
  const placedSelection = () =>
    [...selection].map((id) => nodeMap.get(id)).filter((n): n is CanvasNode => !!n && n.x !== null);
  function alignSelection(how: 'left' | 'right' | 'hcenter' | 'top' | 'bottom' | 'vcenter') {
    const nodes = placedSelection();
    if (nodes.length < 2) return;
    const boxes = nodes.map(nodeRect);
    const minX = Math.min(...boxes.map((b) => b.x));
    const maxX = Math.max(...boxes.map((b) => b.x + b.w));
    const minY = Math.min(...boxes.map((b) => b.y));
    const maxY = Math.max(...boxes.map((b) => b.y + b.h));
    const cx = (minX + maxX) / 2;
    const cy = (minY + maxY) / 2;
    for (const node of nodes) {
      const { width, height } = nodeSize(node);
      let { x, y } = { x: node.x ?? 0, y: node.y ?? 0 };
      if (how === 'left') x = Math.round(minX);
      else if (how === 'right') x = Math.round(maxX - width);
      else if (how === 'hcenter') x = Math.round(cx - width / 2);
      else if (how === 'top') y = Math.round(minY);
      else if (how === 'bottom') y = Math.round(maxY - height);
      else y = Math.round(cy - height / 2);
      moveNodeTo(context, node, x, y);
    }
    commit();
  }
  function distributeSelection(axis: 'h' | 'v') {
    const nodes = placedSelection();
    if (nodes.length < 3) return;
    const key = (n: CanvasNode) => (axis === 'h' ? n.x! : (n.y ?? 0));
    nodes.sort((a, b) => key(a) - key(b));
    const first = key(nodes[0]);
    const last = key(nodes[nodes.length - 1]);
    nodes.forEach((node, k) => {
      const value = Math.round(first + (k * (last - first)) / (nodes.length - 1));
      moveNodeTo(context, node, axis === 'h' ? value : (node.x ?? 0), axis === 'h' ? (node.y ?? 0) : value);
    });
    commit();
  }
  function relayout(kind: string) {
    const place = () => {
      for (const node of model.nodes) moveNodeTo(context, node, node.x ?? 0, node.y ?? 0);
      commit();
    };
    if (!arrangesOffThread(model, kind)) {
      relayoutCanvas(model, kind);
      place();
      return;
    }
    // A canvas closed or changed in size meanwhile takes nothing from the late reply.
    arrangeOffThread(model, kind).result.then(
      (reply) => {
        if (!reply || !context.scene.isConnected) return;
        applyArrangement(model, reply);
        place();
      },
      (error: unknown) => console.error('[canvas] layout failed', error),
    );
  }
  function appendNode(node: CanvasNode) {
    model.nodes.push(node);
    nodeMap.set(node.id, node);
    renderCanvasNode(scene, node, true);
  }
  function createNodeAt(x: number, y: number): string {
    const id = nextNodeId(nodeMap);
    appendNode(newNode(id, 'New node', { x: Math.round(x - 125), y: Math.round(y - 30) }));
    selectOnly(id);
    commit();
    editNode(id);
    return id;
  }
  function createTypedNode(x: number, y: number, type: string, text: string, width: number, height: number): string {
    const id = nextNodeId(nodeMap);
    appendNode(newNode(id, text, { x: Math.round(x - width / 2), y: Math.round(y - height / 2), width, height, type }));
    selectOnly(id);
    commit();
    if (type === 'group' || type === 'sticky') editNode(id);
    return id;
  }
  function editNode(id: string) {
    context.revealNode(id);
    editNodeLabel(scene, id, nodeMap, commit);
  }

  const clipboard = attachCanvasClipboard(context, selectMany);
  context.clipboard = {
    copySelection: () => clipboard.copySelection(),
    duplicateSelection: () => clipboard.duplicateSelection(),
    pasteIntoCanvas: () => void clipboard.pasteIntoCanvas(),
  };

  // ----- the palette colours the selected edge -----
  edges.palette.isOpen = () => style.paletteShown();
  edges.palette.open = (anchor) => {
    style.closeShapePicker();
    style.openPalette(anchor);
  };
  edges.palette.close = () => style.closePalette();
  style.edgeColorTarget = () => {
    const key = edges.selectedEdge();
    return key === null ? null : (colour) => edges.setEdgeColor(key, colour);
  };

  // ----- keyboard -----
  listen(svg, 'keydown', (event: KeyboardEvent) => {
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key;
    if (mod && (key === ']' || key === '[' || key === '}' || key === '{')) {
      if (!single) return;
      event.preventDefault();
      const up = key === ']' || key === '}';
      reorderNode(single, up ? (event.shiftKey ? 'front' : 'forward') : event.shiftKey ? 'back' : 'backward');
      return;
    }
    if (mod) {
      handleClipboardKey(clipboard, event);
      return;
    }
    if (key.startsWith('Arrow')) {
      if (!selection.size) return;
      event.preventDefault();
      const step = event.shiftKey ? 10 : 1;
      const dx = key === 'ArrowLeft' ? -step : key === 'ArrowRight' ? step : 0;
      const dy = key === 'ArrowUp' ? -step : key === 'ArrowDown' ? step : 0;
      for (const id of selection) {
        const node = nodeMap.get(id);
        if (node) moveNodeTo(context, node, Math.round((node.x ?? 0) + dx), Math.round((node.y ?? 0) + dy));
      }
      placeNodeToolbar();
      commit();
      return;
    }
    if ((key === 'Tab' || key === 'Enter') && single) {
      event.preventDefault();
      spawning.addChildOrSibling(single, key === 'Tab' ? 'child' : 'sibling');
      return;
    }
    if ((key === 'Delete' || key === 'Backspace') && edges.selectedEdge() !== null) {
      event.preventDefault();
      edges.deleteEdge(edges.selectedEdge()!);
      return;
    }
    if (key === 'Delete' || key === 'Backspace') {
      if (!selection.size) return;
      event.preventDefault();
      if (single) deleteNode(single);
      else deleteSelection();
    }
  });

  const propertiesPanel = attachPropertiesPanel(context, { redrawNode, applySelection });
  const contextMenu = attachContextMenu(context, {
    editing: () => editing,
    selectOnly,
    selectMany,
    properties: propertiesPanel,
    onInsertImage,
  });
  contextMenu.selectEdge = (key) => edges.selectEdge(key);
  contextMenu.addSection('edge', edgeMenuSection(edges));
  contextMenu.addInterceptor((event) => edges.removeWaypointIfHit(event));
  const editing: CanvasEditing = {
    select: selectOnly,
    spawnFromHandle: spawning.spawnFromHandle,
    addChildOrSibling: spawning.addChildOrSibling,
    edges,
    createTypedNode,
    createNodeAt,
    editNode,
    relayout,
    addImageDataUrl: (url) => clipboard.addImageDataUrl(url),
    deleteNode,
    deleteSelection,
    setNodeLocked,
    editNodeComment,
    reorderNode,
    alignSelection,
    distributeSelection,
    nodeStyle: style,
    propertiesPanel,
    contextMenu,
    disposers: [],
  };
  return editing;
}
