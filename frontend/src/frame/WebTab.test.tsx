import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { WEB_TAB_CLOSED, WebTab } from './WebTab';

describe('the web tab', () => {
  it('shows the page in a frame sandboxed to scripts and its own origin, titled with its path', () => {
    const { container, rerender } = render(<WebTab path="/home/u/.orrery/map #1.html" active rev={0} />);
    const frame = container.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.title).toBe('/home/u/.orrery/map #1.html');
    expect(frame.getAttribute('src')).toBe(
      `asset://localhost/${encodeURIComponent('/home/u/.orrery/map #1.html')}?rev=0`,
    );
    expect(frame.getAttribute('allow')).toBeNull();
    // Opening it again raises the revision, which reloads the same frame.
    rerender(<WebTab path="/home/u/.orrery/map #1.html" active={false} rev={1} />);
    expect(container.querySelector('iframe')).toBe(frame);
    expect(frame.getAttribute('src')).toMatch(/\?rev=1$/);
    expect((container.firstChild as HTMLElement).hidden).toBe(true);
  });

  it('points the frame at an empty page while it is still in the document, as its tab closes', () => {
    const { container, unmount } = render(<WebTab path="/home/u/.orrery/starmap.html" active rev={0} />);
    const frame = container.querySelector('iframe')!;
    const tab = frame.parentElement!;
    let atRemoval: { src: string | null; connected: boolean } | null = null;
    const removeChild = container.removeChild.bind(container);
    container.removeChild = <T extends Node>(child: T): T => {
      if ((child as Node) === tab) atRemoval = { src: frame.getAttribute('src'), connected: frame.isConnected };
      return removeChild(child);
    };
    unmount();
    expect(atRemoval).toEqual({ src: WEB_TAB_CLOSED, connected: true });
  });
});
