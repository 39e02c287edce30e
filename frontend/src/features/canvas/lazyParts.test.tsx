import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

vi.mock('./tab/CanvasTab', () => ({
  CanvasTab: ({ tabId }: { tabId: string }) => <div data-testid="editor">{tabId}</div>,
}));

import { LazyCanvasTab, preloadCanvasTab } from './lazyParts';

describe('the canvas editor door', () => {
  it('shows an empty tab until the editor is loaded, then the editor; once loaded, the editor at once', async () => {
    const first = render(<LazyCanvasTab tabId="t1" active />);
    expect(first.container.querySelector('.kova-canvas-tab')).not.toBeNull();
    expect(first.queryByTestId('editor')).toBeNull();
    await act(() => preloadCanvasTab());
    expect(first.getByTestId('editor').textContent).toBe('t1');
    first.unmount();
    const second = render(<LazyCanvasTab tabId="t2" active />);
    expect(second.getByTestId('editor').textContent).toBe('t2');
    second.unmount();
  });
});
