import { act, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { describe, expect, it } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import { DocumentTitleHeader } from './DocumentTitleHeader';
import { PaneToolbar } from './PaneToolbar';
import { TabStrip } from './TabStrip';

/** Renders `parts` under a profiler; returns how many times they were drawn so far. */
function drawCount(parts: React.ReactNode): () => number {
  let commits = 0;
  render(
    <Profiler id="frame" onRender={() => commits++}>
      {parts}
    </Profiler>,
  );
  return () => commits;
}

describe('a key in the source editor and the frame around it', () => {
  it('leaves the tab strip, the toolbar and the title as they were drawn', () => {
    const s = useAppStore.getState();
    const id = s.addTab('/notes/long.md', `# Long\n\n${'Some words. '.repeat(2000)}`);
    s.setDocEditMode(id, true);
    s.setDocSourceMode(id, true);
    s.setDocRawLive(id, `${useAppStore.getState().rawMarkdown}x`);
    const draws = drawCount(
      <>
        <TabStrip />
        <PaneToolbar tabId={id} onSave={() => {}} />
        <DocumentTitleHeader />
      </>,
    );
    const before = draws();
    for (const key of 'abc') act(() => s.setDocRawLive(id, `${useAppStore.getState().rawMarkdown}${key}`));
    expect(draws()).toBe(before);
    // What the frame does show of the tab is drawn again: here its unsaved mark.
    act(() => s.setDocDirty(id, false));
    expect(draws()).toBeGreaterThan(before);
  });

  it('draws again the title of a tab without a file as its first line is typed', () => {
    const s = useAppStore.getState();
    const id = s.addTab('', '# Shop\n\nmilk\n');
    s.setDocEditMode(id, true);
    s.setDocSourceMode(id, true);
    render(<TabStrip />);
    expect(screen.getByText('Shop')).toBeTruthy();
    act(() => s.setDocRawLive(id, '# Shopping\n\nmilk\n'));
    expect(screen.getByText('Shopping')).toBeTruthy();
    const draws = drawCount(<TabStrip />);
    const before = draws();
    act(() => s.setDocRawLive(id, '# Shopping\n\nmilk, eggs\n'));
    expect(draws()).toBe(before);
  });

  it('draws the toolbar again when typing makes the text a canvas document or no longer one', () => {
    const s = useAppStore.getState();
    const canvas = '---\nlayout: canvas\n---\n\n```canvas\nnode\n```\n';
    const id = s.addTab('/notes/board.md', canvas);
    s.setDocEditMode(id, true);
    render(<PaneToolbar tabId={id} onSave={() => {}} />);
    // Undo, redo and save show for a document edited as text, not for a canvas.
    const buttons = () => document.querySelectorAll('.kova-pane-toolbar button').length;
    const asCanvas = buttons();
    act(() => s.setDocRawLive(id, `${canvas}more\n`));
    expect(buttons()).toBeGreaterThan(asCanvas);
    act(() => s.setDocRawLive(id, canvas));
    expect(buttons()).toBe(asCanvas);
  });
});
