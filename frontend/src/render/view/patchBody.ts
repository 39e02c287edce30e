// Writes a rendering into the document body. When the rendering and the one in the body are
// both joined from chunk pieces, only the pieces that changed are replaced; a comment before
// each piece marks where it begins (comments are no element children, so no style rule and no
// block walk meets them).
import { piecesOf } from '../pipeline/renderedPieces';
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
