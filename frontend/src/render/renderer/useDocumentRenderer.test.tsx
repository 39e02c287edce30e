import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';

const rendered = vi.hoisted(() => [] as string[]);
vi.mock('./renderPlan', async (original) => ({
  ...(await original<typeof import('./renderPlan')>()),
  renderDocument: vi.fn(async (inputs: { text: string }) => {
    rendered.push(inputs.text);
    return { html: `<p>${inputs.text}</p>`, headings: [], theme: null, layout: null };
  }),
}));

const { SOURCE_RENDER_PAUSE_MS, useDocumentRenderer } = await import('./useDocumentRenderer');

function Renderer() {
  useDocumentRenderer();
  return null;
}

afterEach(() => {
  vi.useRealTimers();
  rendered.length = 0;
});

describe('the active document renderer', () => {
  it('behind the source editor renders once the typing pauses, and at once when the page shows again', async () => {
    vi.useFakeTimers();
    const s = useAppStore.getState();
    const id = s.addTab('/notes/long.md', 'start');
    render(<Renderer />);
    expect(rendered).toEqual(['start']);
    act(() => {
      s.setDocEditMode(id, true);
      s.setDocSourceMode(id, true);
    });
    rendered.length = 0;
    for (const text of ['start a', 'start ab', 'start abc']) {
      act(() => s.setDocRawLive(id, text));
      act(() => vi.advanceTimersByTime(SOURCE_RENDER_PAUSE_MS / 3));
    }
    expect(rendered).toEqual([]);
    expect(useAppStore.getState().rawMarkdown).toBe('start abc');
    await act(async () => vi.advanceTimersByTime(SOURCE_RENDER_PAUSE_MS));
    expect(rendered).toEqual(['start abc']);
    act(() => s.setDocRawLive(id, 'start abcd'));
    act(() => s.setDocSourceMode(id, false));
    expect(rendered).toEqual(['start abc', 'start abcd']);
  });

  it('renders each change at once in the rendered view', () => {
    const s = useAppStore.getState();
    const id = s.addTab('/notes/short.md', 'one');
    render(<Renderer />);
    act(() => s.commitDocEdit(id, 'one two'));
    expect(rendered).toEqual(['one', 'one two']);
  });
});
