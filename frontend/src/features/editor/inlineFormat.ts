// DOM operations on a selection inside one block: toggling strong, em, code,
// del and mark, links, and the word ranges of the reading highlighter. Find-bar
// marks are not formatting and are never merged, split or counted here.

import { isSearchMark } from './serializer';

export type InlineTag = 'strong' | 'em' | 'code' | 'del' | 'mark' | 'a';
export const inlineFormatTags: InlineTag[] = ['strong', 'em', 'code', 'del', 'mark', 'a'];

const hasText = (node: Node) => (node.textContent ?? '').replace(/\u200b/g, '') !== '';

function isFormat(node: Node | null, tag: string): node is Element {
  return !!node && node.nodeType === 1 && (node as Element).tagName.toLowerCase() === tag && !isSearchMark(node);
}

function unwrap(el: Element): void {
  const parent = el.parentNode;
  if (!parent) return;
  while (el.firstChild) parent.insertBefore(el.firstChild, el);
  parent.removeChild(el);
}

function unwrapAll(root: ParentNode, tag: string): void {
  Array.from(root.querySelectorAll(tag))
    .filter((el) => !isSearchMark(el))
    .forEach(unwrap);
}

/** The nearest element of the tag around the node, within the block. */
export function formatAncestor(node: Node, tag: string, block: Element): Element | null {
  for (let n: Node | null = node; n && n !== block; n = n.parentNode) {
    if (isFormat(n, tag)) return n as Element;
  }
  return null;
}

export function rangeHasFormat(range: Range, tag: string, block: Element): boolean {
  return !!formatAncestor(range.startContainer, tag, block) && !!formatAncestor(range.endContainer, tag, block);
}

export function findLinkAncestor(node: Node, block: Element): HTMLAnchorElement | null {
  return formatAncestor(node, 'a', block) as HTMLAnchorElement | null;
}

function rangeOverText(first: Node, last: Node): Range {
  const range = first.ownerDocument!.createRange();
  const walker = first.ownerDocument!.createTreeWalker(first, 4);
  const firstText = first.nodeType === 3 ? first : walker.nextNode();
  let lastText: Node | null = last.nodeType === 3 ? last : null;
  if (!lastText) {
    const w = last.ownerDocument!.createTreeWalker(last, 4);
    for (let n = w.nextNode(); n; n = w.nextNode()) lastText = n;
  }
  if (firstText && lastText) {
    range.setStart(firstText, 0);
    range.setEnd(lastText, (lastText as Text).data.length);
  } else {
    range.setStartBefore(first);
    range.setEndAfter(last);
  }
  return range;
}

function mergeAdjacent(root: Element, tag: string): void {
  Array.from(root.querySelectorAll(tag)).forEach((el) => {
    if (isSearchMark(el) || !el.parentNode) return;
    // Splitting text leaves empty text nodes between neighbours.
    const following = (n: Node | null): Node | null => {
      while (n && n.nodeType === 3 && (n as Text).data === '') n = n.nextSibling;
      return n;
    };
    let next = following(el.nextSibling);
    while (
      next &&
      isFormat(next, tag) &&
      (tag !== 'a' || (next as Element).getAttribute('href') === el.getAttribute('href'))
    ) {
      while (next.firstChild) el.appendChild(next.firstChild);
      const gone = next;
      next = following(next.nextSibling);
      gone.parentNode?.removeChild(gone);
    }
  });
}

export function normalizeInlineFormatting(block: Element): void {
  for (const tag of inlineFormatTags) {
    Array.from(block.querySelectorAll(tag)).forEach((el) => {
      if (isSearchMark(el)) return;
      if (el.parentElement && formatAncestor(el.parentElement, tag, block)) unwrap(el);
    });
    Array.from(block.querySelectorAll(tag)).forEach((el) => {
      if (isSearchMark(el)) return;
      if (!hasText(el) && !el.querySelector('br')) el.parentNode?.removeChild(el);
    });
    mergeAdjacent(block, tag);
  }
}

export function toggleInlineFormat(range: Range, tag: InlineTag, block: Element): Range | null {
  if (range.collapsed) return null;
  const doc = block.ownerDocument;
  const around = formatAncestor(range.commonAncestorContainer, tag, block);
  let result: Range | null;
  if (around) {
    const tailRange = doc.createRange();
    tailRange.setStart(range.endContainer, range.endOffset);
    tailRange.setEnd(around, around.childNodes.length);
    const tail = tailRange.extractContents();
    const middleRange = doc.createRange();
    middleRange.setStart(range.startContainer, range.startOffset);
    middleRange.setEnd(around, around.childNodes.length);
    const middle = middleRange.extractContents();
    unwrapAll(middle, tag);
    const first = middle.firstChild;
    const last = middle.lastChild;
    around.parentNode!.insertBefore(middle, around.nextSibling);
    if (hasText(tail)) {
      const copy = around.cloneNode(false) as Element;
      copy.appendChild(tail);
      (last ?? around).parentNode!.insertBefore(copy, (last ?? around).nextSibling);
    }
    if (!hasText(around)) around.parentNode?.removeChild(around);
    result = first && last ? rangeOverText(first, last) : null;
  } else {
    const contents = range.extractContents();
    unwrapAll(contents, tag);
    if (!hasText(contents)) {
      range.insertNode(contents);
      return null;
    }
    const wrapper = doc.createElement(tag);
    wrapper.appendChild(contents);
    range.insertNode(wrapper);
    result = rangeOverText(wrapper, wrapper);
  }
  normalizeInlineFormatting(block);
  if (result && !block.contains(result.startContainer)) return null;
  return result;
}

