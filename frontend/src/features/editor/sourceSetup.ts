// The source editor's CodeMirror set-up without the store: its extensions in their order and its
// two reconfigurable styles. The editor component adds what ties it to the tab; the typing bench
// builds the same editor in a bare window from here.

import { Compartment, type Extension } from '@codemirror/state';
import { EditorView, highlightActiveLine, keymap } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { indentOnInput } from '@codemirror/language';
import { autocompletion, type CompletionSource } from '@codemirror/autocomplete';
import { sourceSelection } from './sourceCaret';
import { sourceHighlighting } from './sourceHighlight';
import { sourceMarkdown } from './sourceMarkdown';

export function sourceEditorTheme(size: number): Extension {
  return EditorView.theme({
    '&': { color: 'var(--text-color)', backgroundColor: 'transparent', fontSize: `${size}px`, height: '100%' },
    '.cm-scroller': {
      fontFamily:
        "'Ubuntu Mono', ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, 'Liberation Mono', var(--kova-cjk-mono), monospace",
      lineHeight: '1.7',
      padding: '1.5rem max(1.5rem, calc((100% - 50rem) / 2))',
    },
    '.cm-content': { caretColor: 'var(--link-color)' },
    '&.cm-focused': { outline: 'none' },
    '.kova-source-caret, .cm-dropCursor': { borderLeftColor: 'var(--link-color)' },
    '.cm-activeLine': {
      backgroundColor: 'var(--edit-active-bg, color-mix(in srgb, var(--text-color) 4%, transparent))',
    },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': {
      backgroundColor: 'color-mix(in srgb, var(--link-color) 22%, transparent)',
    },
    '.cm-gutters': { display: 'none' },
  });
}

export function sourceEditorColorScheme(theme: string): Extension {
  return EditorView.theme({}, { dark: theme === 'dark' });
}

export interface SourceEditorSetup {
  fontSize: number;
  theme: string;
  completion: CompletionSource;
  sizeSlot: Compartment;
  schemeSlot: Compartment;
}

/** The editor's extensions, in their order, before the listener that hands its text on. */
export function sourceEditorExtensions({
  fontSize,
  theme,
  completion,
  sizeSlot,
  schemeSlot,
}: SourceEditorSetup): Extension[] {
  return [
    history(),
    // Tab indents the lines of the selection and Shift+Tab takes it back, so the keys
    // stay in the editor; Escape, then Tab, moves the focus on.
    keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
    sourceMarkdown(),
    autocompletion({ override: [completion] }),
    sourceHighlighting(),
    indentOnInput(),
    sourceSelection(),
    highlightActiveLine(),
    EditorView.lineWrapping,
    sizeSlot.of(sourceEditorTheme(fontSize)),
    schemeSlot.of(sourceEditorColorScheme(theme)),
  ];
}
