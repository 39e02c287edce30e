// Syntax colours of the source editor, taken from the page's syntax palette so they read in
// both themes (the editor's stock palette is made for a light ground only: its link and markup
// colours all but vanish on the dark one).

import { HighlightStyle, syntaxTree } from '@codemirror/language';
import { Prec, RangeSetBuilder, type Extension } from '@codemirror/state';
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { NodeProp, Tree, TreeBuffer } from '@lezer/common';
import { highlightTree, tags } from '@lezer/highlight';

export const sourceHighlightStyle = HighlightStyle.define([
  { tag: tags.meta, color: 'var(--hl-comment)' },
  { tag: tags.link, textDecoration: 'underline' },
  { tag: tags.heading, textDecoration: 'underline', fontWeight: 'bold' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.keyword, color: 'var(--hl-keyword)' },
  { tag: [tags.atom, tags.bool, tags.url, tags.contentSeparator, tags.labelName], color: 'var(--hl-function)' },
  { tag: [tags.literal, tags.inserted], color: 'var(--hl-string)' },
  { tag: [tags.string, tags.deleted, tags.invalid], color: 'var(--hl-builtin)' },
  { tag: [tags.regexp, tags.escape, tags.special(tags.string)], color: 'var(--hl-number)' },
  {
    tag: [tags.definition(tags.variableName), tags.local(tags.variableName), tags.definition(tags.propertyName)],
    color: 'var(--hl-attr)',
  },
  { tag: [tags.typeName, tags.namespace, tags.className], color: 'var(--hl-type)' },
  { tag: [tags.special(tags.variableName), tags.macroName], color: 'var(--hl-symbol)' },
  { tag: tags.comment, color: 'var(--hl-comment)' },
]);

/**
 * The part of `tree` that highlighting [from, to) walks: its anonymous balancing nodes keep
 * only the children that reach into the range. The highlighter steps through a node's children
 * one by one, so at the end of a long note it would otherwise pass every block before the
 * screen on each key. Positions and named nodes are the tree's own, so the styles are the same.
 */
export function treeAround(tree: Tree, from: number, to: number): Tree {
  return new Tree(tree.type, ...childrenAround(tree, 0, from, to), tree.length);
}

function childrenAround(tree: Tree, offset: number, from: number, to: number): [Tree['children'], number[]] {
  const children: (Tree | TreeBuffer)[] = [];
  const positions: number[] = [];
  tree.children.forEach((child, i) => {
    const start = offset + tree.positions[i];
    const end = start + child.length;
    if (end < from || start > to) return;
    let kept = child;
    if (child instanceof Tree && child.type.isAnonymous && !child.prop(NodeProp.mounted)) {
      const [inner, innerPositions] = childrenAround(child, start, from, to);
      if (inner.length === 0) return;
      kept = new Tree(child.type, inner, innerPositions, child.length);
    }
    children.push(kept);
    positions.push(tree.positions[i]);
  });
  return [children, positions];
}

class SourceHighlighter {
  decorations: DecorationSet;
  private tree: Tree;
  private decoratedTo: number;
  private readonly marks = new Map<string, Decoration>();

  constructor(view: EditorView) {
    this.tree = syntaxTree(view.state);
    this.decorations = this.build(view);
    this.decoratedTo = view.viewport.to;
  }

  update(update: ViewUpdate) {
    const tree = syntaxTree(update.state);
    const { viewport } = update.view;
    const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
    // While the parser has not reached the screen yet, the old marks moved with the edit stand.
    if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
      this.decorations = this.decorations.map(update.changes);
      this.decoratedTo = decoratedTo;
    } else if (tree !== this.tree || update.viewportChanged) {
      this.tree = tree;
      this.decorations = this.build(update.view);
      this.decoratedTo = viewport.to;
    }
  }

  private build(view: EditorView): DecorationSet {
    if (!this.tree.length) return Decoration.none;
    const builder = new RangeSetBuilder<Decoration>();
    for (const { from, to } of view.visibleRanges) {
      highlightTree(
        treeAround(this.tree, from, to),
        sourceHighlightStyle,
        (start, end, style) => builder.add(start, end, this.mark(style)),
        from,
        to,
      );
    }
    return builder.finish();
  }

  private mark(style: string): Decoration {
    let mark = this.marks.get(style);
    if (!mark) this.marks.set(style, (mark = Decoration.mark({ class: style })));
    return mark;
  }
}

/** Syntax highlighting of the source editor in the palette above. */
export function sourceHighlighting(): Extension {
  return [
    Prec.high(ViewPlugin.fromClass(SourceHighlighter, { decorations: (plugin) => plugin.decorations })),
    sourceHighlightStyle.module ? EditorView.styleModule.of(sourceHighlightStyle.module) : [],
  ];
}
