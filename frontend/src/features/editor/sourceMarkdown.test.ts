import { describe, expect, it } from 'vitest';
import { EditorSelection, EditorState } from '@codemirror/state';
import { ensureSyntaxTree } from '@codemirror/language';
import { insertNewlineContinueMarkup } from '@codemirror/lang-markdown';
import { TreeFragment, type Tree } from '@lezer/common';
import { cutAtDoublingPositions, sourceMarkdown } from './sourceMarkdown';

const parser = sourceMarkdown().language.parser;
const freshTree = (text: string) => parser.parse(text).toString();

// Every kind of block that can run on over blank lines or change what follows it.
function mixedDocument(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## Section ${i}`,
      '',
      `Text ${i} with **bold**, *emphasis*, \`code\` and a [link](https://example.com/${i}).`,
      'A second line of the same paragraph.',
      '',
      '- item one',
      '- item two',
      '',
      '  still the second item, loose',
      '',
      `${i}. ordered`,
      '',
      '> quoted',
      'lazy line',
      '',
      '```js',
      `const value = ${i};`,
      '',
      'const after = "a blank line inside";',
      '```',
      '',
      '| a | b |',
      '|---|---|',
      `| ${i} | x |`,
      '',
      '<div>',
      '',
      'html block',
      '</div>',
      '',
      '    indented code',
      '',
      '',
      '    more of it',
      '',
    );
  }
  return parts.join('\n');
}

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
