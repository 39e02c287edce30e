// Writes a rendering into the document body. When the rendering and the one in the body are
// both joined from chunk pieces, only the pieces that changed are replaced; a comment before
// each piece marks where it begins (comments are no element children, so no style rule and no
// block walk meets them).
import { piecesOf, shapesOf, type PieceShape } from '../pipeline/renderedPieces';
import { blockRemoteEmbeds } from './blockRemoteEmbeds';
import { confineAddedNodes, confineDocument } from './confineStyles';

const MARK = 'kova-piece';

// Start-up figures (bench/startup): when the window was first shown, and when the first
// document was drawn.
let drawn = false;
if (typeof document !== 'undefined' && typeof performance !== 'undefined' && performance.mark) {
  if (document.visibilityState === 'visible') performance.mark('kova:window-shown');
  else document.addEventListener('visibilitychange', () => performance.mark('kova:window-shown'), { once: true });
}

function markDrawn(html: string): void {
  if (drawn || html === '' || typeof performance === 'undefined' || !performance.mark) return;
  drawn = true;
  performance.mark('kova:document-drawn');
}
const written = new WeakMap<HTMLElement, string[]>();

function parsePiece(doc: Document, html: string): DocumentFragment {
  const template = doc.createElement('template');
  template.innerHTML = html;
  const fragment = template.content;
  fragment.insertBefore(doc.createComment(MARK), fragment.firstChild);
  return fragment;
}

/** The comment nodes that open each piece, in order, or null when the body is not as it was written. */
function pieceMarks(body: HTMLElement, count: number): Comment[] | null {
  const marks: Comment[] = [];
  for (let node = body.firstChild; node; node = node.nextSibling) {
    if (node.nodeType === 8 && (node as Comment).data === MARK) marks.push(node as Comment);
  }
  return marks.length === count ? marks : null;
}

function writeWhole(body: HTMLElement, html: string, pieces: string[] | undefined): void {
  if (!pieces) {
    body.innerHTML = html;
    written.delete(body);
  } else {
    body.textContent = '';
    const doc = body.ownerDocument;
    for (const piece of pieces) body.appendChild(parsePiece(doc, piece));
    written.set(body, pieces);
  }
  confineDocument(body);
  blockRemoteEmbeds(body);
}

// Block indexes and task lines count from the document's start, so a block added above
// renumbers every piece below it; such a piece is renumbered in place, not parsed again.
const NUMBERED = / data-(block-index|task-line)="(\d+)"/g;

function shapeOf(piece: string): string {
  return piece.replace(NUMBERED, ' data-$1');
}

function sameShape(a: string, b: string, shapeA?: PieceShape, shapeB?: PieceShape): boolean {
  // Told shapes compare without reading the pieces: a kept chunk's template is the same string.
  if (shapeA && shapeB) return shapeA.template === shapeB.template && shapeA.rest === shapeB.rest;
  return a.length - b.length < 64 && b.length - a.length < 64 && shapeOf(a) === shapeOf(b);
}

type Numbered = 'block-index' | 'task-line';

/** The elements of the nodes that carry a block index or a task line, each in document order, in one walk. */
function numberedIn(nodes: ChildNode[]): Record<Numbered, Element[]> {
  const found: Record<Numbered, Element[]> = { 'block-index': [], 'task-line': [] };
  const sort = (el: Element) => {
    if (el.hasAttribute('data-block-index')) found['block-index'].push(el);
    if (el.hasAttribute('data-task-line')) found['task-line'].push(el);
  };
  for (const node of nodes) {
    if (node.nodeType !== 1) continue;
    const el = node as Element;
    sort(el);
    for (const inner of el.querySelectorAll('[data-block-index], [data-task-line]')) sort(inner);
  }
  return found;
}

/** Gives the nodes of a piece the numbers of `piece`; false when they no longer match it. */
function renumber(nodes: ChildNode[], piece: string): boolean {
  const values: Record<Numbered, string[]> = { 'block-index': [], 'task-line': [] };
  for (const m of piece.matchAll(NUMBERED)) values[m[1] as Numbered].push(m[2]);
  const targets = numberedIn(nodes);
  if (targets['block-index'].length !== values['block-index'].length) return false;
  if (targets['task-line'].length !== values['task-line'].length) return false;
  for (const name of ['block-index', 'task-line'] as const) {
    targets[name].forEach((el, i) => {
      if (el.getAttribute(`data-${name}`) !== values[name][i]) el.setAttribute(`data-${name}`, values[name][i]);
    });
  }
  return true;
}

function nodesBetween(start: ChildNode, end: ChildNode | null): ChildNode[] {
  const nodes: ChildNode[] = [];
  for (let node = start.nextSibling; node && node !== end; node = node.nextSibling) nodes.push(node);
  return nodes;
}

/** Writes the HTML as the body's whole content, replacing only changed pieces where it can; true when it patched. */
export function writeDocumentBody(body: HTMLElement, html: string): boolean {
  markDrawn(html);
  const pieces = piecesOf(html);
  const before = written.get(body);
  const marks = pieces && before ? pieceMarks(body, before.length) : null;
  if (!pieces || !before || !marks) {
    writeWhole(body, html, pieces);
    return false;
  }
  let head = 0;
  while (head < pieces.length && head < before.length && pieces[head] === before[head]) head++;
  let tail = 0;
  while (
    tail < pieces.length - head &&
    tail < before.length - head &&
    pieces[pieces.length - 1 - tail] === before[before.length - 1 - tail]
  )
    tail++;
  // Below the change, pieces that differ only in their numbers keep their nodes.
  const markAfter = (i: number) => (i + 1 < before.length ? marks[i + 1] : null);
  const shapes = shapesOf(pieces);
  const shapesBefore = shapesOf(before);
  while (
    tail < pieces.length - head &&
    tail < before.length - head &&
    sameShape(
      pieces[pieces.length - 1 - tail],
      before[before.length - 1 - tail],
      shapes?.[pieces.length - 1 - tail],
      shapesBefore?.[before.length - 1 - tail],
    )
  ) {
    const old = before.length - 1 - tail;
    if (!renumber(nodesBetween(marks[old], markAfter(old)), pieces[pieces.length - 1 - tail])) break;
    tail++;
  }
  const end = tail > 0 ? marks[before.length - tail] : null;
  for (let node: ChildNode | null = head < before.length ? marks[head] : null; node && node !== end;) {
    const next: ChildNode | null = node.nextSibling;
    node.remove();
    node = next;
  }
  const added: Node[] = [];
  const doc = body.ownerDocument;
  for (const piece of pieces.slice(head, pieces.length - tail)) {
    const fragment = parsePiece(doc, piece);
    // Remote content goes before the nodes ever reach the page.
    blockRemoteEmbeds(fragment);
    added.push(...Array.from(fragment.childNodes));
    body.insertBefore(fragment, end);
  }
  written.set(body, pieces);
  confineAddedNodes(body, added);
  return true;
}
