import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseCanvas, serializeCanvas } from '../model/lineFormat';
import type { CanvasEditing } from './editing';
import { mountCanvasView, type CanvasViewHandle, type ViewContext } from './mountCanvasView';
import { TABLE_TEXT } from './contextMenu';

// The editing record and the view context are internal to the view; keep hold of them to play
// the parts (edge editing, clipboard) that extend the menu.
const attached = vi.hoisted(() => ({ editing: null as CanvasEditing | null, context: null as ViewContext | null }));
vi.mock('./editing', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./editing')>();
  return {
    ...actual,
    attachCanvasEditing: (...args: Parameters<typeof actual.attachCanvasEditing>) => {
      attached.context = args[0];
      return (attached.editing = actual.attachCanvasEditing(...args));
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
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const CANVAS = [
  'node a at 0,0 "Alpha"',
  'node b at 400,0 "Beta"',
  'node c at 0,300 "Gamma"',
  'node l at 400,300 lock "Locked"',
  'node p at 800,0 "Props"',
  'prop p "owner: me"',
  'edge a -> b',
].join('\n');

const mount = (options: { onInsertImage?: () => void } = {}) => {
  view = mountCanvasView(host, parseCanvas(CANVAS), { editable: true, ...options });
  return view;
};
const q = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T & Element>(selector)!;
const nodeShape = (id: string) => q(`.qn-canvas-node[data-node-id="${id}"] .qn-canvas-node-rect`);
const press = (target: Element, options: PointerEventInit = {}) =>
  target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1, ...options }));
const rightClick = (target: Element) => {
  press(target, { button: 2 });
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: 30, clientY: 40 });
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
const node = (id: string) => view!.model.nodes.find((n) => n.id === id);
const selected = () =>
  [...host.querySelectorAll('.qn-canvas-node.qn-canvas-selected')].map((g) => g.getAttribute('data-node-id'));

