// Enter in a block as an edit of the block's source at the caret: a paragraph or heading splits
// in two, a list gets a new item after the caret's line, a quote a new paragraph. Every other
// line of the block stays as written. Pure text; the caret is a marker character in the source.

import { emptyBlockPlaceholder as NB } from './blockSourceMap';
import { parsePlain } from './serializer';

/** Stands for the caret inside a block's source while it is split; never written. */
export const caretMark = '\ue000';

interface MdNode {
  type: string;
  depth?: number;
  ordered?: boolean | null;
  start?: number | null;
  spread?: boolean | null;
  checked?: boolean | null;
  children?: MdNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

const inlineMarkup = new Set(['strong', 'emphasis', 'delete', 'mark', 'highlight', 'link']);

function offsets(node: MdNode): [number, number] | null {
  const s = node.position?.start.offset;
  const e = node.position?.end.offset;
  return typeof s === 'number' && typeof e === 'number' ? [s, e] : null;
}

/** The inline markup around offset `at`, outermost first: what closes it before and opens it after. */
function markupAt(md: string, tree: MdNode, at: number): { open: string; close: string }[] {
  const out: { open: string; close: string }[] = [];
  const visit = (node: MdNode) => {
    const span = offsets(node);
    if (!span || span[0] > at || span[1] < at) return;
    const children = node.children ?? [];
    if (inlineMarkup.has(node.type) && children.length) {
      const inner0 = offsets(children[0])?.[0];
      const inner1 = offsets(children[children.length - 1])?.[1];
      if (inner0 !== undefined && inner1 !== undefined && inner0 > span[0] && inner0 <= at && at <= inner1)
        out.push({ open: md.slice(span[0], inner0), close: md.slice(inner1, span[1]) });
    }
    children.forEach(visit);
  };
  visit(tree);
  return out;
}

function parts(md: string): { head: string; tail: string; at: number; tree: MdNode } | null {
  const at = md.indexOf(caretMark);
  if (at < 0) return null;
  const tree = parsePlain(md) as unknown as MdNode | null;
  if (!tree) return null;
  return { head: md.slice(0, at), tail: md.slice(at + caretMark.length), at, tree };
}

const trimBlanksEnd = (text: string) => text.replace(/[ \t]+$/, '');
const trimBlanksStart = (text: string) => text.replace(/^[ \t]+/, '');

/** A paragraph or heading split at the caret: the first part keeps the kind, the second is a paragraph. */
export function splitTextBlock(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const node = p.tree.children?.[0];
  if (!node) return null;
  const markup = markupAt(md, p.tree, p.at);
  const closers = markup
    .map((m) => m.close)
    .reverse()
    .join('');
  const openers = markup.map((m) => m.open).join('');
  let head = trimBlanksEnd(p.head);
  let tail = p.tail;
  let after = '';
  let text = head;
  if (node.type === 'heading') {
    const setext = /(\r?\n[ \t]*(?:=+|-+)[ \t]*)$/.exec(tail);
    const atx = /^[ \t]*#{1,6}(?=[ \t]|$)/.exec(head);
    if (atx) {
      text = head.slice(atx[0].length);
      const closing = /([ \t]+#+[ \t]*)$/.exec(tail);
      if (closing) {
        after = closing[1];
        tail = tail.slice(0, tail.length - after.length);
      }
      if (text.trim() === '') head = `${atx[0]} ${NB}`;
    } else if (setext) {
      after = setext[1];
      tail = tail.slice(0, tail.length - after.length);
    }
  }
  if (text.trim() === '') {
    if (node.type !== 'heading' || !/^[ \t]*#/.test(head)) head = NB;
  } else head += closers;
  tail = trimBlanksStart(tail.replace(/^\r?\n/, ''));
  tail = tail.trim() === '' ? NB : openers + tail;
  return `${head}${after}\n\n${tail}`;
}

/** The innermost list item holding offset `at`, with the list it is in. */
function itemAt(tree: MdNode, at: number): { item: MdNode; list: MdNode } | null {
  let found: { item: MdNode; list: MdNode } | null = null;
  const visit = (node: MdNode) => {
    for (const child of node.children ?? []) {
      const span = offsets(child);
      if (!span || span[0] > at || span[1] < at) continue;
      if (node.type === 'list' && child.type === 'listItem') found = { item: child, list: node };
      visit(child);
    }
  };
  visit(tree);
  return found;
}

/** A list with a new item after the caret: what follows the caret in its item moves into it. */
export function splitListItem(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const hit = itemAt(p.tree, p.at);
  if (!hit) return null;
  const itemStart = offsets(hit.item)![0];
  const lineStart = md.lastIndexOf('\n', itemStart - 1) + 1;
  const indent = md.slice(lineStart, itemStart);
  const marker = /^([-*+]|(\d{1,9})([.)]))([ \t]+|$)/.exec(md.slice(itemStart));
  if (!marker) return null;
  const bullet = marker[2] ? `${Number(marker[2]) + 1}${marker[3]}` : marker[1];
  const gap = marker[4] || ' ';
  const box = hit.item.checked === null || hit.item.checked === undefined ? '' : '[ ] ';
  const markup = markupAt(md, p.tree, p.at);
  const closers = markup
    .map((m) => m.close)
    .reverse()
    .join('');
  const openers = markup.map((m) => m.open).join('');
  // The rest of the caret's line goes with the new item; its later lines (sub-items) follow it.
  const lineEnd = p.tail.search(/\r?\n/);
  const rest = lineEnd < 0 ? p.tail : p.tail.slice(0, lineEnd);
  const later = lineEnd < 0 ? '' : p.tail.slice(lineEnd);
  const text = trimBlanksStart(rest);
  const head = trimBlanksEnd(p.head);
  const keptHead = /(?:^|\n)[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]+\[[ xX]\])?$/.test(head)
    ? `${head} ${NB}`
    : head + closers;
  const separator = hit.list.spread ? '\n\n' : '\n';
  const line = `${indent}${bullet}${gap}${box}${text.trim() === '' ? NB : openers + text}`;
  return `${keptHead}${separator}${line}${later}`;
}

/** A quote with a new paragraph after the caret, its lines quoted as the caret's line is. */
export function splitQuote(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const lineStart = p.head.lastIndexOf('\n') + 1;
  const prefix = /^[ \t]*(?:>[ \t]?)+/.exec(p.head.slice(lineStart))?.[0] ?? '> ';
  const markup = markupAt(md, p.tree, p.at);
  const closers = markup
    .map((m) => m.close)
    .reverse()
    .join('');
  const openers = markup.map((m) => m.open).join('');
  const lineEnd = p.tail.search(/\r?\n/);
  const rest = lineEnd < 0 ? p.tail : p.tail.slice(0, lineEnd);
  const later = lineEnd < 0 ? '' : p.tail.slice(lineEnd);
  let head = trimBlanksEnd(p.head);
  if (head.slice(lineStart).replace(/[ \t>]/g, '') === '') head = `${head.slice(0, lineStart)}${prefix}${NB}`;
  else head += closers;
  const text = trimBlanksStart(rest);
  return `${head}\n${prefix.trimEnd()}\n${prefix}${text.trim() === '' ? NB : openers + text}${later}`;
}
