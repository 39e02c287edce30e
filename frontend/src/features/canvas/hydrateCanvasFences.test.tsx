import '../../test/pipelineSetup';
import { describe, expect, it, vi } from 'vitest';
import { hydrateCanvasFences, type CanvasFenceCallbacks } from './hydrateCanvasFences';

function renderedDocument(...fences: string[]): HTMLElement {
  const body = document.createElement('div');
  body.innerHTML =
    '<h2 id="goals">Goals</h2>' +
    fences
      .map((source) => `<pre><code class="language-canvas"></code></pre>`.replace('></code>', `>${source}</code>`))
      .join('<p>between</p>');
  document.body.append(body);
  return body;
}

const callbacks = (extra: Partial<CanvasFenceCallbacks> = {}): CanvasFenceCallbacks => ({
  onOpenFile: vi.fn(),
  onResolveSection: vi.fn(async () => null),
  ...extra,
});

const click = (el: Element | null) => el!.dispatchEvent(new MouseEvent('click', { bubbles: true }));

describe('canvas fences in rendered documents', () => {
  it('mounts each fence once, with its own edit button that hands over its text and place', async () => {
    const onEditInCanvas = vi.fn();
    const body = renderedDocument('node a at 0,0 "Goals"', 'node b at 0,0 "Other"');
    await hydrateCanvasFences(body, callbacks({ onEditInCanvas }));
    await hydrateCanvasFences(body, callbacks({ onEditInCanvas }));
    expect(body.querySelectorAll('.qn-canvas-inline').length).toBe(2);
    expect(body.querySelectorAll('.qn-canvas-svg').length).toBe(2);
    expect(body.querySelector('pre')).toBeNull();
    const buttons = body.querySelectorAll<HTMLButtonElement>('.qn-canvas-inline-edit');
    expect([...buttons].map((b) => [b.textContent, b.title])).toEqual([
      ['Edit in canvas', 'Open this canvas in the editor'],
      ['Edit in canvas', 'Open this canvas in the editor'],
    ]);
    click(buttons[1]);
    expect(onEditInCanvas).toHaveBeenCalledWith('node b at 0,0 "Other"', 1);
    body.remove();
  });

  it('offers no edit button without the callback, and badges the node whose text names a heading', async () => {
    const body = renderedDocument('node a at 0,0 "Goals"\nnode b at 300,0 "Elsewhere"');
    await hydrateCanvasFences(body, callbacks());
    expect(body.querySelector('.qn-canvas-inline-edit')).toBeNull();
    const badges = body.querySelectorAll('.qn-canvas-deepdive-badge');
    expect([...badges].map((b) => b.getAttribute('data-node-id'))).toEqual(['a']);
    const heading = body.querySelector('#goals')!;
    heading.scrollIntoView = vi.fn();
    click(badges[0]);
    expect(heading.classList.contains('qn-deepdive-target')).toBe(true);
    body.remove();
  });

  it('opens a linked node directly when no section reader is given', async () => {
    const body = renderedDocument('node a at 0,0 "Doc" link "notes/a.md"');
    const onOpenFile = vi.fn();
    await hydrateCanvasFences(body, { onOpenFile, onResolveSection: undefined as never });
    click(body.querySelector('.qn-canvas-node-link .qn-canvas-label'));
    expect(onOpenFile).toHaveBeenCalledWith('notes/a.md');
    expect(body.querySelector('.qn-canvas-deepdive-panel')).toBeNull();
    body.remove();
  });

  it('shows the newest section only, and nothing that arrives after the panel closed', async () => {
    const body = renderedDocument('node a at 0,0 "A" link "a.md#x"\nnode b at 300,0 "B" link "b.md#y"');
    const pending = new Map<string, (v: { title: string; md: string }) => void>();
    const onResolveSection = (link: string) =>
      new Promise<{ title: string; md: string }>((resolve) => pending.set(link, resolve));
    await hydrateCanvasFences(body, callbacks({ onResolveSection }));
    click(body.querySelector('[data-node-id="a"] .qn-canvas-label'));
    click(body.querySelector('[data-node-id="b"] .qn-canvas-label'));
    pending.get('b.md#y')!({ title: 'Section B', md: 'bee' });
    await new Promise((r) => setTimeout(r, 0));
    pending.get('a.md#x')!({ title: 'Section A', md: 'ay' });
    await new Promise((r) => setTimeout(r, 0));
    expect(body.querySelector('.qn-dd-title')!.textContent).toBe('Section B');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(body.querySelector('.qn-canvas-deepdive-panel')!.classList.contains('open')).toBe(false);
    click(body.querySelector('[data-node-id="a"] .qn-canvas-label'));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    pending.get('a.md#x')!({ title: 'Late', md: 'late' });
    await new Promise((r) => setTimeout(r, 0));
    expect(body.querySelector('.qn-dd-title')!.textContent).toBe('');
    body.remove();
  });

  it.each([
    ['replaced', (body: HTMLElement) => void (body.innerHTML = '<p>new text</p>')],
    ['removed', (body: HTMLElement) => body.remove()],
  ])('destroys the view when the content holding it is %s, window listeners and all', async (_name, change) => {
    const body = renderedDocument('node a at 0,0 "A" link "a.md#x"');
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    await hydrateCanvasFences(body, callbacks());
    const listeners = added.mock.calls.map(([type, listener]) => [type, listener]);
    expect(listeners.length).toBeGreaterThan(0);
    change(body);
    await new Promise((r) => setTimeout(r, 0));
    const gone = removed.mock.calls.map(([type, listener]) => [type, listener]);
    for (const listener of listeners) expect(gone).toContainEqual(listener);
    added.mockRestore();
    removed.mockRestore();
    body.remove();
  });

  it('keeps the view of a canvas moved within the page', async () => {
    const body = renderedDocument('node a at 0,0 "A"');
    const added = vi.spyOn(window, 'addEventListener');
    await hydrateCanvasFences(body, callbacks());
    const listeners = added.mock.calls.map(([, listener]) => listener);
    const removed = vi.spyOn(window, 'removeEventListener');
    const inline = body.querySelector('.qn-canvas-inline')!;
    const holder = document.createElement('div');
    body.append(holder);
    holder.append(inline);
    await new Promise((r) => setTimeout(r, 0));
    expect(removed.mock.calls.filter(([, listener]) => listeners.includes(listener))).toEqual([]);
    added.mockRestore();
    removed.mockRestore();
    body.remove();
  });
});