describe('the canvas context menu', () => {
  it('selects only an unselected right-clicked node and offers the single-node items', () => {
    mount();
    press(nodeShape('a'));
    press(nodeShape('b'), { shiftKey: true });
    const event = rightClick(nodeShape('c'));
    expect(event.defaultPrevented).toBe(true);
    expect(selected()).toEqual(['c']);
    expect(menuLabels()).toEqual([
      'Rename',
      'Copy',
      'Duplicate',
      'Lock',
      'Add comment…',
      'Add property…',
      'Delete',
      'Bring to front',
      'Send to back',
    ]);
    expect(q('.qn-canvas-ctx-icon svg')).toBeTruthy();
  });

  it('keeps a selection of three and offers align and distribute, no Rename', () => {
    mount();
    press(nodeShape('a'));
    press(nodeShape('b'), { shiftKey: true });
    press(nodeShape('c'), { shiftKey: true });
    rightClick(nodeShape('b'));
    expect(selected()).toHaveLength(3);
    expect(menuLabels()).toEqual([
      'Copy',
      'Duplicate',
      'Delete',
      'Align left',
      'Align centre (H)',
      'Align right',
      'Align top',
      'Align middle (V)',
      'Align bottom',
      'Distribute horizontally',
      'Distribute vertically',
    ]);
    choose('Align top');
    expect(q('.qn-canvas-ctxmenu').hidden).toBe(true);
    expect([node('a')!.y, node('b')!.y, node('c')!.y]).toEqual([0, 0, 0]);
  });

  it('offers Unlock and no Rename for a locked node, and Properties… for one with props', () => {
    mount();
    rightClick(nodeShape('l'));
    expect(menuLabels()).toContain('Unlock');
    expect(menuLabels()).not.toContain('Rename');
    choose('Unlock');
    expect(node('l')!.locked).toBeUndefined();
    rightClick(nodeShape('p'));
    expect(menuLabels()).toContain('Properties…');
  });

  it('sends Copy, Duplicate and Paste to the clipboard part when it is attached', () => {
    mount();
    const clipboard = { copySelection: vi.fn(), duplicateSelection: vi.fn(), pasteIntoCanvas: vi.fn() };
    rightClick(nodeShape('a'));
    choose('Copy'); // nothing attached yet: nothing happens
    attached.context!.clipboard = clipboard;
    rightClick(nodeShape('a'));
    choose('Copy');
    rightClick(nodeShape('a'));
    choose('Duplicate');
    rightClick(q('.qn-canvas-svg'));
    choose('Paste');
    expect(clipboard.copySelection).toHaveBeenCalledOnce();
    expect(clipboard.duplicateSelection).toHaveBeenCalledOnce();
    expect(clipboard.pasteIntoCanvas).toHaveBeenCalledOnce();
  });

  it('shows the background menu, with the image-file entry only when the host gave one', () => {
    mount();
    rightClick(q('.qn-canvas-svg'));
    const plain = menuLabels()!;
    expect(plain).toEqual([
      'New node',
      'New frame',
      'New sticky note',
      'New table',
      'New image…',
      'New link…',
      'New file ref…',
      'Paste',
      'Select all',
      'Auto-layout: tree →',
      'Auto-layout: tree ↓',
      'Auto-layout: radial',
      'Auto-layout: force',
    ]);
    view!.destroy();
    const onInsertImage = vi.fn();
    mount({ onInsertImage });
    rightClick(q('.qn-canvas-svg'));
    expect(menuLabels()![4]).toBe('Insert image from file…');
    choose('Insert image from file…');
    expect(onInsertImage).toHaveBeenCalledOnce();
  });

  it('creates a 260 x 140 table node centred on the click and selects all nodes', () => {
    mount();
    rightClick(q('.qn-canvas-svg'));
    choose('New table');
    const table = view!.model.nodes[view!.model.nodes.length - 1];
    expect(table).toMatchObject({ type: 'text', text: TABLE_TEXT, width: 260, height: 140 });
    expect(TABLE_TEXT.split('\n')).toEqual(['| Col A | Col B |', '| --- | --- |', '| 1 | 2 |', '| 3 | 4 |']);
    rightClick(q('.qn-canvas-svg'));
    choose('Select all');
    expect(selected()).toHaveLength(view!.model.nodes.length);
  });

  it.each([
    ['New image…', 'Image URL:', 'https://example.org/a.png', 'image', 240, 160],
    ['New link…', 'Link URL:', 'example.org', 'link', 220, 70],
    ['New file ref…', 'File path (.md):', 'notes/plan.md', 'file', 220, 90],
  ])(
    '"%s" asks "%s" and creates a typed node; empty or cancelled answers create nothing',
    (label, question, answer, type, width, height) => {
      mount();
      const count = view!.model.nodes.length;
      const prompt = vi.fn<(message?: string, value?: string) => string | null>();
      vi.stubGlobal('prompt', prompt);
      for (const nothing of ['', null]) {
        prompt.mockReturnValueOnce(nothing);
        rightClick(q('.qn-canvas-svg'));
        choose(label);
      }
      expect(view!.model.nodes).toHaveLength(count);
      prompt.mockReturnValueOnce(answer);
      rightClick(q('.qn-canvas-svg'));
      choose(label);
      expect(prompt).toHaveBeenLastCalledWith(question, '');
      expect(view!.model.nodes[count]).toMatchObject({ type, text: answer, width, height });
    },
  );

  it('lets other parts add edge entries after the built-in ones, and lets an interceptor swallow the click', () => {
    mount();
    const menu = attached.editing!.contextMenu;
    const chosen: string[] = [];
    menu.selectEdge = (key) => chosen.push(`select ${key}`);
    menu.addSection('edge', (target) =>
      target.kind === 'edge' ? [{ label: 'Extra', icon: [], onClick: () => chosen.push('extra') }] : [],
    );
    const path = q('.qn-canvas-edge:not(.qn-canvas-edge-hit)');
    const key = path.getAttribute('data-ekey');
    rightClick(path);
    expect(menuLabels()?.slice(-2)).toEqual(['Delete edge', 'Extra']);
    choose('Extra');
    expect(chosen).toEqual([`select ${key}`, 'extra']);
    menu.addInterceptor(() => true);
    rightClick(path);
    expect(menuLabels()).toBeNull();
  });

  it('hides on a press outside it but not on a right-button press', () => {
    mount();
    rightClick(q('.qn-canvas-svg'));
    press(q('.qn-canvas-svg'), { button: 2 });
    expect(menuLabels()).not.toBeNull();
    press(q('.qn-canvas-svg'));
    expect(menuLabels()).toBeNull();
  });
});

