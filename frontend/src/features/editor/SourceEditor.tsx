// The source editor: the whole text of the active document in CodeMirror,
// written straight back into the tab on every change; one visit is one undo
// step of the document. Loaded on first use.

import { useEffect, useRef } from 'react';
import { Annotation, type ChangeSet, Compartment, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import { lineBreakOf, withLineBreak } from '../../core/documents/lineBreaks';
import { useAppStore } from '../../core/store/appStore';
import { completionRegistry } from '../../core/registries/registries';
import { escapeRegExp } from '../../core/search/variantSearch';
import { setSourceTopReader, takeSourceOpening } from './readingPlace';
import { sourceEditorColorScheme, sourceEditorExtensions, sourceEditorTheme } from './sourceSetup';

export async function providerCompletionSource(context: CompletionContext): Promise<CompletionResult | null> {
  for (const provider of completionRegistry.getItems()) {
    const match = context.matchBefore(new RegExp(`${escapeRegExp(provider.trigger)}[^\\n\\]]*$`));
    if (!match || !match.text.startsWith(provider.trigger)) continue;
    const query = match.text.slice(provider.trigger.length);
    const items = await provider.provide(query);
    if (!items || items.length === 0) continue;
    return {
      from: match.from + provider.trigger.length,
      options: items.map((item) => ({ label: item.label, detail: item.detail, apply: item.insert ?? item.label })),
      filter: false,
    };
  }
  return null;
}

/** Marks the editor's changes that only take in the tab's text. */
const fromTab = Annotation.define<boolean>();

function textOf(tabId: string): string | null {
  return useAppStore.getState().tabs.find((t) => t.id === tabId)?.rawMarkdown ?? null;
}

/** The one change that turns the editor's text into `next`: the middle between a common start and end. */
export function changedPart(now: string, next: string): { from: number; to: number; insert: string } {
  const plain = next.replace(/\r\n?/g, '\n');
  let start = 0;
  while (start < now.length && start < plain.length && now[start] === plain[start]) start++;
  let end = 0;
  while (
    end < now.length - start &&
    end < plain.length - start &&
    now[now.length - 1 - end] === plain[plain.length - 1 - end]
  )
    end++;
  return { from: start, to: now.length - end, insert: plain.slice(start, plain.length - end) };
}

/** `text` with `changes` made on it: only the changed parts are new, the rest is shared. */
export function withChanges(text: string, changes: ChangeSet): string {
  let made = '';
  let at = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    made += text.slice(at, fromA) + inserted.toString();
    at = toA;
  });
  return made + text.slice(at);
}

export default function SourceEditor() {
  const tabId = useAppStore((s) => s.activeTabId);
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const lastSent = useRef('');
  const sizeSlot = useRef(new Compartment());
  const schemeSlot = useRef(new Compartment());

  useEffect(() => {
    const element = host.current;
    if (!element || !tabId) return;
    const { rawMarkdown, fontSize, theme } = useAppStore.getState();
    const atOpen = rawMarkdown;
    lastSent.current = atOpen;
    // The editor keeps "\n" line breaks; a file whose lines end in CRLF gets them back, and a
    // visit without typing writes nothing.
    let lineBreak = lineBreakOf(atOpen);
    const textOfEditor = (state: EditorState) => withLineBreak(state.doc.toString(), lineBreak);
    // While the last text sent is the editor's own text character for character (no "\r" in
    // it), each change is made on it instead of copying the whole note out of the editor.
    let sentIsEditorText = !atOpen.includes('\r');
    // The text the file holds, as far as this tab knows: typing undone back to it leaves
    // nothing unsaved. Null while the tab holds changes from before this visit.
    const atOpenTab = useAppStore.getState().tabs.find((t) => t.id === tabId);
    let onDisk: string | null = atOpenTab && !atOpenTab.docDirty ? atOpen : null;
    const editor = new EditorView({
      parent: element,
      state: EditorState.create({
        doc: atOpen,
        extensions: [
          ...sourceEditorExtensions({
            fontSize,
            theme,
            completion: providerCompletionSource,
            sizeSlot: sizeSlot.current,
            schemeSlot: schemeSlot.current,
          }),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged || update.transactions.every((t) => t.annotation(fromTab))) return;
            // Every change reaches the tab's text at once; what follows from it (the rendering)
            // waits for a pause in the typing on its own side.
            const text =
              sentIsEditorText && !update.transactions.some((t) => t.annotation(fromTab))
                ? withChanges(lastSent.current, update.changes)
                : textOfEditor(update.state);
            if (text === lastSent.current) return;
            lastSent.current = text;
            const store = useAppStore.getState();
            store.setDocRawLive(tabId, text);
            if (text === onDisk) store.setDocDirty(tabId, false);
          }),
        ],
      }),
    });
    view.current = editor;
    editor.focus();
    // The reading place of the rendered page the editor takes over; its offsets count "\r\n" as
    // two characters, the editor's as one.
    const opening = takeSourceOpening(tabId);
    if (opening !== null) {
      const crlfBefore = atOpen.slice(0, opening).split('\r\n').length - 1;
      const at = Math.min(Math.max(0, opening - crlfBefore), editor.state.doc.length);
      editor.dispatch({ effects: EditorView.scrollIntoView(at, { y: 'start' }) });
    }
    setSourceTopReader(tabId, () => {
      const current = view.current;
      if (!current) return null;
      const y = current.scrollDOM.getBoundingClientRect().top - current.documentTop;
      const line = current.lineBlockAtHeight(Math.max(0, y));
      const into = line.height > 0 ? Math.min(1, Math.max(0, (y - line.top) / line.height)) : 0;
      const at = line.from + Math.round(into * (line.to - line.from));
      const crlfBefore = lineBreak === '\r\n' ? current.state.doc.lineAt(at).number - 1 : 0;
      return { text: textOfEditor(current.state), offset: at + crlfBefore };
    });
    const unsubscribe = useAppStore.subscribe((s, prev) => {
      const current = view.current;
      if (!current) return;
      if (s.tabs !== prev.tabs) {
        // A save while the editor is open: what the file holds now.
        const tab = s.tabs.find((t) => t.id === tabId);
        if (tab && !tab.docDirty) onDisk = tab.rawMarkdown;
      }
      if (s.rawMarkdown !== prev.rawMarkdown && s.activeTabId === tabId) {
        const text = s.rawMarkdown;
        if (text !== lastSent.current && text !== textOfEditor(current.state)) {
          lastSent.current = text;
          lineBreak = lineBreakOf(text);
          sentIsEditorText = !text.includes('\r');
          // Only the part that differs is replaced, so the caret and the scroll stay where they can.
          current.dispatch({ changes: changedPart(current.state.doc.toString(), text), annotations: fromTab.of(true) });
        }
      }
      if (s.fontSize !== prev.fontSize)
        current.dispatch({ effects: sizeSlot.current.reconfigure(sourceEditorTheme(s.fontSize)) });
      if (s.theme !== prev.theme)
        current.dispatch({ effects: schemeSlot.current.reconfigure(sourceEditorColorScheme(s.theme)) });
    });

    return () => {
      setSourceTopReader(tabId, null);
      unsubscribe();
      const now = textOf(tabId) ?? atOpen;
      if (now !== atOpen) useAppStore.getState().pushUndoSnapshot(tabId, atOpen);
      editor.destroy();
      view.current = null;
    };
  }, [tabId]);

  return <div ref={host} className="h-full w-full overflow-hidden kova-source-editor" />;
}
