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

interface Markup {
  start: number;
  innerStart: number;
  innerEnd: number;
  end: number;
}

/** The inline markup (bold, links, ...) around the caret mark at `at`, innermost first. */
function markupAt(md: string, tree: MdNode, at: number): Markup[] {
  const out: Markup[] = [];
  const visit = (node: MdNode) => {
    const span = offsets(node);
    if (!span || span[0] > at || span[1] <= at) return;
    const children = node.children ?? [];
    if (node.type === 'inlineCode') {
      // Code has no children: its backtick runs are its markup.
      const fence = /^`+/.exec(md.slice(span[0], span[1]))?.[0].length ?? 0;
      if (fence && span[0] + fence <= at && at < span[1] - fence)
        out.unshift({ start: span[0], innerStart: span[0] + fence, innerEnd: span[1] - fence, end: span[1] });
      return;
    }
    if (inlineMarkup.has(node.type) && children.length) {
      const innerStart = offsets(children[0])?.[0];
      const innerEnd = offsets(children[children.length - 1])?.[1];
      if (
        innerStart !== undefined &&
        innerEnd !== undefined &&
        innerStart > span[0] &&
        innerStart <= at &&
        at < innerEnd
      )
        out.unshift({ start: span[0], innerStart, innerEnd, end: span[1] });
    }
    children.forEach(visit);
  };
  visit(tree);
  return out;
}

/**
 * The source before and after the caret mark. Markup open at the caret is closed before it and
 * opened again after it; where one side holds none of its text, that side goes without it.
 */
function parts(md: string): { head: string; tail: string; at: number; tree: MdNode } | null {
  const at = md.indexOf(caretMark);
  if (at < 0) return null;
  const tree = parsePlain(md) as unknown as MdNode | null;
  if (!tree) return null;
  const after = at + caretMark.length;
  let headEnd = at;
  let closers = '';
  let tailStart = after;
  let openers = '';
  for (const m of markupAt(md, tree, at)) {
    if (headEnd === m.innerStart) headEnd = m.start;
    else closers += md.slice(m.innerEnd, m.end);
    if (tailStart === m.innerEnd) tailStart = m.end;
    else openers = md.slice(m.start, m.innerStart) + openers;
  }
  // Blanks at the split stay out of the markup, or it would not read as markup.
  const head = closers ? md.slice(0, headEnd).replace(/[ \t]+$/, '') + closers : md.slice(0, headEnd);
  const tail = openers ? openers + md.slice(tailStart).replace(/^[ \t]+/, '') : md.slice(tailStart);
  return { head, tail, at, tree };
}

const trimBlanksEnd = (text: string) => text.replace(/[ \t]+$/, '');
const trimBlanksStart = (text: string) => text.replace(/^[ \t]+/, '');

/** A paragraph or heading split at the caret: the first part keeps the kind, the second is a paragraph. */
export function splitTextBlock(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const node = p.tree.children?.[0];
  if (!node) return null;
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
  }
  tail = trimBlanksStart(tail.replace(/^\r?\n/, ''));
  tail = tail.trim() === '' ? NB : tail;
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
  // The rest of the caret's line goes with the new item; its later lines (sub-items) follow it.
  const lineEnd = p.tail.search(/\r?\n/);
  const rest = lineEnd < 0 ? p.tail : p.tail.slice(0, lineEnd);
  const later = lineEnd < 0 ? '' : p.tail.slice(lineEnd);
  const text = trimBlanksStart(rest);
  const head = trimBlanksEnd(p.head);
  const keptHead = /(?:^|\n)[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]+\[[ xX]\])?$/.test(head) ? `${head} ${NB}` : head;
  const separator = hit.list.spread ? '\n\n' : '\n';
  const line = `${indent}${bullet}${gap}${box}${text.trim() === '' ? NB : text}`;
  return `${keptHead}${separator}${line}${later}`;
}

/** A quote with a new paragraph after the caret, its lines quoted as the caret's line is. */
export function splitQuote(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const lineStart = p.head.lastIndexOf('\n') + 1;
  const prefix = /^[ \t]*(?:>[ \t]?)+/.exec(p.head.slice(lineStart))?.[0] ?? '> ';
  const lineEnd = p.tail.search(/\r?\n/);
  const rest = lineEnd < 0 ? p.tail : p.tail.slice(0, lineEnd);
  const later = lineEnd < 0 ? '' : p.tail.slice(lineEnd);
  let head = trimBlanksEnd(p.head);
  if (head.slice(lineStart).replace(/[ \t>]/g, '') === '') head = `${head.slice(0, lineStart)}${prefix}${NB}`;
  const text = trimBlanksStart(rest);
  return `${head}\n${prefix.trimEnd()}\n${prefix}${text.trim() === '' ? NB : text}${later}`;
}

const lineStartOf = (md: string, at: number) => md.lastIndexOf('\n', at - 1) + 1;

/** The list item at the caret with its list, its place among the list's items, and the item holding the list. */
function itemContext(
  tree: MdNode,
  at: number,
): { item: MdNode; list: MdNode; position: number; parent: MdNode | null } | null {
  let found: { item: MdNode; list: MdNode; position: number; parent: MdNode | null } | null = null;
  const visit = (node: MdNode, holder: MdNode | null) => {
    (node.children ?? []).forEach((child, position) => {
      const span = offsets(child);
      if (!span || span[0] > at || span[1] < at) return;
      if (node.type === 'list' && child.type === 'listItem')
        found = { item: child, list: node, position, parent: holder };
      visit(child, child.type === 'listItem' ? child : holder);
    });
  };
  visit(tree, null);
  return found;
}

/** Every line from `from` to `to` with `by` more blanks before it (fewer when negative). */
function shiftLines(md: string, from: number, to: number, by: number): string | null {
  const lines = md.slice(from, to).split('\n');
  const shifted: string[] = [];
  for (const line of lines) {
    if (by >= 0) shifted.push(line.trim() === '' ? line : ' '.repeat(by) + line);
    else {
      const blanks = /^ */.exec(line)![0].length;
      if (line.trim() !== '' && blanks < -by) return null;
      shifted.push(line.slice(Math.min(blanks, -by)));
    }
  }
  return md.slice(0, from) + shifted.join('\n') + md.slice(to);
}

/** Tab: the item at the caret goes under the item before it, its lines indented to that item's text. */
export function indentListItem(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const hit = itemContext(p.tree, p.at);
  if (!hit || hit.position === 0) return null;
  const previous = hit.list.children![hit.position - 1];
  const prevStart = offsets(previous)![0];
  const prevLine = lineStartOf(md, prevStart);
  const marker = /^(?:[-*+]|\d{1,9}[.)])[ \t]+/.exec(md.slice(prevStart));
  if (!marker) return null;
  const [itemStart, itemEnd] = offsets(hit.item)!;
  const line = lineStartOf(md, itemStart);
  const by = prevStart - prevLine + marker[0].length - (itemStart - line);
  if (by <= 0) return null;
  return shiftLines(md, line, itemEnd, by)?.replace(caretMark, '') ?? null;
}

/**
 * Shift+Tab: the item at the caret goes after the item holding its list, at that item's depth;
 * the items after it stay where they are.
 */
export function outdentListItem(md: string): string | null {
  const p = parts(md);
  if (!p) return null;
  const hit = itemContext(p.tree, p.at);
  if (!hit || !hit.parent) return null;
  const [itemStart, itemEnd] = offsets(hit.item)!;
  const [parentStart, parentEnd] = offsets(hit.parent)!;
  const line = lineStartOf(md, itemStart);
  const by = itemStart - line - (parentStart - lineStartOf(md, parentStart));
  if (by <= 0) return null;
  const last = hit.position === hit.list.children!.length - 1;
  if (last) return shiftLines(md, line, itemEnd, -by)?.replace(caretMark, '') ?? null;
  // Taken out of its list and put after the item that holds it.
  const cutFrom = line > 0 ? line - 1 : line;
  const moved = shiftLines(md.slice(line, itemEnd), 0, itemEnd - line, -by);
  if (moved === null) return null;
  const without = md.slice(0, cutFrom) + md.slice(itemEnd);
  const insertAt = parentEnd - (itemEnd - cutFrom);
  return (without.slice(0, insertAt) + '\n' + moved + without.slice(insertAt)).replace(caretMark, '');
}
