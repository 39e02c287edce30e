// Caret and selection helpers of the block editor: character offsets inside
// a block (zero-width spaces not counted) and putting the caret back after a
// render.

import { emptyBlockPlaceholder } from './blockSourceMap';
import { caretOutsideRawNode } from './serializer';

export interface PendingCaret {
  index: number;
  offset?: number;
  end?: number;
  lastItem?: boolean;
  liSeq?: number;
  liOffset?: number;
  /** The block's shown text before a change from outside, which the caret keeps its place against. */
  shownBefore?: string;
}

const ZWSP = '\u200b';
const formatBreakoutTags = new Set(['STRONG', 'B', 'EM', 'I', 'CODE', 'DEL', 'S', 'A', 'MARK']);

const countable = (text: string) => text.replaceAll(ZWSP, '').length;

export function editableBlockOf(node: Node | null): HTMLElement | null {
  const el = node && (node.nodeType === 1 ? (node as Element) : node.parentElement);
  return (el?.closest('[data-editable]') as HTMLElement | null) ?? null;
}

export function blockIndexOf(block: Element): number {
  return Number(block.getAttribute('data-block-index'));
}

export function textNodesOf(root: Node): Text[] {
  const out: Text[] = [];
  const walker = root.ownerDocument!.createTreeWalker(root, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
  return out;
}

/** Characters from the block's start to a DOM position. */
export function caretOffsetIn(block: Node, node: Node, offset: number): number {
  const range = block.ownerDocument!.createRange();
  range.selectNodeContents(block);
  try {
    range.setEnd(node, offset);
  } catch {
    return 0;
  }
  return countable(range.toString());
}

/** The DOM position `offset` characters into the block (a boundary belongs to the earlier node). */
export function textPositionAt(block: Node, offset: number): { node: Node; offset: number } {
  const nodes = textNodesOf(block);
  let rest = offset;
  for (const node of nodes) {
    const text = node.data;
    const length = countable(text);
    if (rest <= length) {
      // Step over zero-width spaces, which are not counted.
      let i = 0;
      let seen = 0;
      while (i < text.length && seen < rest) {
        if (text[i] !== ZWSP) seen++;
        i++;
      }
      return { node, offset: i };
    }
    rest -= length;
  }
  const last = nodes[nodes.length - 1];
  return last ? { node: last, offset: last.data.length } : { node: block, offset: 0 };
}

function selectContents(target: Node, collapseUnlessPlaceholder: boolean): void {
  const selection = target.ownerDocument!.getSelection();
  if (!selection) return;
  const range = target.ownerDocument!.createRange();
  range.selectNodeContents(target);
  const text = (target.textContent ?? '').replaceAll(ZWSP, '');
  if (collapseUnlessPlaceholder && text !== emptyBlockPlaceholder) range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** The outermost formatting element (a link, emphasis …) below `block` that `node` ends, or null. */
function formattingEndedBy(node: Node, block: Element): Element | null {
  let outer: Element | null = null;
  for (let n: Node = node; n.parentNode && n.parentNode !== block; n = n.parentNode) {
    const parent = n.parentNode as Element;
    if (!formatBreakoutTags.has(parent.tagName) || parent.lastChild !== n) break;
    outer = parent;
  }
  return outer;
}

function collapseAt(node: Node, offset: number, block: Element): void {
  const doc = block.ownerDocument;
  const selection = doc.getSelection();
  if (!selection) return;
  // Never inside an atom: typing there would go nowhere. After one that ends its line, a
  // zero-width space gives the caret a place to stand.
  const outside = caretOutsideRawNode(node, offset);
  if (outside.node !== node) {
    ({ node, offset } = outside);
    const before = offset > 0 ? node.childNodes[offset - 1] : null;
    const afterAtom = before?.nodeType === 1 && (before as Element).hasAttribute('data-qn-raw');
    if (afterAtom && node.childNodes[offset]?.nodeType !== 3) {
      const spacer = doc.createTextNode(ZWSP);
      node.insertBefore(spacer, node.childNodes[offset] ?? null);
      node = spacer;
      offset = 1;
    }
  }
  // At the end of formatting, typing goes on outside it.
  if (node.nodeType === 3 && offset === (node as Text).data.length && !node.nextSibling) {
    const outer = formattingEndedBy(node, block);
    if (outer && outer.parentNode) {
      const next = outer.nextSibling;
      if (next && next.nodeType === 3 && (next as Text).data.startsWith(ZWSP)) {
        node = next;
        offset = 1;
      } else {
        const spacer = doc.createTextNode(ZWSP);
        outer.parentNode.insertBefore(spacer, outer.nextSibling);
        node = spacer;
        offset = 1;
      }
    }
  }
  const range = doc.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

/**
 * A caret that the web view's own keys put inside content edited whole (End beside a picture's
 * notice in a link, say) goes to just after it: typing there would go nowhere.
 */
export function keepCaretOutOfAtoms(block: Element): void {
  const selection = block.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return;
  const start = selection.getRangeAt(0).startContainer;
  const element = start.nodeType === 1 ? (start as Element) : start.parentElement;
  const atom = element?.closest('[contenteditable="false"]');
  if (!atom || atom === block || !block.contains(atom) || !atom.parentNode) return;
  // Out of the formatting (a link, say) that the atom ends, as typing at a format's end goes on outside it.
  const after: Node = formattingEndedBy(atom, block) ?? atom;
  const next = after.nextSibling;
  let spot: Text;
  if (next && next.nodeType === 3) spot = next as Text;
  else {
    spot = block.ownerDocument.createTextNode(ZWSP);
    after.parentNode!.insertBefore(spot, next);
  }
  selection.collapse(spot, spot.data.startsWith(ZWSP) ? 1 : 0);
}

export function focusBlockAt(root: Element, caret: PendingCaret): void {
  const block = root.querySelector(`[data-editable][data-block-index="${caret.index}"]`) as HTMLElement | null;
  if (!block) return;
  block.focus({ preventScroll: true });
  if (caret.liSeq !== undefined) {
    // In a quote the items are its paragraphs.
    const tag = block.tagName === 'BLOCKQUOTE' ? 'p' : 'li';
    const item = block.querySelectorAll(tag)[caret.liSeq];
    if (!item) return;
    // The item's own text: an item with sub-items is empty when its own line is.
    const own = textNodesOf(item).filter((t) => t.parentElement?.closest(tag) === item);
    const text = own
      .map((t) => t.data)
      .join('')
      .replace(/[\u200b\s]/g, (ch) => (ch === emptyBlockPlaceholder ? ch : ''));
    if (text === emptyBlockPlaceholder) {
      const node = own.find((t) => t.data.includes(emptyBlockPlaceholder));
      if (node) {
        const range = root.ownerDocument.createRange();
        const at = node.data.indexOf(emptyBlockPlaceholder);
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        const selection = root.ownerDocument.getSelection()!;
        selection.removeAllRanges();
        selection.addRange(range);
        return;
      }
    }
    const first = textNodesOf(item).find((t) => t.parentElement?.closest(tag) === item);
    // At an item's start the caret goes past the blank the view shows after a check box: before
    // it, the web view types into the item above.
    const lead = caret.liOffset ? 0 : (/^[ \u00a0]*/.exec(first?.data ?? '')?.[0].length ?? 0);
    if (first) collapseAt(first, Math.min(Math.max(caret.liOffset ?? 0, lead), first.data.length), block);
    else collapseAt(item, 0, block);
    return;
  }
  if (caret.lastItem) {
    const items = Array.from(block.children).filter((c) => c.tagName === 'LI' || c.tagName === 'P');
    selectContents(items[items.length - 1] ?? block, true);
    return;
  }
  if (caret.offset !== undefined) {
    const start = textPositionAt(block, caret.offset);
    if (caret.end !== undefined && caret.end > caret.offset) {
      const end = textPositionAt(block, caret.end);
      const range = root.ownerDocument.createRange();
      range.setStart(start.node, start.offset);
      range.setEnd(end.node, end.offset);
      const selection = root.ownerDocument.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      return;
    }
    collapseAt(start.node, start.offset, block);
    return;
  }
  selectContents(block, true);
}

/** Only line breaks and zero-width spaces stand before the caret in its block. */
export function caretAtBlockStart(block: Element, range: Range): boolean {
  const before = block.ownerDocument.createRange();
  before.selectNodeContents(block);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString().replace(/[\n\u200b]/g, '') === '';
}

export function caretAtBlockEnd(block: Element, range: Range): boolean {
  const after = block.ownerDocument.createRange();
  after.selectNodeContents(block);
  after.setStart(range.endContainer, range.endOffset);
  return after.toString().replace(/[\n\u200b]/g, '') === '';
}

/** The editable block with the nearest lower (or higher) index. */
export function neighbourEditableBlock(root: Element, block: Element, direction: -1 | 1): HTMLElement | null {
  const index = blockIndexOf(block);
  let best: HTMLElement | null = null;
  root.querySelectorAll<HTMLElement>('[data-editable]').forEach((el) => {
    const i = blockIndexOf(el);
    if (direction < 0 ? i < index && (!best || i > blockIndexOf(best)) : i > index && (!best || i < blockIndexOf(best)))
      best = el;
  });
  return best;
}

function lineHeightOf(block: Element): number {
  const value = Number.parseFloat(getComputedStyle(block).lineHeight);
  return Number.isFinite(value) ? value : 20;
}

function caretRect(range: Range): DOMRect | null {
  const rects = range.getClientRects();
  if (rects.length > 0) return rects[0];
  const rect = range.getBoundingClientRect();
  return rect.width === 0 && rect.height === 0 && rect.top === 0 ? null : rect;
}

/** Whether the caret is on the block's first (edge -1) or last (edge 1) line. */
export function caretOnEdgeLine(block: Element, range: Range, edge: -1 | 1): boolean {
  const rect = caretRect(range);
  if (!rect) return edge < 0 ? caretAtBlockStart(block, range) : caretAtBlockEnd(block, range);
  const box = block.getBoundingClientRect();
  const line = lineHeightOf(block);
  return edge < 0 ? rect.top - box.top < 0.75 * line : box.bottom - rect.bottom < 0.75 * line;
}

export function placeCaretAtEdge(block: HTMLElement, edge: 'start' | 'end'): void {
  block.focus({ preventScroll: true });
  const nodes = textNodesOf(block);
  if (edge === 'start') {
    if (nodes[0]) collapseAt(nodes[0], 0, block);
    else collapseAt(block, 0, block);
  } else {
    const last = nodes[nodes.length - 1];
    if (last) collapseAt(last, last.data.length, block);
    else collapseAt(block, block.childNodes.length, block);
  }
}

interface CaretHitDocument {
  caretRangeFromPoint?(x: number, y: number): Range | null;
}

/** Puts the caret into a block at the caret's horizontal position, on its first or last line. */
export function placeCaretAtX(block: HTMLElement, x: number | null, edge: 'top' | 'bottom'): void {
  const box = block.getBoundingClientRect();
  const line = lineHeightOf(block);
  const px =
    x === null ? (edge === 'top' ? box.left + 1 : box.right - 1) : Math.min(Math.max(x, box.left + 1), box.right - 1);
  const py = edge === 'top' ? box.top + line / 2 : box.bottom - line / 2;
  block.focus({ preventScroll: true });
  const hit = (block.ownerDocument as unknown as CaretHitDocument).caretRangeFromPoint?.(px, py);
  if (!hit || !block.contains(hit.startContainer)) {
    placeCaretAtEdge(block, edge === 'top' ? 'start' : 'end');
    return;
  }
  const selection = block.ownerDocument.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(hit);
}

/** The inline atom the caret lies in or right behind (Backspace) or before (Delete). */
export function findRawNodeAtCaret(range: Range, backward: boolean): Element | null {
  const { startContainer: node, startOffset: offset } = range;
  const el = node.nodeType === 1 ? (node as Element) : node.parentElement;
  const inside = el?.closest('[data-qn-raw]');
  if (inside) return inside;
  let neighbour: Node | null = null;
  if (node.nodeType === 3) {
    if (backward && offset === 0) neighbour = node.previousSibling;
    if (!backward && offset === (node as Text).data.length) neighbour = node.nextSibling;
  } else {
    neighbour = backward ? (node.childNodes[offset - 1] ?? null) : (node.childNodes[offset] ?? null);
  }
  if (neighbour && neighbour.nodeType === 1 && (neighbour as Element).hasAttribute('data-qn-raw'))
    return neighbour as Element;
  return null;
}

/**
 * Puts the caret at a clicked point of a block, beside an atom when the point is on one; the
 * web view leaves it where it was after a click on a link of a block without the focus.
 */
export function placeCaretFromPoint(block: HTMLElement, x: number, y: number): void {
  const doc = block.ownerDocument;
  const hit = (doc as Document & { caretRangeFromPoint?(x: number, y: number): Range | null }).caretRangeFromPoint?.(
    x,
    y,
  );
  let node: Node = block;
  let offset = block.childNodes.length;
  if (hit && block.contains(hit.startContainer)) {
    const outside = caretOutsideRawNode(hit.startContainer, hit.startOffset);
    node = outside.node;
    offset = outside.offset;
  }
  block.focus({ preventScroll: true });
  const range = doc.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  const selection = doc.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
}