export function applyLink(range: Range, href: string, block: Element): Range | null {
  const link = findLinkAncestor(range.commonAncestorContainer, block);
  if (link) {
    link.setAttribute('href', href);
    return rangeOverText(link, link);
  }
  if (range.collapsed) return null;
  const contents = range.extractContents();
  unwrapAll(contents, 'a');
  if (!hasText(contents)) {
    range.insertNode(contents);
    return null;
  }
  const a = block.ownerDocument.createElement('a');
  a.setAttribute('href', href);
  a.appendChild(contents);
  range.insertNode(a);
  normalizeInlineFormatting(block);
  return a.isConnected ? rangeOverText(a, a) : null;
}

export function removeLink(range: Range, block: Element): Range | null {
  const link = findLinkAncestor(range.commonAncestorContainer, block);
  if (!link) return null;
  const first = link.firstChild;
  const last = link.lastChild;
  unwrap(link);
  normalizeInlineFormatting(block);
  return first && last && first.isConnected && last.isConnected ? rangeOverText(first, last) : null;
}

const boundaryOf = (node: Node): Element | null => {
  const el = node.nodeType === 1 ? (node as Element) : node.parentElement;
  return el?.closest('li, p, [data-editable]') ?? null;
};

/** The selection cut into one range per paragraph, item or block it touches. */
export function splitRangeByBlock(range: Range): Range[] {
  const doc = range.startContainer.ownerDocument!;
  let common: Node = range.commonAncestorContainer;
  if (common.nodeType !== 1) common = common.parentNode!;
  const walker = doc.createTreeWalker(common, 4);
  const pieces: Range[] = [];
  let current: { boundary: Element | null; range: Range } | null = null;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!range.intersectsNode(n)) continue;
    const text = n as Text;
    const start = n === range.startContainer ? range.startOffset : 0;
    const end = n === range.endContainer ? range.endOffset : text.data.length;
    if (end <= start) continue;
    const boundary = boundaryOf(n);
    if (current && current.boundary === boundary) {
      current.range.setEnd(text, end);
    } else {
      const r = doc.createRange();
      r.setStart(text, start);
      r.setEnd(text, end);
      current = { boundary, range: r };
      pieces.push(r);
    }
  }
  return pieces;
}

function textNodesIn(root: Node): Text[] {
  const out: Text[] = [];
  const walker = root.ownerDocument!.createTreeWalker(root, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
  return out;
}

/** Shrinks a range to its first and last character that is not blank; null when nothing is left. */
export function trimRangeWhitespace(range: Range): Range | null {
  const root = range.commonAncestorContainer;
  const nodes = textNodesIn(root.nodeType === 3 ? root.parentNode! : root).filter((n) => range.intersectsNode(n));
  const blank = (ch: string) => /[\s\u200b]/.test(ch);
  let start: { node: Text; offset: number } | null = null;
  for (const node of nodes) {
    const from = node === range.startContainer ? range.startOffset : 0;
    const to = node === range.endContainer ? range.endOffset : node.data.length;
    for (let i = from; i < to; i++) {
      if (!blank(node.data[i])) {
        start = { node, offset: i };
        break;
      }
    }
    if (start) break;
  }
  if (!start) return null;
  let end: { node: Text; offset: number } | null = null;
  for (const node of [...nodes].reverse()) {
    const from = node === range.startContainer ? range.startOffset : 0;
    const to = node === range.endContainer ? range.endOffset : node.data.length;
    for (let i = to - 1; i >= from; i--) {
      if (!blank(node.data[i])) {
        end = { node, offset: i + 1 };
        break;
      }
    }
    if (end) break;
  }
  const out = range.cloneRange();
  out.setStart(start.node, start.offset);
  out.setEnd(end!.node, end!.offset);
  return out;
}

const wordChar = /[A-Za-z0-9]/;
const apostrophe = /['\u2019]/;

/** Widens a range inside a block to whole words. */
export function expandRangeToWords(range: Range, block: Element): Range {
  // The block's flat text, with a line feed between paragraphs, items and at each line break.
  const nodes = textNodesIn(block);
  const flat: { node: Text; from: number }[] = [];
  let text = '';
  let lastBoundary: Element | null = null;
  for (const node of nodes) {
    const boundary = boundaryOf(node);
    if (flat.length > 0 && boundary !== lastBoundary) text += '\n';
    lastBoundary = boundary;
    let prev: Node | null = node.previousSibling;
    while (prev && prev.nodeType === 3) prev = prev.previousSibling;
    if (prev?.nodeName === 'BR') text += '\n';
    flat.push({ node, from: text.length });
    text += node.data;
  }
  const toFlat = (node: Node, offset: number) => {
    const entry = flat.find((f) => f.node === node);
    return entry ? entry.from + offset : -1;
  };
  const fromFlat = (at: number): { node: Text; offset: number } => {
    for (let i = flat.length - 1; i >= 0; i--) {
      if (at >= flat[i].from)
        return { node: flat[i].node, offset: Math.min(at - flat[i].from, flat[i].node.data.length) };
    }
    return { node: flat[0].node, offset: 0 };
  };
  const isWord = (i: number) => {
    const ch = text[i];
    if (ch === undefined) return false;
    if (wordChar.test(ch)) return true;
    return apostrophe.test(ch) && wordChar.test(text[i - 1] ?? '') && wordChar.test(text[i + 1] ?? '');
  };
  let start = toFlat(range.startContainer, range.startOffset);
  let end = toFlat(range.endContainer, range.endOffset);
  if (start < 0 || end < 0) return range;
  while (start > 0 && isWord(start - 1) && isWord(start)) start--;
  while (end < text.length && isWord(end - 1) && isWord(end)) end++;
  const out = range.cloneRange();
  const s = fromFlat(start);
  const e = fromFlat(end);
  out.setStart(s.node, s.offset);
  out.setEnd(e.node, e.offset);
  return out;
}
