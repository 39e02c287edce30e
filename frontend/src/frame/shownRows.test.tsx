import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import { OUTLINE_ROW_HEIGHT, OutlinePanel } from './sidePanels';

const headings = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `h-${i}`, text: `Heading ${i}`, level: 2 }));
const shownTexts = (root: HTMLElement) => [...root.querySelectorAll('.kova-outline-row a')].map((a) => a.textContent);

afterEach(() => vi.restoreAllMocks());

describe('the outline of a long document', () => {
  it('draws the rows near the section view, follows its scrolling, and draws a short outline whole', () => {
    useAppStore.setState({ headings: [], tabs: [], activeTabId: null, bookmarks: [] });
    const { container } = render(
      <div className="kova-section-body">
        <OutlinePanel />
      </div>,
    );
    const section = container.querySelector<HTMLElement>('.kova-section-body')!;
    Object.defineProperty(section, 'clientHeight', { value: 10 * OUTLINE_ROW_HEIGHT });
    let scrolled = 0;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const top = this.classList.contains('kova-outline') ? -scrolled : 0;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
    });

    // The headings arrive after the panel is on the page, as a long rendering's parts do.
    act(() => useAppStore.setState({ headings: headings(5000) }));
    const first = shownTexts(container);
    expect(first[0]).toBe('Heading 0');
    expect(first.length).toBeLessThan(100);
    expect(container.querySelector<HTMLElement>('.kova-outline')!.style.height).toBe(`${5000 * OUTLINE_ROW_HEIGHT}px`);

    scrolled = 3000 * OUTLINE_ROW_HEIGHT;
    fireEvent.scroll(section);
    const later = shownTexts(container);
    expect(later).toContain('Heading 3000');
    expect(later).toContain('Heading 3009');
    expect(later).not.toContain('Heading 0');
    const row = [...container.querySelectorAll<HTMLElement>('.kova-outline-row')].find(
      (li) => li.textContent === 'Heading 3000',
    );
    expect(row!.style.top).toBe(`${3000 * OUTLINE_ROW_HEIGHT}px`);

    act(() => useAppStore.setState({ headings: headings(150) }));
    expect(shownTexts(container)).toHaveLength(150);
  });
});

describe('the heading being read, in the outline', () => {
  it('is marked within the animation frame that measures it, not a frame later', () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((run) => frames.push(run));
    const doc = document.createElement('div');
    for (const h of headings(3)) {
      const el = document.createElement('h2');
      el.id = h.id;
      el.getClientRects = () => [{}] as unknown as DOMRectList;
      el.getBoundingClientRect = () => ({ top: 100 * Number(h.id.slice(2)) }) as DOMRect;
      doc.append(el);
    }
    document.body.append(doc);
    Object.defineProperty(window, 'innerHeight', { value: 1000, configurable: true });
    useAppStore.setState({ headings: [], tabs: [], activeTabId: null, bookmarks: [] });
    const { container } = render(<OutlinePanel />);
    act(() => useAppStore.setState({ headings: headings(3) }));
    expect(container.querySelector('.is-current')).toBeNull();

    // Outside React's act, as the browser runs the frame: what it marks is on the page when it returns.
    frames.splice(0).forEach((run) => run(0));
    expect(container.querySelector('.is-current')?.textContent).toBe('Heading 2');
    doc.remove();
  });
});
