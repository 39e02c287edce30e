// Writes a rendering into the document body. When the rendering and the one in the body are
// both joined from chunk pieces, only the pieces that changed are replaced; a comment before
// each piece marks where it begins (comments are no element children, so no style rule and no
// block walk meets them).
//
// A body may hold each piece in an element of its own instead: laying out a body walks its
// children, so with 6,000 blocks side by side even a short paragraph added at the end cost
// 14 ms, against 2 ms with the blocks in pieces; the pieces in turn go 32 to a group, since with
// 900 pieces side by side each one added still cost 2 ms, against 0.5 ms in groups. Such a body
// can also be written gradually: a long addition at its end goes onto the page in batches, a task
// each, since the web view's first style and layout of new blocks cost 1-3 ms per KB of their
// HTML and 130 KB at once held the page for 100-300 ms. The pieces not yet on the page wait with
// the body's growth; the next write starts from what is on it.
//
// A long document's body (`data-kova-long`) lets the web view skip the style, layout and paint of
// its groups off screen (the style sheet's `content-visibility`): otherwise each piece added to a
// body of millions of characters cost its own layout and then a frame of 20-40 ms, and 4 MB took a
// minute. Its groups are held to `LONG_GROUP_HTML`, so a group coming into view is laid out in a
// few tens of milliseconds. What measures a place in it goes through `shownRect` and
// `revealInDocument`, which never lay out a skipped group to learn where something is.
import { piecesOf, shapesOf, type PieceNumbers, type PieceShape } from '../pipeline/renderedPieces';
import { hadTimerTurn } from '../../core/host/nextTask';
import { windowPainted } from '../../core/host/revealWindow';
import { revealElement } from '../../core/host/scrollRestore';
import { blockRemoteEmbeds } from './blockRemoteEmbeds';
import { confineAddedNodes, confineDocument } from './confineStyles';

const MARK = 'kova-piece';
const GROUP = 'kova-group';
const GROUP_SIZE = 32;
/** The HTML a group of a long body holds at most (one piece longer than this has a group of its own). */
const LONG_GROUP_HTML = 16 * 1024;
const LONG = 'data-kova-long';
/** The HTML of each group's pieces in a long body. */
const groupHtml = new WeakMap<Element, number>();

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

/** What a body was last told to show: `pieces`, of which the first `shown` are on the page. */
interface BodyState {
  pieces: string[];
  shown: number;
  /** Each piece in an element of its own. */
  grouped: boolean;
  /** Piece `shown`, on the page in part while a gradual write puts it there. */
  partial?: PartialPiece;
}

/** A long piece going onto the page in parts: its element is there, `steps` from `next` on are still to go into it. */
interface PartialPiece {
  element: HTMLElement;
  steps: { parent: Node; node: Node; html: number }[];
  next: number;
}

/** A body whose last pieces are still going onto the page. */
interface Growth {
  state: BodyState;
  timer: ReturnType<typeof setTimeout> | null;
  allShown: () => void;
}

export interface WriteOptions {
  /** Holds each piece in an element of its own (`div.kova-piece`), those in groups (`div.kova-group`). */
  grouped?: boolean;
  /** In a grouped body, a long document: the web view skips its groups off screen. */
  long?: boolean;
  /**
   * In a grouped body, lets a long addition at the end go onto the page in batches, each a
   * task of its own; called once the last of it is on the page (not when the write showed it
   * all at once).
   */
  onAllShown?: () => void;
}

const written = new WeakMap<HTMLElement, BodyState>();
const growing = new Map<HTMLElement, Growth>();
/** Bodies whose last write left pieces to go on the page later. */
const restWaits = new WeakSet<HTMLElement>();

/**
 * Whether the body's last write, past its first piece, left pieces to go on the page later
 * (`onAllShown` follows): what binds blocks may wait for them.
 */
export function lastWriteWaits(body: HTMLElement): boolean {
  return restWaits.has(body);
}

/** Whether pieces of the body's last write are still going onto the page, in tasks to come. */
export function stillGrowing(body: HTMLElement): boolean {
  return growing.has(body);
}

