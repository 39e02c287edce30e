import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { useAppStore } from '../../core/store/appStore';
import SourceEditor from './SourceEditor';

function openInSource(text: string): { view: EditorView; tabId: string } {
  const s = useAppStore.getState();
  const tabId = s.addTab('/notes/source.md', text);
  s.setDocEditMode(tabId, true);
  s.setDocSourceMode(tabId, true);
  render(<SourceEditor />);
  const view = EditorView.findFromDOM(document.querySelector<HTMLElement>('.cm-editor')!)!;
  return { view, tabId };
}

const tab = (id: string) => useAppStore.getState().tabs.find((t) => t.id === id)!;
const typeAt = (view: EditorView, at: number, text: string) =>
  act(() => view.dispatch({ changes: { from: at, insert: text }, userEvent: 'input.type' }));

describe('the source editor', () => {
  it('hands every change to the tab at once, the final newline kept', () => {
    const { view, tabId } = openInSource('# Title\n\n- one\n');
    typeAt(view, 7, ' A');
    expect(tab(tabId).rawMarkdown).toBe('# Title A\n\n- one\n');
    expect(useAppStore.getState().rawMarkdown).toBe('# Title A\n\n- one\n');
    expect(tab(tabId).docDirty).toBe(true);
  });

  it('keeps Tab: it indents the line in the editor, Shift+Tab takes it back', () => {
    const { view, tabId } = openInSource('- one\n- two\n');
    // The test page answers a focused editor's selection writes within the update itself.
    act(() => view.contentDOM.blur());
    act(() => view.dispatch({ selection: { anchor: 11 } }));
    const press = (shiftKey: boolean) =>
      act(() => runScopeHandlers(view, new KeyboardEvent('keydown', { key: 'Tab', shiftKey }), 'editor'));
    let handled = false;
    act(() => {
      handled = runScopeHandlers(view, new KeyboardEvent('keydown', { key: 'Tab' }), 'editor');
    });
    expect(handled).toBe(true);
    expect(tab(tabId).rawMarkdown).toMatch(/^- one\n[ \t]+- two\n$/);
    press(true);
    expect(tab(tabId).rawMarkdown).toBe('- one\n- two\n');
  });

  it('typing undone back to the text of the file leaves nothing unsaved', () => {
    const { view, tabId } = openInSource('Plain.\n');
    typeAt(view, 6, 'x');
    expect(tab(tabId).docDirty).toBe(true);
    act(() => view.dispatch({ changes: { from: 6, to: 7 }, userEvent: 'delete.backward' }));
    expect(tab(tabId).rawMarkdown).toBe('Plain.\n');
    expect(tab(tabId).docDirty).toBe(false);
  });

  it('a CRLF file gets its line breaks back with each change', () => {
    const { view, tabId } = openInSource('a\r\nb\r\n');
    typeAt(view, 1, 'z');
    expect(tab(tabId).rawMarkdown).toBe('az\r\nb\r\n');
  });

  it('a note typed in after its text came from elsewhere hands on exactly the editor text', () => {
    const { view, tabId } = openInSource('first\nsecond\n');
    // The test page answers a focused editor's selection writes within the update itself.
    act(() => view.contentDOM.blur());
    typeAt(view, 5, '!');
    act(() => useAppStore.getState().updateDocTabMarkdown(tabId, 'a\r\nb\r\n'));
    typeAt(view, 1, 'x');
    expect(tab(tabId).rawMarkdown).toBe('ax\r\nb\r\n');
    act(() => useAppStore.getState().updateDocTabMarkdown(tabId, 'plain\nlines\n'));
    typeAt(view, 5, ' text');
    act(() =>
      view.dispatch({
        changes: [
          { from: 0, insert: '- ' },
          { from: 11, insert: '- ' },
        ],
        userEvent: 'input',
      }),
    );
    expect(tab(tabId).rawMarkdown).toBe('- plain text\n- lines\n');
    expect(tab(tabId).rawMarkdown).toBe(view.state.doc.toString());
    act(() => view.dispatch({ changes: { from: 2, to: 13 }, userEvent: 'delete' }));
    expect(tab(tabId).rawMarkdown).toBe('- - lines\n');
  });
});
