// The context menu of an editable canvas. What it lists depends on what was
// right-clicked: a node, an edge or the empty canvas. Each target has a list
// of sections; other editing parts (edge editing, the clipboard) add theirs.

import {
  AlignHorizontalDistributeCenter,
  AlignHorizontalJustifyCenter,
  AlignHorizontalJustifyEnd,
  AlignHorizontalJustifyStart,
  AlignVerticalDistributeCenter,
  AlignVerticalJustifyCenter,
  AlignVerticalJustifyEnd,
  AlignVerticalJustifyStart,
  BringToFront,
  Clipboard,
  Copy,
  CopyPlus,
  File,
  Frame,
  Image,
  Link,
  List,
  ListTree,
  Lock,
  LockOpen,
  MessageSquare,
  Pencil,
  Radius,
  SendToBack,
  SquareDashed,
  SquarePlus,
  StickyNote,
  Table,
  Trash2,
  Workflow,
  type IconNode,
} from 'lucide';
import { isMobile } from '../../../core/store/mobileUiStore';
import { clientToScene } from './dragging';
import type { CanvasEditing } from './editing';
import { iconElement } from './icons';
import type { ViewContext } from './mountCanvasView';
import type { PropertiesPanel } from './propertiesPanel';

export interface CanvasMenuItem {
  label: string;
  icon: IconNode;
  onClick(): void;
}

/** Node: its id. Edge: its drawing key and the pointer relative to the root. Background: the scene point. */
export type CanvasMenuTarget =
  | { kind: 'node'; id: string }
  | { kind: 'edge'; key: string; x: number; y: number }
  | { kind: 'background'; x: number; y: number };

export type CanvasMenuSection = (target: CanvasMenuTarget) => CanvasMenuItem[];

/** The clipboard commands the menus call; filled in by the clipboard part when it is attached. */
export interface CanvasClipboardActions {
  copySelection(): void;
  duplicateSelection(): void;
  pasteIntoCanvas(): void;
}

export interface CanvasContextMenu {
  element: HTMLDivElement;
  show(clientX: number, clientY: number, items: CanvasMenuItem[]): void;
  hide(): void;
  itemsFor(target: CanvasMenuTarget): CanvasMenuItem[];
  addSection(kind: CanvasMenuTarget['kind'], section: CanvasMenuSection): void;
  /** Runs first on every right-click; returns true when it handled the click and no menu opens. */
  addInterceptor(intercept: (event: MouseEvent) => boolean): void;
  /** Selects a right-clicked edge before its menu opens; set by edge editing. */
  selectEdge: ((key: string) => void) | null;
}

export interface CanvasMenuHost {
  editing(): CanvasEditing;
  selectOnly(id: string | null): void;
  selectMany(ids: string[]): void;
  properties: PropertiesPanel;
  onInsertImage?: () => void;
}

export const TABLE_TEXT = ['| Col A | Col B |', '| --- | --- |', '| 1 | 2 |', '| 3 | 4 |'].join('\n');

const item = (label: string, icon: IconNode, onClick: () => void): CanvasMenuItem => ({ label, icon, onClick });

function nodeItems(context: ViewContext, host: CanvasMenuHost, id: string): CanvasMenuItem[] {
  const editing = host.editing();
  const node = context.nodeMap.get(id);
  if (!node) return [];
  const count = context.selection.size;
  const one = count === 1;
  const clipboard = () => context.clipboard;
  const items: CanvasMenuItem[] = [];
  if (one && !node.locked) items.push(item('Rename', Pencil, () => editing.editNode(id)));
  items.push(item('Copy', Copy, () => clipboard()?.copySelection()));
  items.push(item('Duplicate', CopyPlus, () => clipboard()?.duplicateSelection()));
  if (one) {
    items.push(
      node.locked
        ? item('Unlock', LockOpen, () => editing.setNodeLocked(id, false))
        : item('Lock', Lock, () => editing.setNodeLocked(id, true)),
      item(node.comment ? 'Edit comment…' : 'Add comment…', MessageSquare, () => editing.editNodeComment(id)),
      item(node.props?.length ? 'Properties…' : 'Add property…', List, () => host.properties.open(id, true)),
    );
  }
  items.push(
    item('Delete', Trash2, () => (context.selection.size > 1 ? editing.deleteSelection() : editing.deleteNode(id))),
  );
  if (one) {
    items.push(
      item('Bring to front', BringToFront, () => editing.reorderNode(id, 'front')),
      item('Send to back', SendToBack, () => editing.reorderNode(id, 'back')),
    );
  }
  if (count > 1) {
    items.push(
      item('Align left', AlignHorizontalJustifyStart, () => editing.alignSelection('left')),
      item('Align centre (H)', AlignHorizontalJustifyCenter, () => editing.alignSelection('hcenter')),
      item('Align right', AlignHorizontalJustifyEnd, () => editing.alignSelection('right')),
      item('Align top', AlignVerticalJustifyStart, () => editing.alignSelection('top')),
      item('Align middle (V)', AlignVerticalJustifyCenter, () => editing.alignSelection('vcenter')),
      item('Align bottom', AlignVerticalJustifyEnd, () => editing.alignSelection('bottom')),
    );
  }
  if (count > 2) {
    items.push(
      item('Distribute horizontally', AlignHorizontalDistributeCenter, () => editing.distributeSelection('h')),
      item('Distribute vertically', AlignVerticalDistributeCenter, () => editing.distributeSelection('v')),
    );
  }
  return items;
}