// A batch of a gradual write puts pieces on the page one at a time, each laid out at once, until
// it has had this long: what a piece costs varies too much with what it holds (code, tables,
// formulas) to be told from its length.
const BATCH_MS = 16;
// Before the window's first frame, the first batch is the first screen whole: the frame shows
// nothing sooner for a shorter one, and at start-up the next batch waited on the start-up's
// other work, the launch note's first screen coming in two parts 60-260 ms apart. Its pieces go
// on without a layout each (the frame lays them out once), up to this much HTML, more than a
// window holds.
const FIRST_SCREEN_HTML = 16 * 1024;
// An addition this short goes on the page in the write's own task, laid out once: in batches it
// cost a frame, a timer turn and a layout per piece, more than laying it out whole (a short
// note's rest: 30-40 KB of HTML).
const WHOLE_ADDITION_HTML = 40 * 1024;

function parsePiece(doc: Document, html: string, grouped: boolean): DocumentFragment {
  const template = doc.createElement('template');
  template.innerHTML = html;
  const fragment = template.content;
  if (!grouped) {
    fragment.insertBefore(doc.createComment(MARK), fragment.firstChild);
    return fragment;
  }
  const piece = doc.createElement('div');
  piece.className = MARK;
  piece.appendChild(fragment);
  const holder = doc.createDocumentFragment();
  holder.appendChild(piece);
  return holder;
}

/** The nodes that open each piece (comments, or the pieces' elements), in order, or null when the body is not as it was written. */
function pieceMarks(body: HTMLElement, count: number, grouped: boolean): ChildNode[] | null {
  const marks: ChildNode[] = [];
  if (!grouped) {
    for (let node = body.firstChild; node; node = node.nextSibling)
      if (node.nodeType === 8 && (node as Comment).data === MARK) marks.push(node);
    return marks.length === count ? marks : null;
  }
  for (let group = body.firstElementChild; group; group = group.nextElementSibling) {
    if (group.className !== GROUP) return null;
    for (let piece = group.firstElementChild; piece; piece = piece.nextElementSibling) {
      if (piece.className !== MARK) return null;
      marks.push(piece);
    }
  }
  return marks.length === count ? marks : null;
}

/** Puts a grouped piece (`html` long) before `end`, in its group, or at the end of the last group, opening a new one when that is full. */
function placePiece(body: HTMLElement, fragment: DocumentFragment, end: ChildNode | null, html: number): void {
  if (end) {
    end.parentNode!.insertBefore(fragment, end);
    return;
  }
  let group = body.lastElementChild;
  const long = body.hasAttribute(LONG);
  const held = group ? (groupHtml.get(group) ?? 0) : 0;
  if (
    !group ||
    group.className !== GROUP ||
    group.childElementCount >= GROUP_SIZE ||
    (long && group.childElementCount > 0 && held + html > LONG_GROUP_HTML)
  ) {
    group = body.ownerDocument.createElement('div');
    group.className = GROUP;
    body.appendChild(group);
    groupHtml.set(group, html);
  } else groupHtml.set(group, held + html);
  group.appendChild(fragment);
}

/** Takes the pieces that `marks` open off the page, and the groups they leave empty. */
function removePieces(marks: ChildNode[], grouped: boolean, end: ChildNode | null): void {
  if (marks.length === 0) return;
  if (!grouped) {
    for (let node: ChildNode | null = marks[0]; node && node !== end;) {
      const next: ChildNode | null = node.nextSibling;
      node.remove();
      node = next;
    }
    return;
  }
  const groups = new Set(marks.map((piece) => piece.parentElement));
  for (const piece of marks) piece.remove();
  for (const group of groups) if (group?.childElementCount === 0) group.remove();
}

/** Puts `pieces` on the page before `end`, each after its mark; returns the nodes it added. */
function insertPieces(body: HTMLElement, pieces: string[], end: ChildNode | null, grouped: boolean): Node[] {
  const added: Node[] = [];
  const doc = body.ownerDocument;
  for (const piece of pieces) {
    const fragment = parsePiece(doc, piece, grouped);
    // Remote content goes before the nodes ever reach the page.
    blockRemoteEmbeds(fragment);
    added.push(...Array.from(fragment.childNodes));
    if (grouped) placePiece(body, fragment, end, piece.length);
    else body.insertBefore(fragment, end);
  }
  return added;
}