describe('the properties panel', () => {
  const panel = () => q('.qn-canvas-props-panel');
  const isOpen = () => panel().classList.contains('qn-props-open');
  const values = () => [...panel().querySelectorAll('.qn-props-val')].map((v) => v.textContent);
  const editLast = (text: string) => {
    const all = panel().querySelectorAll<HTMLElement>('.qn-props-val');
    const value = all[all.length - 1];
    expect(value.getAttribute('contenteditable')).toBe('true');
    value.textContent = text;
    value.dispatchEvent(new FocusEvent('blur'));
  };
  const badge = (id: string) => q(`.qn-canvas-props-badge[data-node-id="${id}"]`);

  it('adds a property from the menu of a node without props and writes it to the file', () => {
    mount();
    rightClick(nodeShape('a'));
    choose('Add property…');
    expect(isOpen()).toBe(true);
    expect(node('a')!.props).toEqual([]);
    panel().querySelector<HTMLElement>('.qn-canvas-props-add')!.click();
    editLast('status: draft');
    expect(node('a')!.props).toEqual(['status: draft']);
    expect(values()).toEqual(['status: draft']);
    expect(serializeCanvas(view!.model)).toContain('prop a "status: draft"');
    expect(badge('a').textContent).toBe('1');
  });

  it('leaves the props as before when a new row is left empty', () => {
    mount();
    press(badge('p'));
    expect(isOpen()).toBe(true);
    panel().querySelector<HTMLElement>('.qn-canvas-props-add')!.click();
    expect(values()).toEqual(['owner: me', '']);
    expect(panel().querySelectorAll('.qn-props-empty')).toHaveLength(1);
    editLast('   ');
    expect(node('p')!.props).toEqual(['owner: me']);
  });

  it('edits a value on double-click and deletes the only one, closing the panel and removing the badge', () => {
    mount();
    press(badge('p'));
    const value = panel().querySelector<HTMLElement>('.qn-props-val')!;
    value.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    editLast('owner: you');
    expect(node('p')!.props).toEqual(['owner: you']);
    panel().querySelector<HTMLElement>('.qn-props-del')!.click();
    expect(node('p')!.props).toEqual([]);
    expect(isOpen()).toBe(false);
    expect(host.querySelector('.qn-canvas-props-badge[data-node-id="p"]')).toBeNull();
    expect(serializeCanvas(view!.model)).not.toContain('prop p');
  });

  it('previews on hover and hides 160 ms after leaving; a pinned panel stays', () => {
    vi.useFakeTimers();
    mount();
    const group = q('.qn-canvas-node[data-node-id="p"]');
    nodeShape('p').dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
    expect(isOpen()).toBe(true);
    nodeShape('p').dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: q('.qn-canvas-svg') }));
    vi.advanceTimersByTime(150);
    expect(isOpen()).toBe(true);
    vi.advanceTimersByTime(20);
    expect(isOpen()).toBe(false);
    press(badge('p'));
    expect(isOpen()).toBe(true);
    group
      .querySelector('.qn-canvas-node-rect')!
      .dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: q('.qn-canvas-svg') }));
    vi.advanceTimersByTime(500);
    expect(isOpen()).toBe(true);
    // The badge press neither selected nor started anything on the node.
    expect(selected()).toEqual([]);
    press(badge('p'));
    expect(isOpen()).toBe(false);
  });

  it('closes on a press outside it, pinned or not', () => {
    mount();
    press(badge('p'));
    press(q('.qn-canvas-svg'));
    expect(isOpen()).toBe(false);
  });
});