function backgroundItems(context: ViewContext, host: CanvasMenuHost, x: number, y: number): CanvasMenuItem[] {
  const editing = host.editing();
  const prompted = (question: string, type: string, width: number, height: number) => () => {
    const answer = window.prompt(question, '');
    if (answer) editing.createTypedNode(x, y, type, answer, width, height);
  };
  const items: CanvasMenuItem[] = [
    item('New node', SquarePlus, () => editing.createNodeAt(x, y)),
    item('New frame', Frame, () => editing.createTypedNode(x, y, 'group', 'Frame', 320, 220)),
    item('New sticky note', StickyNote, () => editing.createTypedNode(x, y, 'sticky', '', 200, 160)),
    item('New table', Table, () => editing.createTypedNode(x, y, 'text', TABLE_TEXT, 260, 140)),
  ];
  if (host.onInsertImage) items.push(item('Insert image from file…', Image, host.onInsertImage));
  items.push(
    item('New image…', Image, prompted('Image URL:', 'image', 240, 160)),
    item('New link…', Link, prompted('Link URL:', 'link', 220, 70)),
    item('New file ref…', File, prompted('File path (.md):', 'file', 220, 90)),
    item('Paste', Clipboard, () => context.clipboard?.pasteIntoCanvas()),
    item('Select all', SquareDashed, () => host.selectMany(context.model.nodes.map((n) => n.id))),
    item('Auto-layout: tree →', ListTree, () => editing.relayout('tree-h')),
    item('Auto-layout: tree ↓', ListTree, () => editing.relayout('tree-v')),
    item('Auto-layout: radial', Radius, () => editing.relayout('radial')),
    item('Auto-layout: force', Workflow, () => editing.relayout('force')),
  );
  return items;
}

export function attachContextMenu(context: ViewContext, host: CanvasMenuHost): CanvasContextMenu {
  const { root, svg, scene, nodeMap, selection, listen } = context;
  const sections: Record<CanvasMenuTarget['kind'], CanvasMenuSection[]> = {
    node: [(target) => (target.kind === 'node' ? nodeItems(context, host, target.id) : [])],
    edge: [],
    background: [(target) => (target.kind === 'background' ? backgroundItems(context, host, target.x, target.y) : [])],
  };
  const interceptors: ((event: MouseEvent) => boolean)[] = [];

  const menu = document.createElement('div');
  menu.className = 'qn-canvas-ctxmenu';
  menu.hidden = true;
  menu.setAttribute('role', 'menu');
  menu.addEventListener('pointerdown', (event) => event.stopPropagation());
  menu.addEventListener('contextmenu', (event) => event.preventDefault());
  root.append(menu);

  const hide = () => {
    menu.hidden = true;
  };
  function show(clientX: number, clientY: number, items: CanvasMenuItem[]) {
    menu.replaceChildren(
      ...items.map((entry) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'qn-canvas-ctx-item';
        button.setAttribute('role', 'menuitem');
        const icon = document.createElement('span');
        icon.className = 'qn-canvas-ctx-icon';
        icon.append(iconElement(entry.icon, 15));
        const label = document.createElement('span');
        label.className = 'qn-canvas-ctx-label';
        label.textContent = entry.label;
        button.append(icon, label);
        button.addEventListener('click', (event) => {
          event.stopPropagation();
          hide();
          entry.onClick();
        });
        return button;
      }),
    );
    const base = root.getBoundingClientRect();
    menu.style.left = `${clientX - base.left}px`;
    menu.style.top = `${clientY - base.top}px`;
    menu.hidden = false;
  }
  const itemsFor = (target: CanvasMenuTarget) => sections[target.kind].flatMap((section) => section(target));

  listen(svg, 'contextmenu', (event: MouseEvent) => {
    event.preventDefault();
    if (isMobile) return;
    if (interceptors.some((intercept) => intercept(event))) return;
    const target = event.target as Element;
    const base = root.getBoundingClientRect();
    const group = target.closest('.qn-canvas-node');
    const id = group?.getAttribute('data-node-id');
    let menuTarget: CanvasMenuTarget;
    if (group && id && nodeMap.has(id)) {
      if (!selection.has(id)) host.selectOnly(id);
      menuTarget = { kind: 'node', id };
    } else if (target.closest('.qn-canvas-edge') && !target.closest('.qn-canvas-edge-temp')) {
      const key = target.closest('.qn-canvas-edge')!.getAttribute('data-ekey') ?? '';
      api.selectEdge?.(key);
      menuTarget = { kind: 'edge', key, x: event.clientX - base.left, y: event.clientY - base.top };
    } else {
      menuTarget = { kind: 'background', ...clientToScene(scene, event) };
    }
    const items = itemsFor(menuTarget);
    if (items.length) show(event.clientX, event.clientY, items);
    else hide();
  });
  listen(
    root,
    'pointerdown',
    (event: PointerEvent) => {
      if (event.button === 2 || menu.hidden) return;
      if (!menu.contains(event.target as Node)) hide();
    },
    true,
  );

  const api: CanvasContextMenu = {
    element: menu,
    show,
    hide,
    itemsFor,
    addSection: (kind, section) => {
      sections[kind].push(section);
    },
    addInterceptor: (intercept) => {
      interceptors.push(intercept);
    },
    selectEdge: null,
  };
  return api;
}