/** Ends the body's growth, if it has one, and returns it. */
function stopGrowing(body: HTMLElement): Growth | undefined {
  const growth = growing.get(body);
  if (growth?.timer) clearTimeout(growth.timer);
  growing.delete(body);
  return growth;
}

// A piece past this much HTML goes onto the page in parts, each laid out on its own: one of
// 126 KB (a README of 400 blocks) held the page 250 ms, a table of 67 KB 170 ms.
const PIECE_PART_HTML = 24 * 1024;
// Elements whose children may go onto the page a part at a time.
const PARTED = new Set([
  'table',
  'thead',
  'tbody',
  'tfoot',
  'ul',
  'ol',
  'dl',
  'blockquote',
  'div',
  'details',
  'section',
]);

/** The nodes of `nodes` in the order they go into `parent`, long elements as an empty copy and then their children. */
function partSteps(parent: Node, nodes: Node[], steps: PartialPiece['steps']): void {
  for (const node of nodes) {
    const element = node.nodeType === 1 ? (node as Element) : null;
    const html = element ? element.outerHTML.length : (node.textContent?.length ?? 0);
    if (element && html > PIECE_PART_HTML && element.childElementCount > 1 && PARTED.has(element.localName)) {
      const shell = element.cloneNode(false);
      steps.push({ parent, node: shell, html: 0 });
      partSteps(shell, Array.from(element.childNodes), steps);
    } else steps.push({ parent, node, html });
  }
}

/** Puts a long piece's element at the end of the page, empty, with what goes into it. */
function startPartial(body: HTMLElement, piece: string): PartialPiece {
  const fragment = parsePiece(body.ownerDocument, piece, true);
  blockRemoteEmbeds(fragment);
  confineAddedNodes(body, Array.from(fragment.childNodes));
  const element = fragment.firstChild as HTMLElement;
  const steps: PartialPiece['steps'] = [];
  partSteps(element, Array.from(element.childNodes), steps);
  element.textContent = '';
  placePiece(body, fragment, null, piece.length);
  return { element, steps, next: 0 };
}

/** Puts the next part of a long piece on the page; returns its characters of HTML. */
function showPart(partial: PartialPiece): number {
  let html = 0;
  do {
    const { parent, node, html: size } = partial.steps[partial.next++];
    parent.appendChild(node);
    html += size;
  } while (partial.next < partial.steps.length && html < PIECE_PART_HTML);
  return html;
}

/** Puts the rest of a long piece on the page at once. */
function finishPartial(state: BodyState): void {
  const { partial } = state;
  if (!partial) return;
  for (; partial.next < partial.steps.length; partial.next++)
    partial.steps[partial.next].parent.appendChild(partial.steps[partial.next].node);
  state.partial = undefined;
  state.shown++;
}

/** Takes a long piece that is on the page in part off it: the next write puts it there again. */
function dropPartial(state: BodyState): void {
  const { partial } = state;
  if (!partial) return;
  const group = partial.element.parentElement;
  partial.element.remove();
  if (group?.childElementCount === 0) group.remove();
  state.partial = undefined;
}

/** Puts pieces past `state.shown` at the end of the page until the batch has had its time; at least one. */
function showBatch(body: HTMLElement, state: BodyState): void {
  const wholeFirstScreen = state.shown === 0 && !windowPainted();
  const started = performance.now();
  let html = 0;
  do {
    const piece = state.pieces[state.shown];
    if (!state.partial && !wholeFirstScreen && piece.length > PIECE_PART_HTML)
      state.partial = startPartial(body, piece);
    if (state.partial) {
      html += showPart(state.partial);
      if (state.partial.next >= state.partial.steps.length) {
        state.partial = undefined;
        state.shown++;
      }
    } else {
      html += piece.length;
      // Styles scoped before the layout, so no rule of the document ever meets the page.
      confineAddedNodes(body, insertPieces(body, [piece], null, true));
      state.shown++;
    }
    if (!wholeFirstScreen) void body.offsetHeight;
  } while (
    state.shown < state.pieces.length &&
    (wholeFirstScreen ? html < FIRST_SCREEN_HTML : performance.now() - started < BATCH_MS)
  );
}

