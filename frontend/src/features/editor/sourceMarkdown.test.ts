// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorSelection, EditorState } from '@codemirror/state';
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { insertNewlineContinueMarkup } from '@codemirror/lang-markdown';
import { TreeFragment, type Tree } from '@lezer/common';
import { cutAtDoublingPositions, sourceMarkdown } from './sourceMarkdown';
import { mixedDocument } from '../../test/mixedMarkdown';

const parser = sourceMarkdown().language.parser;
const freshTree = (text: string) => parser.parse(text).toString();

function parseToEnd(text: string, fragments: readonly TreeFragment[]): Tree {
  const parse = parser.startParse(text, fragments);
  for (;;) {
    const done = parse.advance();
    if (done) return done;
  }
}

describe('the source editor parser', () => {
  it('gives the tree of a fresh parse after edits anywhere in a long note', () => {
    let text = mixedDocument(120);
    let tree = parser.parse(text);
    const edits: [where: number, removed: number, inserted: string][] = [
      [text.length - 5, 0, 'x'],
      [text.length - 1, 0, '\n\n- new item'],
      [5000, 0, '```\n'], // an open fence swallows the rest
      [5000, 4, ''],
      [40_000, 0, '\n\n'],
      [20_000, 30, ''],
      [2048, 0, '> '],
      [70_000, 0, '<div>\n'],
      [0, 0, '    '],
    ];
    for (const [where, removed, inserted] of edits) {
      const at = Math.min(where, text.length);
      const after = text.slice(0, at) + inserted + text.slice(at + removed);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [
        { fromA: at, toA: at + removed, fromB: at, toB: at + inserted.length },
      ]);
      tree = parseToEnd(after, fragments);
      text = after;
      expect(tree.toString(), `edit at ${at}`).toBe(freshTree(text));
    }
  });

  it('gives the tree of a fresh parse while typing through the editor state', () => {
    const support = sourceMarkdown();
    let state = EditorState.create({ doc: mixedDocument(60), extensions: [support] });
    ensureSyntaxTree(state, state.doc.length, 10_000);
    for (const [i, key] of [...'ab\n\n- c'].entries()) {
      const at = i % 2 === 0 ? state.doc.length : Math.floor(state.doc.length / 2);
      state = state.update({ changes: { from: at, insert: key } }).state;
      const tree = ensureSyntaxTree(state, state.doc.length, 10_000);
      expect(tree?.toString()).toBe(freshTree(state.doc.toString()));
    }
  });

  it('keeps the Markdown commands working: Enter continues a list', () => {
    let state = EditorState.create({
      doc: '- one',
      selection: EditorSelection.cursor(5),
      extensions: [sourceMarkdown()],
    });
    insertNewlineContinueMarkup({ state, dispatch: (tr) => (state = tr.state) });
    expect(state.doc.toString()).toBe('- one\n- ');
  });

  it.each([
    ['a short fragment stays whole', [[0, 1000]], [[0, 1000, false, false]]],
    [
      'a fragment from the start is cut at doubling positions',
      [[0, 9000]],
      [
        [0, 2048, false, true],
        [2048, 4096, true, true],
        [4096, 8192, true, true],
        [8192, 9000, true, false],
      ],
    ],
    [
      'a cut too close to the start is skipped',
      [[1500, 5000]],
      [
        [1500, 4096, false, true],
        [4096, 5000, true, false],
      ],
    ],
  ] as const)('%s', (_case, fragments, pieces) => {
    const tree = parser.parse('x');
    const cut = cutAtDoublingPositions(fragments.map(([from, to]) => new TreeFragment(from, to, tree, 0)));
    expect(cut.map((f) => [f.from, f.to, f.openStart, f.openEnd])).toEqual(pieces);
  });
});

describe('the source editor parsing ahead', () => {
  afterEach(() => vi.useRealTimers());

  it('parses the whole note in short steps once typing pauses, and again after an edit', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const host = document.createElement('div');
    document.body.append(host);
    const view = new EditorView({
      parent: host,
      state: EditorState.create({ doc: mixedDocument(600), extensions: [sourceMarkdown()] }),
    });
    const whole = () => syntaxTreeAvailable(view.state, view.state.doc.length);
    try {
      expect(whole()).toBe(false);
      vi.advanceTimersByTime(200);
      expect(whole()).toBe(false);
      let steps = 0;
      for (; steps < 1000 && !whole(); steps++) vi.advanceTimersByTime(1);
      expect(whole()).toBe(true);
      expect(steps).toBeGreaterThan(1);
      expect(syntaxTree(view.state).toString()).toBe(freshTree(view.state.doc.toString()));

      view.dispatch({ changes: { from: 0, insert: '```\n' } }); // an open fence: everything after changes
      for (let step = 0; step < 1000 && !whole(); step++) vi.advanceTimersByTime(10);
      expect(syntaxTree(view.state).toString()).toBe(freshTree(view.state.doc.toString()));
    } finally {
      view.destroy();
      host.remove();
    }
  });
});
