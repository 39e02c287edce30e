// Markdown language support for the source editor, with a parser that reuses more of the
// previous tree on each change and parses the rest of the note ahead while the editor is idle.
//
// The Markdown parser takes unchanged blocks from the old tree through a cursor that, at a
// document position p, only takes groups of blocks up to p / 4 characters long, and it fixes that
// size once per piece of old tree. An edit leaves one piece before it that starts at 0, so each
// key re-added every block before the caret one by one (10,000 of them in a 1 MB note). Cut at
// doubling positions, every piece starts far enough in to be taken in a few large groups. The
// pieces claim no more than the piece they came from, so the tree is the one a fresh parse gives.

import { markdown } from '@codemirror/lang-markdown';
import { ensureSyntaxTree, Language, LanguageSupport, syntaxTreeAvailable } from '@codemirror/language';
import { type EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { Parser, TreeFragment, type Input, type PartialParse } from '@lezer/common';

/** The first cut; later ones double it. Smaller pieces would each cost a step of their own. */
const FIRST_CUT = 2048;

/** Every fragment longer than its cut points split at FIRST_CUT · 2^k, the inner ends marked open. */
export function cutAtDoublingPositions(fragments: readonly TreeFragment[]): TreeFragment[] {
  const pieces: TreeFragment[] = [];
  for (const fragment of fragments) {
    const piece = (from: number, to: number, openEnd: boolean) =>
      new TreeFragment(
        from,
        to,
        fragment.tree,
        fragment.offset,
        from === fragment.from ? fragment.openStart : true,
        openEnd,
      );
    let from = fragment.from;
    for (let cut = FIRST_CUT; cut < fragment.to; cut *= 2) {
      if (cut <= from + FIRST_CUT / 2) continue;
      pieces.push(piece(from, cut, true));
      from = cut;
    }
    pieces.push(piece(from, fragment.to, fragment.openEnd));
  }
  return pieces;
}

/** The given parser, handed the old tree in pieces. */
class PieceReuseParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ): PartialParse {
    return this.inner.startParse(input, cutAtDoublingPositions(fragments), ranges);
  }
}

/** Typing pause before parsing on, and the length of one step of it. */
const AHEAD_PAUSE_MS = 300;
const AHEAD_STEP_MS = 8;

/**
 * Parses the rest of the note in short steps while the editor is idle. The editor parses little
 * past the screen, so after a jump to the end of a long note every key there spent up to 20 ms
 * parsing, and the editor's own catch-up ran in idle tasks of up to 100 ms that held up keys.
 */
const parseAhead = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;

    constructor(private readonly view: EditorView) {
      this.schedule(AHEAD_PAUSE_MS);
    }

    update(update: ViewUpdate) {
      if (update.docChanged) this.schedule(AHEAD_PAUSE_MS);
    }

    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }

    private schedule(pause: number) {
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = setTimeout(() => this.step(), pause);
    }

    private step() {
      this.timer = null;
      const { state } = this.view;
      if (syntaxTreeAvailable(state, state.doc.length)) return;
      // An unfinished step keeps its progress in the parse; the view takes the tree once it is whole.
      if (ensureSyntaxTree(state, state.doc.length, AHEAD_STEP_MS)) this.view.dispatch({});
      else this.schedule(0);
    }
  },
);

/** What `markdown()` gives, with its parser wrapped and the parse run ahead. The language data
 * stays the same, so the Markdown commands (list continuation, markup deletion) find their
 * language as before. */
export function sourceMarkdown(): LanguageSupport {
  const support = markdown();
  const language = new Language(support.language.data, new PieceReuseParser(support.language.parser), [], 'markdown');
  return new LanguageSupport(language, [support.support, parseAhead]);
}