/**
 * Shows pieces past `state.shown` in later tasks, the first batch now when the page shows none
 * yet (the first screen); tells `allShown` once the last is on the page. A later part's write
 * already costs its task the comparison, the hydrators and the view's own passes.
 */
function grow(body: HTMLElement, state: BodyState, allShown: () => void): void {
  if (state.shown >= state.pieces.length) return;
  if (state.shown === 0) {
    showBatch(body, state);
    if (state.shown >= state.pieces.length) return;
  }
  const growth: Growth = { state, timer: null, allShown };
  growing.set(body, growth);
  const next = () => {
    hadTimerTurn();
    showBatch(body, state);
    if (state.shown < state.pieces.length) {
      growth.timer = setTimeout(next, 0);
      return;
    }
    growing.delete(body);
    allShown();
  };
  growth.timer = setTimeout(next, 0);
}

/** Puts every piece still waiting on the page at once: for what needs the whole document there now. */
export function showWholeDocument(): void {
  for (const body of [...growing.keys()]) {
    const { state, allShown } = stopGrowing(body)!;
    finishPartial(state);
    confineAddedNodes(body, insertPieces(body, state.pieces.slice(state.shown), null, true));
    state.shown = state.pieces.length;
    allShown();
  }
}

/** `find`'s element of the document, with the pieces still waiting put on the page first when it is not there yet. */
export function findInDocument<T>(find: () => T | null | undefined): T | null | undefined {
  const found = find();
  if (found || growing.size === 0) return found;
  showWholeDocument();
  return find();
}

/** Lets the web view skip the groups off screen of a grouped body written before, or stops it. */
export function skipPartsOffScreen(body: HTMLElement, long: boolean): void {
  if (written.get(body)?.grouped) body.toggleAttribute(LONG, long);
}

/**
 * The group of a long body that holds `element` while the web view skips it (off screen), or
 * null: the element's own box there would cost the group's whole layout to learn.
 */
export function skippedGroupOf(element: Element): HTMLElement | null {
  const group = element.closest<HTMLElement>(`.${GROUP}`);
  if (!group?.parentElement?.hasAttribute(LONG) || typeof element.checkVisibility !== 'function') return null;
  // Skipped content reads as hidden only when asked about it; hidden for another reason, it is not skipped.
  return !element.checkVisibility({ contentVisibilityAuto: true }) && element.checkVisibility() ? group : null;
}

/**
 * The element's box, or its group's while that is skipped: in document order these only grow, so
 * a search over them finds the same place without laying anything out.
 */
export function shownRect(element: Element): DOMRect {
  return (skippedGroupOf(element) ?? element).getBoundingClientRect();
}

/**
 * Scrolls `find`'s element of the document into view, as `scrollIntoView` with `options`. In a
 * long body the groups between here and there count at an estimated height, and a smooth scroll
 * would lay them out on its way, each moving the element it set out for: there it goes at once
 * and keeps the element in its place while the groups around it take their drawn height, until
 * the reader does anything.
 */
export function revealInDocument(
  find: () => Element | null | undefined,
  options: ScrollIntoViewOptions,
): Element | null | undefined {
  const element = findInDocument(find);
  if (element) revealElement(element, options);
  return element;
}

