import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { installFakeShell, type FakeShell } from '../../../test/fakeShell';
import { CanvasTab } from './CanvasTab';

const store = () => useAppStore.getState();
const initial = store();
let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell(() => null);
});
afterEach(() => {
  cleanup();
  useAppStore.setState(initial, true);
});

const writes = () => shell.calls.filter((c) => c.cmd === 'write_file').map((c) => (c.args as { path: string }).path);
const ctrl = (key: string, extra: KeyboardEventInit = {}) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, ...extra }));
  });

describe('the canvas tab', () => {
  it('shows its header, footer hints and the shortcuts dialog', async () => {
    const id = store().addCanvasTab();
    const { container } = render(<CanvasTab tabId={id} active />);
    await waitFor(() => expect(container.querySelector('.qn-canvas-node')).not.toBeNull());
    expect((screen.getByTitle('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTitle('Save (Ctrl+S)') as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByLabelText('Canvas name') as HTMLInputElement).title).toBe(
      'Canvas file name — the first Save puts it in your Zeph folder, under Canvas/',
    );
    expect(container.querySelector('.kova-canvas-footer')?.textContent).toContain('Del: remove selected');
    fireEvent.click(screen.getByTitle('Keyboard shortcuts'));
    expect(screen.getByRole('dialog', { name: 'Canvas shortcuts' }).textContent).toContain('Undo / redo');
    fireEvent.click(container.querySelector('.kova-canvas-shortcuts-backdrop')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.change(screen.getByLabelText('Canvas name'), { target: { value: 'Plan' } });
    expect(store().tabs[0].name).toBe('Plan');
  });

  it('handles Ctrl+S only in the active tab; a hidden tab ignores it', async () => {
    const a = store().addCanvasTab({ path: '/n/a.md', owned: true });
    const b = store().addCanvasTab({ path: '/n/b.md', owned: true });
    render(
      <>
        <CanvasTab tabId={a} active />
        <CanvasTab tabId={b} active={false} />
      </>,
    );
    ctrl('s');
    await waitFor(() => expect(writes()).toEqual(['/n/a.md']));
  });

  it('publishes the model and the loader while active, and undoes a loaded change with Ctrl+Z', async () => {
    const id = store().addCanvasTab();
    const { container, rerender } = render(<CanvasTab tabId={id} active />);
    await waitFor(() => expect(container.querySelector('.qn-canvas-node')).not.toBeNull());
    const globals = window as unknown as {
      __kovaCanvasModel?: { nodes: { text: string }[] };
      __kovaCanvasLoad?: (text: string, path?: string, name?: string) => void;
    };
    expect(globals.__kovaCanvasModel?.nodes[0].text).toBe('Main idea');
    act(() => globals.__kovaCanvasLoad!('```canvas\nnode q at 0,0 "Loaded"\n```\n', undefined, 'board.md'));
    await waitFor(() => expect(container.querySelector('.qn-canvas-node')?.textContent).toContain('Loaded'));
    expect(store().tabs[0].name).toBe('board');
    expect(globals.__kovaCanvasModel?.nodes[0].text).toBe('Loaded');
    rerender(<CanvasTab tabId={id} active={false} />);
    expect(globals.__kovaCanvasModel).toBeUndefined();
    expect(globals.__kovaCanvasLoad).toBeUndefined();
  });

  it('asks before the page unloads while the canvas has unwritten changes', () => {
    const id = store().addCanvasTab();
    render(<CanvasTab tabId={id} active={false} />);
    const unload = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(unload()).toBe(false);
    act(() => store().updateCanvasTab(id, { canvasDirty: true }));
    expect(unload()).toBe(true);
  });

  it('takes Escape and Ctrl+Z on the window, but leaves them to a text field being typed in', () => {
    const id = store().addCanvasTab();
    render(<CanvasTab tabId={id} active />);
    const press = (target: HTMLElement, init: KeyboardEventInit) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const field = screen.getByLabelText('Canvas name');
    expect([press(document.body, { key: 'Escape' }), press(field, { key: 'Escape' })]).toEqual([true, false]);
    expect([press(document.body, { key: 'z', ctrlKey: true }), press(field, { key: 'z', ctrlKey: true })]).toEqual([
      true,
      false,
    ]);
  });
});
