// Quote blocks whose first line carries a kind marker such as [!INFO] become
// coloured boxes headed by the kind's fixed title.

import type { MdNode } from '../../../render/pipeline/mdastTypes';
import { walk } from '../../../render/pipeline/mdastTypes';
import { mayHold, type SourceFile } from './blockGrammar';

export type CalloutStyle = 'note' | 'tip' | 'important' | 'warning' | 'caution';

export const calloutKinds: Record<string, { style: CalloutStyle; title: string }> = {
  NOTE: { style: 'note', title: 'Note' },
  TIP: { style: 'tip', title: 'Tip' },
  IMPORTANT: { style: 'important', title: 'Important' },
  WARNING: { style: 'warning', title: 'Warning' },
  CAUTION: { style: 'caution', title: 'Caution' },
  INFO: { style: 'note', title: 'Info' },
  WARN: { style: 'caution', title: 'Warning' },
  ZEN: { style: 'tip', title: 'Insight' },
  DANGER: { style: 'caution', title: 'Danger' },
  ERROR: { style: 'caution', title: 'Error' },
  FAILURE: { style: 'caution', title: 'Failure' },
  BUG: { style: 'caution', title: 'Bug' },
  SUCCESS: { style: 'tip', title: 'Success' },
  QUESTION: { style: 'warning', title: 'Question' },
  TODO: { style: 'note', title: 'To Do' },
  ABSTRACT: { style: 'note', title: 'Abstract' },
  SUMMARY: { style: 'note', title: 'Summary' },
  EXAMPLE: { style: 'important', title: 'Example' },
};

export const calloutMarker = /^\[!([A-Z]+)\][ \t]*\r?\n?/i;

function convert(quote: MdNode): void {
  const paragraph = quote.children?.[0];
  if (paragraph?.type !== 'paragraph') return;
  const text = paragraph.children?.[0];
  if (text?.type !== 'text' || typeof text.value !== 'string') return;
  const match = calloutMarker.exec(text.value);
  if (!match) return;
  const kind = calloutKinds[match[1].toUpperCase()];
  if (!kind) return;
  text.value = text.value.slice(match[0].length);
  const children = paragraph.children!;
  if (text.value === '') {
    children.shift();
    if (children[0]?.type === 'break') children.shift();
    if (children.length === 0) quote.children!.shift();
  }
  const title: MdNode = {
    type: 'paragraph',
    data: { hName: 'div', hProperties: { className: ['callout-title'] } },
    children: [{ type: 'text', value: kind.title } as MdNode],
  } as MdNode;
  quote.children!.unshift(title);
  quote.data = {
    ...(quote.data ?? {}),
    hName: 'div',
    hProperties: { className: ['callout', `callout-${kind.style}`] },
  };
}

export function calloutBlocks() {
  return (tree: MdNode, file?: SourceFile) => {
    if (!mayHold(file, '[!')) return;
    walk(tree, (node) => {
      if (node.type === 'blockquote') convert(node);
    });
  };
}