function writeWhole(body: HTMLElement, html: string, pieces: string[] | undefined, options: WriteOptions): void {
  if (!pieces) {
    body.innerHTML = html;
    written.delete(body);
    confineDocument(body);
    blockRemoteEmbeds(body);
    return;
  }
  body.textContent = '';
  confineDocument(body);
  const grouped = options.grouped === true;
  const state: BodyState = { pieces, shown: 0, grouped };
  written.set(body, state);
  // A note as short as an addition that goes on at once goes on the same way: in batches it
  // came a frame per batch.
  if (grouped && options.onAllShown && html.length > WHOLE_ADDITION_HTML) {
    grow(body, state, options.onAllShown);
    return;
  }
  confineAddedNodes(body, insertPieces(body, pieces, null, grouped));
  state.shown = pieces.length;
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

type Numbered = keyof PieceNumbers;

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

/** The block indexes and task lines in a piece's HTML. */
function numbersIn(piece: string): PieceNumbers {
  const values: PieceNumbers = { 'block-index': [], 'task-line': [] };
  for (const m of piece.matchAll(NUMBERED)) values[m[1] as Numbered].push(m[2]);
  return values;
}

/**
 * Gives the nodes of a piece the numbers of `piece`, told by its shape when the renderer knows
 * them (reading them from a megabyte of pieces took 15-25 ms); false when they no longer match.
 */
function renumber(nodes: ChildNode[], piece: string, shape?: PieceShape): boolean {
  const values = shape?.numbers?.() ?? numbersIn(piece);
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
export function writeDocumentBody(body: HTMLElement, html: string, options: WriteOptions = {}): boolean {
  markDrawn(html);
  restWaits.delete(body);
  const pieces = piecesOf(html);
  const state = written.get(body);
  body.toggleAttribute(LONG, options.grouped === true && options.long === true && pieces !== undefined);
  stopGrowing(body);
  if (state) dropPartial(state);
  // The pieces on the page; those still waiting are written again from this rendering.
  const before = state && (state.shown < state.pieces.length ? state.pieces.slice(0, state.shown) : state.pieces);
  const grouped = options.grouped === true;
  const marks = pieces && before && state.grouped === grouped ? pieceMarks(body, before.length, grouped) : null;
  if (!pieces || !before || !marks) {
    writeWhole(body, html, pieces, options);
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
  const shapesBefore = shapesOf(state.pieces);
  /** Whether the old piece `old` can stay for the new piece `i`, renumbered in place when it must. */
  const keeps = (old: number, i: number): boolean => {
    if (pieces[i] === before[old]) return true;
    if (!sameShape(pieces[i], before[old], shapes?.[i], shapesBefore?.[old])) return false;
    return renumber(grouped ? [marks[old]] : nodesBetween(marks[old], markAfter(old)), pieces[i], shapes?.[i]);
  };
  while (
    tail < pieces.length - head &&
    tail < before.length - head &&
    keeps(before.length - 1 - tail, pieces.length - 1 - tail)
  )
    tail++;
  const oldEnd = before.length - tail;
  const newEnd = pieces.length - tail;
  const end = tail > 0 ? marks[oldEnd] : null;
  // Between the two, a piece in the same place that is the same, or differs only in its
  // numbers, stays too: a rendering that corrected a few chunks of a long document, and grew at
  // its end, left every piece after the first correction to be written again (2,000 pieces,
  // 4 MB of HTML, then a layout of seconds), when a handful had changed.
  let from = head;
  const replace = (to: number, newTo: number, at: ChildNode | null) => {
    removePieces(marks.slice(from, to), grouped, at);
    confineAddedNodes(body, insertPieces(body, pieces.slice(from, newTo), at, grouped));
  };
  for (let i = head; i < oldEnd && i < newEnd; i++) {
    if (!keeps(i, i)) continue;
    if (from < i) replace(i, i, marks[i]);
    from = i + 1;
  }
  // What is left: the pieces from `from` on, in both, up to the tail.
  removePieces(marks.slice(from, oldEnd), grouped, end);
  const adding = pieces.slice(from, newEnd);
  // Only an addition at the end of a gradual write waits: pieces below one in the middle are on the page.
  const gradual =
    grouped &&
    options.onAllShown !== undefined &&
    end === null &&
    adding.reduce((html, piece) => html + piece.length, 0) > WHOLE_ADDITION_HTML;
  if (!gradual) confineAddedNodes(body, insertPieces(body, adding, end, grouped));
  const next: BodyState = { pieces, shown: gradual ? from : pieces.length, grouped };
  written.set(body, next);
  // Also when it corrected pieces on the page: a pass over the body then, while the rest went on,
  // was cancelled by the one when it was all there. Diagrams drawn by it held the rest back for
  // seconds each.
  if (gradual && head > 0) restWaits.add(body);
  if (gradual) grow(body, next, options.onAllShown!);
  return true;
}
