import { afterEach, expect, it, vi } from 'vitest';
import { parseCanvas } from '../model/lineFormat';
import { mountCanvasView, type CanvasViewHandle } from './mountCanvasView';

vi.mock('../../../core/store/mobileUiStore', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../../core/store/mobileUiStore')>()),
  isMobile: true,
}));

let view: CanvasViewHandle | null = null;
afterEach(() => view?.destroy());

it('raises no canvas menu on a mobile device, and still keeps the browser menu away', () => {
  const host = document.createElement('div');
  document.body.append(host);
  view = mountCanvasView(host, parseCanvas('node a at 0,0 "Alpha"'), { editable: true });
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  host.querySelector('.qn-canvas-node-rect')!.dispatchEvent(event);
  expect(event.defaultPrevented).toBe(true);
  expect(host.querySelector<HTMLElement>('.qn-canvas-ctxmenu')!.hidden).toBe(true);
  expect(host.querySelectorAll('.qn-canvas-ctx-item')).toHaveLength(0);
  host.remove();
});

it('duplicates the selected node from the toolbar button that stands in for the menu', () => {
  const host = document.createElement('div');
  document.body.append(host);
  view = mountCanvasView(host, parseCanvas('node a at 0,0 "Alpha"'), { editable: true });
  host
    .querySelector('.qn-canvas-node-rect')!
    .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 1 }));
  host.querySelector<HTMLButtonElement>('.qn-canvas-node-toolbar [title="Duplicate"]')!.click();
  expect(view.model.nodes.map((n) => [n.id, n.x, n.y])).toEqual([
    ['a', 0, 0],
    ['n1', 24, 24],
  ]);
  host.remove();
});
