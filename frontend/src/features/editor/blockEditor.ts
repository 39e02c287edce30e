// The in-place block editor: in edit mode every editable block of the view is
// content-editable; whole blocks are written back to the Markdown text at a few
// moments (leaving a block, structural keys, conversions), each one undo step,
// and the caret is put back after the document renders again. Keys typed while
// a render is on its way are held and replayed on the new blocks, and a block
// that cannot be written back keeps its typing across renders, with a notice.

import { commandRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { setActiveFormatToggle } from '../../core/seams';
import { confirmModalController } from '../../core/host/confirm';
import { splitFrontMatter } from '../../render';
import {
  appendEmptyBlock,
  blockSourceMap,
  deleteBlock,
  emptyBlockPlaceholder as NB,
  isBlank,
  mergeBlockWithPrevious,
  replaceBlockSource,
  replaceBlockSourceApart,
  settlePlaceholders,
  unwrapBlockToParagraph,
} from './blockSourceMap';
import { caretOutsideRawNode, itemCheckbox, serializeBlock, showsTextOf, type BlockKind } from './serializer';
import { splicedAsTyped, splicedBlockSource, tieBlock, type BlockTies } from './sourceTies';
import {
  caretMark,
  indentListItem,
  outdentListItem,
  splitListItem,
  splitQuote,
  splitTextBlock,
} from './structuralEdits';
import {
  blockIndexOf,
  caretAtBlockEnd,
  caretAtBlockStart,
  caretOffsetIn,
  caretOnEdgeLine,
  editableBlockOf,
  findRawNodeAtCaret,
  focusBlockAt,
  keepCaretOutOfAtoms,
  neighbourEditableBlock,
  placeCaretAtEdge,
  placeCaretAtX,
  placeCaretFromPoint,
  type PendingCaret,
} from './caret';
import { toggleInlineFormat, type InlineTag } from './inlineFormat';
import { commonPrefix, commonSuffix } from './sourceSplice';
import { editorOverlay, setOverlayHooks, type EditorOverlay } from './overlay/overlayController';

type QueuedKey = { kind: 'text'; text: string } | { kind: 'key'; key: string; shiftKey: boolean };

/** A block's typing not in the text, kept across renders: its index, its source then, its content. */
interface KeptTyping {
  index: number;
  source: string;
  html: string;
  /** The block itself, tied to that source: put back whole, its typing is still spliced. */
  el: Element;
}

export interface ViewState {
  body: HTMLElement;
  blockDirty: boolean;
  arm: number | null;
  pending: PendingCaret | null;
  /** The text of a commit whose rendering has not arrived yet. */
  awaiting: string | null;
  queue: QueuedKey[];
  /** The block that could not be written back, of the tab `tabId`. */
  /** `text`: the tab's text when the typing was refused. */
  refused: (KeptTyping & { tabId: string; text?: string }) | null;
  /** Typing in a block that a render for another block's commit is about to replace. */
  carried: KeptTyping | null;
  editingTab: string | null;
  /** When edit mode started on the shown tab, while its first block is still to get the caret. */
  focusDue: number | null;
  composing: boolean;
  /** Where the caret was last seen in a block: it goes back there after a render nobody placed it for. */
  lastCaret: PendingCaret | null;
  /** The tab that typing marked unsaved, with its text then: a commit that changes nothing clears it. */
  typedClean: { tabId: string; text: string } | null;
  /** A new empty block that Enter put before a block it had to part from, with the text before. */
  apart: { tabId: string; text: string; before: string } | null;
  overlay: EditorOverlay | null;
}

const views = new WeakMap<HTMLElement, ViewState>();
// Every view's state while its body is on the page: a tab not shown can hold refused typing.
const shownViews = new Set<ViewState>();

/** Whether a block of the tab holds typing that could not be written back. */
function holdsRefusedTyping(tabId: string): boolean {
  for (const state of shownViews) {
    if (!state.body.isConnected) shownViews.delete(state);
    else if (state.refused?.tabId === tabId) return true;
  }
  return false;
}
let liveView: ViewState | null = null;

const ZWSP = /\u200b/g;
// Typing is held this long at most for a render to come: one that came later would replace
// the blocks it went into.
const RENDER_WAIT_MS = 10_000;

function store() {
  return useAppStore.getState();
}

function tabText(tabId: string): string | null {
  return store().tabs.find((t) => t.id === tabId)?.rawMarkdown ?? null;
}

export function blockKind(el: Element): BlockKind {
  if (el.getAttribute('data-block-type') === 'code') return 'code';
  if (/^H[1-6]$/.test(el.tagName)) return 'heading';
  if (el.tagName === 'UL' || el.tagName === 'OL') return 'list';
  if (el.tagName === 'BLOCKQUOTE') return 'blockquote';
  return 'paragraph';
}

function headingHashes(el: Element): string {
  const m = /^H([1-6])$/.exec(el.tagName);
  return '#'.repeat(m ? Number(m[1]) : 1);
}

export function serializeEditedBlock(el: Element): { md: string; faithful: boolean } {
  const kind = blockKind(el);
  if (kind === 'code') return serializeBlock(el, 'code');
  if (kind === 'list') {
    const result = serializeBlock(el, 'list');
    return isBlank(result.md) ? { md: `- ${NB}`, faithful: true } : result;
  }
  if (isBlank(el.textContent ?? '') && !el.querySelector('[data-qn-raw]')) {
    if (kind === 'heading') return { md: `${headingHashes(el)} ${NB}`, faithful: true };
    if (kind === 'blockquote') return { md: `> ${NB}`, faithful: true };
    return { md: NB, faithful: true };
  }
  return serializeBlock(el, kind);
}

// Each block tied to its source as it was rendered, taken before the first change to it: a
// commit rewrites only the source of what changed. Null where the two could not be lined up.
const blockTies = new WeakMap<Element, BlockTies | null>();

/**
 * The block's source with the blanks before it on its first line: a list indented as a whole
 * reads as one list only with them. Every source tied and spliced below starts with them.
 */
function tiedSourceOf(text: string, index: number): { lead: string; source: string } | null {
  const { body } = splitFrontMatter(text);
  const span = blockSourceMap(body)[index];
  if (!span || span.start < 0) return null;
  const lead = body.slice(body.lastIndexOf('\n', span.start - 1) + 1, span.start);
  const blank = /^[ \t]*$/.test(lead) ? lead : '';
  return { lead: blank, source: blank + body.slice(span.start, span.end) };
}

export function notePristine(el: Element, tabId = store().activeTabId): void {
  if (blockTies.has(el) || !el.hasAttribute('data-block-index') || !tabId) return;
  const tied = tiedSourceOf(tabText(tabId) ?? '', blockIndexOf(el));
  blockTies.set(el, tied === null ? null : tieBlock(el, tied.source));
}

/** The block's ties, when they were taken from the source it has now, and the blanks they start with. */
function tiesFor(el: Element, tabId: string): (BlockTies & { lead: string }) | null {
  const ties = blockTies.get(el);
  if (!ties) return null;
  const tied = tiedSourceOf(tabText(tabId) ?? '', blockIndexOf(el));
  return tied?.source === ties.source ? { ...ties, lead: tied.lead } : null;
}

/** A spliced source without the blanks it was tied with; null when they did not stay. */
function withoutLead(md: string | null, lead: string): string | null {
  return md !== null && md.startsWith(lead) ? md.slice(lead.length) : null;
}

/** A block emptied of all its text: written in its blank form, keeping its kind. */
function blankForm(el: Element): string | null {
  if (!isBlank(el.textContent ?? '') || el.querySelector('[data-qn-raw], input')) return null;
  return serializeEditedBlock(el).md;
}

/**
 * The edited block's new source: its written source with the user's change spliced in where it
 * was made. Null when the change cannot be placed in it; the block is then not written.
 */
function writtenSource(el: Element, tabId: string): string | null {
  if (blockKind(el) !== 'code') {
    const blank = blankForm(el);
    if (blank !== null) return blank;
  }
  const ties = tiesFor(el, tabId);
  return ties ? withoutLead(splicedBlockSource(el, ties), ties.lead) : null;
}

function holdsPlaceholder(block: Element): boolean {
  return (block.textContent ?? '').includes(NB);
}

/**
 * Blocks left behind lose the placeholder that only held the caret (all blocks, or the one at
 * `index`): the file never gets a no-break space the user did not type. `caret` is where the
 * caret goes after the render, in the numbering before; it moves with the blocks that went.
 */
function settleLeftPlaceholders(
  state: ViewState,
  tabId: string,
  index: number | null,
  caret: PendingCaret | null,
): void {
  const text = tabText(tabId);
  if (text === null) return;
  const settled = settlePlaceholders(text, index === null ? undefined : [index]);
  const removed = settled.removed;
  let next = settled.text;
  // Left empty as Enter made it: the text goes back to what it was, without the blank line Enter added.
  if (state.apart?.tabId === tabId && state.apart.text === text && removed.length) next = state.apart.before;
  const shift = (at: PendingCaret | null) => {
    if (!at) return at;
    if (removed.includes(at.index)) return null;
    return { ...at, index: at.index - removed.filter((i) => i < at.index).length };
  };
  if (state.lastCaret) state.lastCaret = shift(state.lastCaret);
  commitText(state, tabId, next, shift(caret));
}

function sourceOf(text: string, index: number): string | null {
  const { body } = splitFrontMatter(text);
  const span = blockSourceMap(body)[index];
  return span && span.start >= 0 ? body.slice(span.start, span.end) : null;
}

export function blockHasUncommittedEdits(state: ViewState, el: Element): boolean {
  if (!state.blockDirty) return false;
  const tabId = store().activeTabId;
  const text = tabId ? tabText(tabId) : null;
  if (text === null || !tabId) return false;
  return writtenSource(el, tabId) !== sourceOf(text, blockIndexOf(el));
}

function waitForRender(state: ViewState, next: string): void {
  state.awaiting = next;
  const started = Date.now();
  const check = () => {
    if (state.awaiting !== next) return;
    const s = store();
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    const rendered = tab?.renderedFor === next;
    if (rendered || Date.now() - started > RENDER_WAIT_MS) {
      // The HTML may have come out the same, so no new setup runs: finish here.
      requestAnimationFrame(() => {
        if (state.awaiting === next) afterRender(state);
      });
      return;
    }
    setTimeout(check, 16);
  };
  setTimeout(check, 16);
}

/** Writes a new text as one undo step; the caret goes where `caret` says after the render. */
function commitText(state: ViewState, tabId: string, next: string | null, caret: PendingCaret | null): boolean {
  const current = tabText(tabId);
  if (next === null || current === null || next === current) return false;
  state.pending = caret;
  state.typedClean = null;
  state.apart = null;
  store().commitDocEdit(tabId, next);
  if (tabId === store().activeTabId) waitForRender(state, next);
  return true;
}

function refuse(state: ViewState, el: Element, tabId: string, index: number): void {
  console.error(
    `[editor] refusing to commit block ${index}: serialization does not round-trip; the block was left untouched. Please report the block content.`,
  );
  const source = sourceOf(tabText(tabId) ?? '', index);
  if (source !== null) state.refused = { index, source, html: el.innerHTML, el, tabId, text: tabText(tabId) ?? '' };
  state.overlay?.showNotice(true);
  // The typing lives only in the page now: the tab must not look saved, nor close without asking.
  store().setDocDirty(tabId, true);
}

export function commitBlock(state: ViewState, el: Element, tabId = store().activeTabId): boolean {
  if (!el.hasAttribute('data-block-index') || !tabId) return false;
  const index = blockIndexOf(el);
  const md = writtenSource(el, tabId);
  if (md === null) {
    refuse(state, el, tabId, index);
    return false;
  }
  state.blockDirty = false;
  if (state.refused?.index === index && state.refused.tabId === tabId) {
    state.refused = null;
    state.overlay?.showNotice(false);
  }
  const text = tabText(tabId);
  if (text === null) return false;
  const next = replaceBlockSource(text, index, md);
  if (next === text) clearTypedMark(state, tabId);
  return commitText(state, tabId, next, state.pending);
}

/** Typing marks its tab unsaved at once: closing, switching or a crash must not lose it. */
function markTyped(state: ViewState, tabId: string): void {
  const tab = store().tabs.find((t) => t.id === tabId);
  if (!tab || tab.docDirty) return;
  state.typedClean = { tabId, text: tab.rawMarkdown };
  store().setDocDirty(tabId, true);
}

/** Typing that came to nothing (written back, the text is as it was) leaves the tab saved again. */
function clearTypedMark(state: ViewState, tabId: string): void {
  const clean = state.typedClean;
  state.typedClean = null;
  if (!clean || clean.tabId !== tabId || tabText(tabId) !== clean.text || holdsRefusedTyping(tabId)) return;
  store().setDocDirty(tabId, false);
}

function selectionRange(el: Element): Range | null {
  const selection = el.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  return selection.getRangeAt(0);
}

// ----- the format toggle (keys, bubble, toolbars) -----

function sameParagraph(a: Node, b: Node): boolean {
  const of = (n: Node) => (n.nodeType === 1 ? (n as Element) : n.parentElement)?.closest('li, p, [data-editable]');
  return of(a) === of(b);
}

export function formatSelection(state: ViewState, tag: InlineTag): void {
  const selection = state.body.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  const block = editableBlockOf(range.startContainer);
  if (
    !block ||
    block !== editableBlockOf(range.endContainer) ||
    !sameParagraph(range.startContainer, range.endContainer)
  )
    return;
  const result = toggleInlineFormat(range, tag, block);
  if (!result) return;
  selection.removeAllRanges();
  selection.addRange(result);
  const offset = caretOffsetIn(block, result.startContainer, result.startOffset);
  const end = caretOffsetIn(block, result.endContainer, result.endOffset);
  state.pending = { index: blockIndexOf(block), offset, end };
  if (!commitBlock(state, block)) state.pending = null;
}

// ----- undo and redo -----

function applyUndoRedo(state: ViewState, undo: boolean): void {
  const s = store();
  const tabId = s.activeTabId;
  if (!tabId) return;
  const before = tabText(tabId) ?? '';
  const restored = undo ? s.undoDocEdit(tabId) : s.redoDocEdit(tabId);
  if (restored === null) return;
  state.blockDirty = false;
  state.refused = null;
  state.overlay?.showNotice(false);
  const oldBody = splitFrontMatter(before).body;
  const newBody = splitFrontMatter(restored).body;
  const oldMap = blockSourceMap(oldBody);
  const newMap = blockSourceMap(newBody);
  let index = 0;
  const shorter = Math.min(oldMap.length, newMap.length);
  while (
    index < shorter &&
    oldBody.slice(oldMap[index].start, oldMap[index].end) === newBody.slice(newMap[index].start, newMap[index].end)
  )
    index++;
  if (newMap.length === 0) return;
  index = Math.min(index, newMap.length - 1);
  state.pending = newMap[index].editable ? { index } : null;
  waitForRender(state, restored);
}

// ----- structural keys -----

/**
 * The block's source with the user's changes and a caret mark at the collapsed caret; null when
 * the change cannot be placed. The DOM is left as it was.
 */
function sourceWithCaret(block: HTMLElement, tabId: string, range: Range): string | null {
  const ties = tiesFor(block, tabId);
  if (!ties) return null;
  const at = caretOutsideRawNode(range.startContainer, range.startOffset);
  if (at.node.nodeType === 3) {
    // Inside a text node: the mark goes into its text, so the node keeps its tie.
    const text = at.node as Text;
    const was = text.data;
    text.data = was.slice(0, at.offset) + caretMark + was.slice(at.offset);
    try {
      return withoutLead(splicedBlockSource(block, ties), ties.lead);
    } finally {
      text.data = was;
    }
  }
  const mark = block.ownerDocument.createTextNode(caretMark);
  at.node.insertBefore(mark, at.node.childNodes[at.offset] ?? null);
  try {
    return withoutLead(splicedBlockSource(block, ties), ties.lead);
  } finally {
    mark.remove();
  }
}

function onEnter(state: ViewState, event: KeyboardEvent, block: HTMLElement, tabId: string): void {
  const kind = blockKind(block);
  const index = blockIndexOf(block);
  const range = selectionRange(block);
  if (!range) return;
  if (event.shiftKey) {
    if (kind !== 'list' && kind !== 'blockquote') return;
    event.preventDefault();
    const md = writtenSource(block, tabId);
    if (md === null) {
      refuse(state, block, tabId, index);
      return;
    }
    state.blockDirty = false;
    commitText(state, tabId, replaceBlockSourceApart(tabText(tabId)!, index, `${md}\n\n${NB}`), { index: index + 1 });
    return;
  }
  event.preventDefault();
  // Enter over a selection replaces it, as typing would.
  if (!range.collapsed) {
    block.ownerDocument.execCommand('delete');
    state.blockDirty = true;
  }
  const caret = selectionRange(block);
  const marked = caret ? sourceWithCaret(block, tabId, caret) : null;
  // The item and quote splits read the block's first line with the blanks before it.
  const lead = tiedSourceOf(tabText(tabId) ?? '', index)?.lead ?? '';
  const split =
    marked === null
      ? null
      : kind === 'list'
        ? withoutLead(splitListItem(lead + marked), lead)
        : kind === 'blockquote'
          ? withoutLead(splitQuote(lead + marked), lead)
          : splitTextBlock(marked);
  // The split only parts the text: anything else would write what the block does not show.
  if (split === null || !showsTextOf(block, split)) {
    refuse(state, block, tabId, index);
    return;
  }
  state.blockDirty = false;
  const text = tabText(tabId)!;
  if (kind === 'list' || kind === 'blockquote') {
    // The caret goes into the new item or paragraph: the one after the caret's own.
    const tag = kind === 'list' ? 'li' : 'p';
    const anchor = caret!.startContainer;
    const from = anchor.nodeType === 1 ? (anchor as Element) : anchor.parentElement;
    const own = from?.closest(tag);
    const all = Array.from(block.querySelectorAll(tag));
    const seq = own && block.contains(own) ? all.indexOf(own) + 1 : all.length;
    commitText(state, tabId, replaceBlockSource(text, index, split), { index, liSeq: seq, liOffset: 0 });
    return;
  }
  // A paragraph's second part ends as the paragraph did: what followed it directly (a fence, a
  // list) already ended it, so only a heading's split needs a blank line before the next block.
  const next =
    block.tagName === 'P' ? replaceBlockSource(text, index, split) : replaceBlockSourceApart(text, index, split);
  const parted = next !== null && next !== replaceBlockSource(text, index, split);
  if (commitText(state, tabId, next, { index: index + 1 }) && parted)
    state.apart = { tabId, text: next!, before: text };
}

function visibleLength(el: Element): number {
  const text = (el.textContent ?? '').replace(ZWSP, '');
  return text === NB ? 0 : text.length;
}

function onBackspaceAtStart(state: ViewState, event: KeyboardEvent, block: HTMLElement, tabId: string): void {
  const range = selectionRange(block);
  const blank = isBlank(block.textContent ?? '') && !block.querySelector('[data-qn-raw]');
  // An empty block shows its placeholder selected: one Backspace removes the block, not the placeholder.
  if (!range || (!blank && (!range.collapsed || !caretAtBlockStart(block, range)))) {
    state.arm = null;
    return;
  }
  const index = blockIndexOf(block);
  const kind = blockKind(block);
  if (state.blockDirty) commitBlock(state, block, tabId);
  const text = tabText(tabId)!;
  if ((kind === 'heading' || kind === 'list' || kind === 'blockquote') && !blank) {
    event.preventDefault();
    if (event.repeat) return;
    if (state.arm !== index) {
      state.arm = index;
      return;
    }
    state.arm = null;
    commitText(state, tabId, unwrapBlockToParagraph(text, index), { index, offset: 0 });
    return;
  }
  state.arm = null;
  if ((kind === 'list' || kind === 'blockquote') && blank) {
    event.preventDefault();
    commitText(state, tabId, unwrapBlockToParagraph(text, index), { index, offset: 0 });
    return;
  }
  if (index === 0) return;
  event.preventDefault();
  const previous = state.body.querySelector(`[data-editable][data-block-index="${index - 1}"]`);
  if (previous) {
    commitText(state, tabId, mergeBlockWithPrevious(text, index), {
      index: index - 1,
      offset: visibleLength(previous),
    });
    return;
  }
  if (blank) {
    const lower = neighbourEditableBlock(state.body, block, -1);
    commitText(
      state,
      tabId,
      deleteBlock(text, index),
      lower ? { index: blockIndexOf(lower), offset: visibleLength(lower) } : null,
    );
  }
}

// Delete at the end of a paragraph or heading joins the paragraph after it, as Backspace at that
// paragraph's start does; each block is its own editable, so the web view would do nothing.
function onDeleteAtEnd(state: ViewState, event: KeyboardEvent, block: HTMLElement, tabId: string): boolean {
  const range = selectionRange(block);
  const kind = blockKind(block);
  if (!range || !range.collapsed || (kind !== 'paragraph' && kind !== 'heading') || !caretAtBlockEnd(block, range))
    return false;
  const index = blockIndexOf(block);
  const next = state.body.querySelector(`[data-editable][data-block-index="${index + 1}"]`);
  if (!next || blockKind(next) !== 'paragraph' || isBlank(next.textContent ?? '')) return false;
  event.preventDefault();
  const offset = visibleLength(block);
  if (state.blockDirty) {
    commitBlock(state, block, tabId);
    // Typing that could not be written back stays as it is, unjoined.
    if (state.blockDirty) return true;
  }
  const merged = mergeBlockWithPrevious(tabText(tabId) ?? '', index + 1);
  if (merged !== null) commitText(state, tabId, merged, { index, offset });
  return true;
}

function onTabInList(state: ViewState, event: KeyboardEvent, block: HTMLElement, tabId: string): void {
  event.preventDefault();
  const range = selectionRange(block);
  if (!range) return;
  const anchor = range.startContainer;
  const item = (anchor.nodeType === 1 ? (anchor as Element) : anchor.parentElement)?.closest('li');
  if (!item || !block.contains(item)) return;
  const index = blockIndexOf(block);
  const liSeq = Array.from(block.querySelectorAll('li')).indexOf(item);
  const liOffset = caretOffsetIn(item, range.startContainer, range.startOffset);
  // The item's lines move in the source; the lines around them stay as written.
  const lead = tiedSourceOf(tabText(tabId) ?? '', index)?.lead ?? '';
  const marked = sourceWithCaret(block, tabId, range);
  if (marked === null) {
    refuse(state, block, tabId, index);
    return;
  }
  const moved = event.shiftKey ? outdentListItem(lead + marked) : indentListItem(lead + marked);
  const md = withoutLead(moved, lead);
  if (md === null) return;
  state.blockDirty = false;
  commitText(state, tabId, replaceBlockSource(tabText(tabId)!, index, md), { index, liSeq, liOffset });
}

function onArrow(event: KeyboardEvent, block: HTMLElement, root: HTMLElement): boolean {
  const range = selectionRange(block);
  if (!range || !range.collapsed) return false;
  const key = event.key;
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    const backward = key === 'ArrowLeft';
    if (backward ? !caretAtBlockStart(block, range) : !caretAtBlockEnd(block, range)) return false;
    const target = neighbourEditableBlock(root, block, backward ? -1 : 1);
    if (!target) return false;
    event.preventDefault();
    placeCaretAtEdge(target, backward ? 'end' : 'start');
    return true;
  }
  const up = key === 'ArrowUp';
  if (!caretOnEdgeLine(block, range, up ? -1 : 1)) return false;
  const target = neighbourEditableBlock(root, block, up ? -1 : 1);
  if (!target) return false;
  event.preventDefault();
  const rect = range.getClientRects()[0];
  placeCaretAtX(target, rect ? rect.left : null, up ? 'bottom' : 'top');
  return true;
}

function onAtomDelete(state: ViewState, event: KeyboardEvent, block: HTMLElement): boolean {
  const range = selectionRange(block);
  if (!range || !range.collapsed) return false;
  const atom = findRawNodeAtCaret(range, event.key === 'Backspace');
  if (!atom || !block.contains(atom)) return false;
  event.preventDefault();
  const parent = atom.parentNode!;
  const at = Array.prototype.indexOf.call(parent.childNodes, atom) as number;
  atom.remove();
  const caret = block.ownerDocument.createRange();
  caret.setStart(parent, at);
  caret.collapse(true);
  const selection = block.ownerDocument.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(caret);
  state.blockDirty = true;
  state.arm = null;
  const tabId = store().activeTabId;
  if (tabId) markTyped(state, tabId);
  return true;
}

/** The undo or redo chord of a key event, if it is one. */
function undoChord(event: KeyboardEvent): 'undo' | 'redo' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
  return key === 'y' && !event.shiftKey ? 'redo' : null;
}

// A save or a click beside the blocks leaves the focus on the page itself, where the
// blocks' own key handling never sees Ctrl+Z; the document's undo still belongs to it.
function onPageKeyDown(state: ViewState, event: KeyboardEvent): void {
  const target = event.target as Element | null;
  const doc = state.body.ownerDocument;
  if (target !== doc.body && target !== doc.documentElement) return;
  // Typing before the first block of a document just put in edit mode has the caret (a new
  // draft gets its block only after a render) goes into that block once it has.
  if (state.focusDue !== null && !event.isComposing && queueKey(state, event)) return;
  const chord = undoChord(event);
  if (!chord || event.isComposing || !state.body.isConnected) return;
  event.preventDefault();
  if (chord !== 'undo' || !undoRefusedTyping(state)) applyUndoRedo(state, chord === 'undo');
}

/**
 * Typing that a commit refused stays in its block, the latest change: an undo made from
 * elsewhere takes it back in the block's own history instead of undoing a written edit.
 */
function undoRefusedTyping(state: ViewState): boolean {
  const kept = state.refused;
  const tabId = store().activeTabId;
  const doc = state.body.ownerDocument;
  const text = tabId ? (tabText(tabId) ?? '') : '';
  // Only while it is the latest change: after another edit was written, the undo is that edit's.
  if (!kept || kept.tabId !== tabId || kept.text !== text || !state.body.contains(kept.el)) return false;
  if (!doc.queryCommandEnabled?.('undo')) return false;
  const before = kept.el.innerHTML;
  (kept.el as HTMLElement).focus({ preventScroll: true });
  if (!doc.execCommand('undo') || kept.el.innerHTML === before) return false;
  if (writtenSource(kept.el, tabId) === sourceOf(text, kept.index)) {
    state.refused = null;
    state.blockDirty = false;
    state.overlay?.showNotice(false);
  }
  return true;
}

function onKeyDown(state: ViewState, event: KeyboardEvent): void {
  const root = state.body;
  if (state.overlay?.handleMenuKey(event)) return;
  if (event.key !== 'Backspace') state.arm = null;
  const composing = event.isComposing || state.composing;
  if (state.awaiting !== null && !composing && queueKey(state, event)) return;
  const mod = event.ctrlKey || event.metaKey;
  const block = editableBlockOf(event.target as Node);
  if (block) notePristine(block);
  const tabId = store().activeTabId;
  const chord = undoChord(event);
  if (chord) {
    if (composing) return;
    event.preventDefault();
    event.stopPropagation();
    // Typing not yet written back is undone inside the block by the web view's own history,
    // which WebKitGTK binds to no key: the editor runs it.
    // A redo after such an undo, which left the block as its source has it, is that history's too.
    const doc = state.body.ownerDocument;
    const typedRedo = chord === 'redo' && state.blockDirty && doc.queryCommandEnabled?.('redo');
    if (block && (typedRedo || blockHasUncommittedEdits(state, block))) doc.execCommand(chord);
    else if (chord !== 'undo' || !undoRefusedTyping(state)) applyUndoRedo(state, chord === 'undo');
    return;
  }
  if (!block || !root.contains(block) || !tabId) return;
  if (event.key === 'Escape' && !composing && !mod && !event.altKey && !event.shiftKey) {
    // Back to reading, the typing written back on the way out.
    event.preventDefault();
    commandRegistry
      .execute('kova.core.toggleEditMode', { on: false })
      .catch((err) => console.error('[editor] leaving edit mode failed:', err));
    return;
  }
  const kind = blockKind(block);
  if (kind === 'code') {
    if (event.key === 'Enter' && !composing) {
      event.preventDefault();
      block.ownerDocument.execCommand('insertText', false, '\n');
      return;
    }
    if (event.key === 'Tab' && !mod && !event.altKey) {
      event.preventDefault();
      block.ownerDocument.execCommand('insertText', false, '  ');
      return;
    }
    if (event.key === 'Backspace' || mod) return;
  }
  if (event.key === 'Tab' && !mod && !event.altKey && !composing) {
    if (kind === 'list') onTabInList(state, event, block, tabId);
    return;
  }
  if (mod && !event.altKey && !event.shiftKey) {
    // Ctrl+E is the key map's: it leaves edit mode from here as from anywhere.
    const tag = ({ b: 'strong', i: 'em' } as Record<string, InlineTag>)[event.key.toLowerCase()];
    if (tag) {
      event.preventDefault();
      event.stopPropagation();
      formatSelection(state, tag);
    }
    return;
  }
  const plain = !mod && !event.altKey && !event.shiftKey && !event.metaKey;
  if (plain && !composing && event.key.startsWith('Arrow') && onArrow(event, block, root)) return;
  const realKey = !composing && event.keyCode !== 229;
  if ((event.key === 'Backspace' || event.key === 'Delete') && realKey && onAtomDelete(state, event, block)) return;
  if (event.key === 'Backspace' && realKey) {
    onBackspaceAtStart(state, event, block, tabId);
    return;
  }
  if (event.key === 'Delete' && plain && realKey && onDeleteAtEnd(state, event, block, tabId)) return;
  if (event.key === 'Enter' && realKey) onEnter(state, event, block, tabId);
}

// ----- typing held across a render -----

function queueKey(state: ViewState, event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  if (event.key.length === 1) {
    const last = state.queue[state.queue.length - 1];
    if (last?.kind === 'text') last.text += event.key;
    else state.queue.push({ kind: 'text', text: event.key });
  } else if (event.key === 'Enter' || event.key === 'Backspace' || event.key === 'Delete') {
    state.queue.push({ kind: 'key', key: event.key, shiftKey: event.shiftKey });
  } else return false;
  event.preventDefault();
  event.stopPropagation();
  return true;
}

function replayQueue(state: ViewState): void {
  const doc = state.body.ownerDocument;
  while (state.queue.length > 0 && state.awaiting === null) {
    const next = state.queue.shift()!;
    const focused = doc.activeElement;
    if (!focused || !state.body.contains(focused)) {
      state.queue = [];
      return;
    }
    if (next.kind === 'text') {
      doc.execCommand('insertText', false, next.text);
      continue;
    }
    const event = new KeyboardEvent('keydown', {
      key: next.key,
      shiftKey: next.shiftKey,
      bubbles: true,
      cancelable: true,
    });
    focused.dispatchEvent(event);
    if (!event.defaultPrevented) {
      if (next.key === 'Backspace') doc.execCommand('delete');
      else if (next.key === 'Delete') doc.execCommand('forwardDelete');
    }
  }
}

// ----- format as you type -----

const blockMarkers: { marker: RegExp; norm: [RegExp, string]; canon: (m: RegExpExecArray) => string }[] = [
  { marker: /^(#{1,6})[ \u00a0]/, norm: [/^(#{1,6})[ \u00a0]+/, '$1 '], canon: (m) => `${m[1]} ` },
  {
    marker: /^[-*+][ \u00a0]\[([ xX]?)\][ \u00a0]/,
    norm: [/^[-*+][ \u00a0]+(\[[ xX]?\])[ \u00a0]+/, '- $1 '],
    canon: (m) => `- [${m[1] || ' '}] `,
  },
  { marker: /^[-*+][ \u00a0]/, norm: [/^[-*+][ \u00a0]+/, '- '], canon: () => '- ' },
  { marker: /^(\d{1,9})[.)][ \u00a0]/, norm: [/^(\d{1,9})[.)][ \u00a0]+/, '$1. '], canon: (m) => `${m[1]}. ` },
  { marker: /^>[ \u00a0]/, norm: [/^>[ \u00a0]+/, '> '], canon: () => '> ' },
];

function caretOffset(block: Element): number | null {
  const range = selectionRange(block);
  if (!range || !range.collapsed) return null;
  return caretOffsetIn(block, range.startContainer, range.startOffset);
}

function blockMarkerConversion(state: ViewState, block: HTMLElement, tabId: string): boolean {
  if (block.tagName !== 'P') return false;
  const text = (block.textContent ?? '').replace(ZWSP, '');
  const offset = caretOffset(block);
  if (offset === null) return false;
  const index = blockIndexOf(block);
  const current = tabText(tabId)!;
  if (/^(-{3,}|\*{3,}|_{3,})[ \u00a0]$/.test(text) && offset === text.length) {
    state.blockDirty = false;
    return commitText(state, tabId, replaceBlockSource(current, index, `---\n\n${NB}`), { index: index + 1 });
  }
  for (const entry of blockMarkers) {
    const m = entry.marker.exec(text);
    if (!m) continue;
    if (offset !== m[0].length) return false;
    const rest = text.slice(m[0].length);
    const blankRest = isBlank(rest);
    const typed = blankRest ? null : asTyped(block, tabId);
    if (!blankRest && typed === null) return false;
    let source = blankRest ? entry.canon(m) + NB : typed!.replace(entry.norm[0], entry.norm[1]);
    source = source.replace(/^- \[\]/, '- [ ]');
    const next = replaceBlockSource(current, index, source);
    if (next === null || next === current) return false;
    const { body } = splitFrontMatter(current);
    const oldStart = blockSourceMap(body)[index].start;
    const newMap = blockSourceMap(splitFrontMatter(next).body);
    const hit = newMap.find((span) => span.start <= oldStart && oldStart < span.end);
    const newIndex = hit ? hit.index : Math.min(index, newMap.length - 1);
    const newType = newMap[newIndex]?.type;
    const caret: PendingCaret =
      newType === 'list' || newType === 'blockquote'
        ? { index: newIndex, lastItem: true }
        : { index: newIndex, offset: blankRest ? undefined : offset - m[0].length };
    state.blockDirty = false;
    return commitText(state, tabId, next, caret);
  }
  return false;
}

function listItemMarkerConversion(state: ViewState, block: HTMLElement): boolean {
  if (blockKind(block) !== 'list') return false;
  const range = selectionRange(block);
  if (!range) return false;
  const anchor = range.startContainer;
  const item = (anchor.nodeType === 1 ? (anchor as Element) : anchor.parentElement)?.closest('li');
  if (!item || !block.contains(item) || item.querySelector('ul, ol')) return false;
  const text = (item.textContent ?? '').replace(ZWSP, '');
  const doc = block.ownerDocument;
  const liSeq = Array.from(block.querySelectorAll('li')).indexOf(item);
  const box = /^\[([ xX]?)\][ \u00a0]$/.exec(text);
  if (box && !itemCheckbox(item)) {
    item.textContent = '';
    const input = doc.createElement('input');
    input.type = 'checkbox';
    input.checked = box[1] === 'x' || box[1] === 'X';
    item.appendChild(input);
    state.pending = { index: blockIndexOf(block), liSeq, liOffset: 0 };
    if (!commitBlock(state, block)) {
      state.pending = null;
      const placeholder = doc.createTextNode(NB);
      item.appendChild(placeholder);
      const r = doc.createRange();
      r.selectNodeContents(placeholder);
      doc.getSelection()!.removeAllRanges();
      doc.getSelection()!.addRange(r);
    }
    return true;
  }
  const numbered = /^(\d{1,9})[.)][ \u00a0]$/.exec(text);
  const bullet = /^[-*+][ \u00a0]$/.test(text);
  if (!numbered && !bullet) return false;
  const list = item.parentElement!;
  const tag = numbered ? 'OL' : 'UL';
  if (list.tagName === tag) return false;
  const replacement = doc.createElement(tag.toLowerCase());
  if (numbered && Number(numbered[1]) !== 1) replacement.setAttribute('start', String(Number(numbered[1])));
  while (list.firstChild) replacement.appendChild(list.firstChild);
  for (const attr of Array.from(list.attributes))
    if (attr.name !== 'start') replacement.setAttribute(attr.name, attr.value);
  list.replaceWith(replacement);
  item.textContent = '';
  const target = replacement.hasAttribute('data-editable') ? replacement : block;
  state.pending = { index: blockIndexOf(target), liSeq, liOffset: 0 };
  if (!commitBlock(state, target)) {
    state.pending = null;
    return false;
  }
  return true;
}

const inlineMarkers: [RegExp, string][] = [
  [/\*\*([^*\s](?:[^*]*[^*\s])?)\*\*$/, '*'],
  [/==([^=\s](?:[^=]*[^=\s])?)==$/, '='],
];

function inlineMarkerConversion(state: ViewState, block: HTMLElement, tabId: string): boolean {
  const range = selectionRange(block);
  if (!range || !range.collapsed) return false;
  const before = block.ownerDocument.createRange();
  before.selectNodeContents(block);
  before.setEnd(range.startContainer, range.startOffset);
  const text = before.toString().replace(ZWSP, '');
  const after = block.ownerDocument.createRange();
  after.selectNodeContents(block);
  after.setStart(range.startContainer, range.startOffset);
  const nextChar = after.toString().replace(ZWSP, '')[0];
  for (const [pattern, marker] of inlineMarkers) {
    const m = pattern.exec(text);
    if (!m) continue;
    if (text[m.index - 1] === marker || nextChar === marker) continue;
    const current = tabText(tabId)!;
    const index = blockIndexOf(block);
    const md = asTyped(block, tabId);
    if (md === null) return false;
    const offset = text.length;
    state.blockDirty = false;
    return commitText(state, tabId, replaceBlockSource(current, index, md), {
      index: blockIndexOf(block),
      offset: offset - 4,
    });
  }
  return false;
}

/** The block's source with what was typed in it spliced in as typed: typed markup becomes markup. */
function asTyped(block: HTMLElement, tabId: string): string | null {
  const ties = tiesFor(block, tabId);
  return ties ? withoutLead(splicedAsTyped(block, ties), ties.lead) : null;
}

function onInput(state: ViewState, event: Event, fromComposition: boolean): void {
  if (!fromComposition) {
    state.blockDirty = true;
    state.arm = null;
    const typedIn = editableBlockOf(event.target as Node);
    const typedTab = store().activeTabId;
    if (typedIn && typedTab) markTyped(state, typedTab);
    if ((event as InputEvent).isComposing || state.composing) return;
  }
  const block = editableBlockOf(event.target as Node);
  const tabId = store().activeTabId;
  if (!block || !tabId || blockKind(block) === 'code') return;
  if (store().formatAsYouType) {
    if (listItemMarkerConversion(state, block)) return;
    if (blockMarkerConversion(state, block, tabId)) return;
    if (inlineMarkerConversion(state, block, tabId)) return;
  }
  state.overlay?.updateWikiMenu(block);
}

// ----- focus, clicks, entering -----

function onFocusIn(state: ViewState, event: FocusEvent): void {
  const block = editableBlockOf(event.target as Node);
  if (!block) return;
  notePristine(block);
  state.blockDirty = false;
  state.overlay?.placeHandle(block);
}

function onFocusOut(state: ViewState, event: FocusEvent): void {
  const left = event.target as Element;
  if (!left.isConnected) return;
  const to = event.relatedTarget as Element | null;
  if (to?.closest?.('.qn-bubble, .qn-wikimenu')) return;
  state.overlay?.closeWikiMenu();
  if (!to || !editableBlockOf(to)) state.overlay?.hideHandle();
  const block = editableBlockOf(left);
  if (!block) return;
  const dirty = state.blockDirty;
  if (!dirty && !holdsPlaceholder(block)) return;
  // After the browser has placed the caret where the focus went, so it can be put back there.
  setTimeout(() => {
    noteCaret(state);
    const typingElsewhere = state.blockDirty;
    const tabId = store().activeTabId;
    if (block.isConnected && tabId) {
      if (dirty) {
        // Typing already in the block the focus went to would go with the render: it is kept
        // and put back into that block when the render comes.
        const active = block.ownerDocument.activeElement;
        const there = active ? editableBlockOf(active) : null;
        const source = there ? sourceOf(tabText(tabId) ?? '', blockIndexOf(there)) : null;
        if (typingElsewhere && there && there !== block && state.body.contains(there) && source !== null)
          state.carried = { index: blockIndexOf(there), source, html: there.innerHTML, el: there };
        if (!commitBlock(state, block, tabId)) state.carried = null;
      }
      // Not when the whole window lost the focus: the user comes back to the same empty block.
      if (block.ownerDocument.hasFocus()) settleLeftPlaceholders(state, tabId, blockIndexOf(block), null);
    }
    state.blockDirty = typingElsewhere;
  }, 0);
}

function onClick(state: ViewState, event: MouseEvent): void {
  const target = event.target as Element;
  if (target.nodeName === 'INPUT' && (target as HTMLInputElement).type === 'checkbox') {
    const block = editableBlockOf(target);
    const item = target.closest('li[data-task-line], li');
    if (!block || !item) return;
    const tab = store().tabs.find((t) => t.id === store().activeTabId);
    if (tab?.protectMode === 'write' && !tab.protectUnlocked) {
      event.preventDefault();
      return;
    }
    notePristine(block);
    const was = item.getAttribute('data-task-checked');
    const input = target as HTMLInputElement;
    if (was !== null) input.checked = was !== '1';
    commitBlock(state, block);
    return;
  }
  const block = editableBlockOf(target);
  if (!block || !state.body.contains(block) || event.button !== 0) return;
  // A link in edit mode is text to edit, not a way out of the document; the web view leaves
  // the caret where it was on a click on one, so it goes where the click was.
  const onLink = !!target.closest('a') && event.detail <= 1;
  if (target.closest('a')) event.preventDefault();
  const doc = block.ownerDocument;
  const selection = doc.getSelection();
  const holds =
    doc.activeElement === block &&
    !!selection &&
    selection.rangeCount > 0 &&
    block.contains(selection.getRangeAt(0).startContainer);
  // The web view leaves the caret where it was after a click on a link (or an atom) of a block
  // that did not have it: the caret goes where the click was.
  const selecting = holds && !selection!.isCollapsed;
  if (!holds || (onLink && !selecting)) placeCaretFromPoint(block, event.clientX, event.clientY);
  // Clicked while the last commit is still on its way to the page: the render must put the caret
  // where the user clicked, not back where that commit left it.
  if (state.awaiting !== null) {
    state.pending = null;
    noteCaret(state);
  }
}

function appendAndFocus(state: ViewState): void {
  const tabId = store().activeTabId;
  if (!tabId) return;
  const result = appendEmptyBlock(tabText(tabId) ?? '');
  if (result.appended) commitText(state, tabId, result.raw, { index: result.index });
  else focusBlockAt(state.body, { index: result.index });
}

// Whether the focus is on something outside the view that takes typing (quick open, the find
// bar, a dialog): the keys typed there must stay there, whatever the view does meanwhile.
function typingElsewhere(state: ViewState): boolean {
  const focused = state.body.ownerDocument.activeElement as HTMLElement | null;
  if (!focused || state.body.contains(focused) || focused === state.body.ownerDocument.body) return false;
  return focused.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(focused.tagName);
}

function initialFocus(state: ViewState, tabId: string): void {
  const doc = state.body.ownerDocument;
  const done = () => {
    state.focusDue = null;
    if (state.awaiting === null) replayQueue(state);
  };
  if (typingElsewhere(state)) {
    state.queue = [];
    done();
    return;
  }
  // A selection collapsed onto the view itself is what is left of one in the document shown
  // before, whose nodes are gone: it is no place in this one.
  const selection = doc.getSelection();
  const at = selection && selection.rangeCount > 0 ? selection.getRangeAt(0).startContainer : null;
  if (at && at !== state.body && state.body.contains(at)) return done();
  let scroller: Element | null = state.body.parentElement;
  while (scroller && scroller.scrollHeight <= scroller.clientHeight + 1 && scroller !== doc.body)
    scroller = scroller.parentElement;
  if (scroller && scroller !== doc.body && scroller.scrollTop > 4) {
    state.queue = [];
    return done();
  }
  const first = state.body.querySelector<HTMLElement>('[data-editable]');
  const tab = store().tabs.find((t) => t.id === tabId);
  // Until the page shows the tab's text, no block says the document has none: a long note is
  // still being drawn, and an empty block added now would be added to its text.
  if (!first && tab && tab.renderedFor !== tab.rawMarkdown && state.focusDue !== null) {
    if (Date.now() - state.focusDue < RENDER_WAIT_MS) {
      setTimeout(() => {
        if (store().docEditMode && store().activeTabId === tabId && state.body.isConnected) initialFocus(state, tabId);
        else state.focusDue = null;
      }, 50);
      return;
    }
  }
  if (first) focusBlockAt(state.body, { index: blockIndexOf(first) });
  else appendAndFocus(state);
  done();
}

function noteCaret(state: ViewState): void {
  const selection = state.body.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  const block = editableBlockOf(range.startContainer);
  if (!block || !state.body.contains(block)) return;
  keepCaretOutOfAtoms(block);
  if (selection.rangeCount === 0) return;
  const now = selection.getRangeAt(0);
  const offset = caretOffsetIn(block, now.startContainer, now.startOffset);
  const end = now.collapsed ? undefined : caretOffsetIn(block, now.endContainer, now.endOffset);
  state.lastCaret = { index: blockIndexOf(block), offset, end };
}

/** Puts kept typing back into the block that still has its source, the nearest to where it was. */
function restoreTyping(state: ViewState, kept: KeptTyping): boolean {
  const tabId = store().activeTabId;
  if (!tabId) return false;
  // A render that kept the block in place kept its typing too.
  if (state.body.contains(kept.el)) return true;
  const { body } = splitFrontMatter(tabText(tabId) ?? '');
  const candidates = blockSourceMap(body).filter(
    (span) => span.editable && body.slice(span.start, span.end) === kept.source,
  );
  if (candidates.length === 0) return false;
  const nearest = candidates.reduce((a, b) =>
    Math.abs(b.index - kept.index) < Math.abs(a.index - kept.index) ? b : a,
  );
  const el = state.body.querySelector(`[data-editable][data-block-index="${nearest.index}"]`);
  if (!el) return false;
  if (el !== kept.el) {
    // The block itself goes back, tied to the same source, so its typing is still spliced in.
    kept.el.setAttribute('data-block-index', String(nearest.index));
    el.replaceWith(kept.el);
  }
  kept.index = nearest.index;
  return true;
}

function restoreRefused(state: ViewState): void {
  if (!state.refused) return;
  // Kept while another tab is shown: it goes back when its tab does.
  if (state.refused.tabId !== store().activeTabId) {
    state.overlay?.showNotice(false);
    return;
  }
  if (restoreTyping(state, state.refused)) state.overlay?.showNotice(true);
  else {
    state.refused = null;
    state.overlay?.showNotice(false);
  }
}

function restoreCarried(state: ViewState): void {
  const carried = state.carried;
  state.carried = null;
  if (carried && restoreTyping(state, carried)) state.blockDirty = true;
}

// A caret in a block whose text changed from outside: kept at its distance from the block's end
// when the change lies before it, so that it stays beside the same words.
function followShownText(body: HTMLElement, caret: PendingCaret): PendingCaret {
  if (caret.shownBefore === undefined || caret.offset === undefined) return caret;
  const { shownBefore, ...rest } = caret;
  const block = body.querySelector(`[data-editable][data-block-index="${caret.index}"]`);
  if (!block) return rest;
  const shown = (block.textContent ?? '').replaceAll('\u200b', '');
  const head = commonPrefix(shownBefore, shown);
  if (caret.offset <= head) return rest;
  const tail = commonSuffix(shownBefore, shown, Math.min(shownBefore.length, shown.length) - head);
  const fromEnd = shownBefore.length - caret.offset;
  if (fromEnd > tail) return { ...rest, offset: head, end: undefined };
  const move = (at: number | undefined) => (at === undefined ? at : shown.length - (shownBefore.length - at));
  return { ...rest, offset: move(caret.offset), end: move(caret.end) };
}

function afterRender(state: ViewState): void {
  const wasAwaiting = state.awaiting !== null;
  state.awaiting = null;
  if (state.pending) {
    const caret = followShownText(state.body, state.pending);
    state.pending = null;
    focusBlockAt(state.body, caret);
  } else if (wasAwaiting && state.lastCaret) {
    focusBlockAt(state.body, state.lastCaret);
  }
  replayQueue(state);
}

export function stateFor(body: HTMLElement): ViewState {
  let state = views.get(body);
  if (!state) {
    state = {
      body,
      blockDirty: false,
      arm: null,
      pending: null,
      awaiting: null,
      queue: [],
      refused: null,
      carried: null,
      editingTab: null,
      focusDue: null,
      composing: false,
      lastCaret: null,
      typedClean: null,
      apart: null,
      overlay: null,
    };
    views.set(body, state);
    shownViews.add(state);
  }
  return state;
}

/**
 * Commits the block being typed into before the view goes (source mode, another tab, reading mode)
 * or the text is saved; with `commit` false it only answers. False when the tab holds typing that
 * could not be written back.
 */
export function flushPendingEdit(tabId: string | null, commit = true): boolean {
  const state = liveView;
  if (!tabId) return true;
  if (!state || !commit) return !holdsRefusedTyping(tabId);
  const focused = state.body.ownerDocument.activeElement;
  const block = focused ? editableBlockOf(focused) : null;
  if (block && state.body.contains(block)) {
    if (state.blockDirty) commitBlock(state, block, tabId);
    const lower = neighbourEditableBlock(state.body, block, -1);
    const index = blockIndexOf(block);
    // The caret stays in its block, or goes to the end of the one before when its block goes.
    const lowerEnd = lower ? { index: blockIndexOf(lower), offset: visibleLength(lower) } : null;
    const blankParagraph = blockKind(block) === 'paragraph' && isBlank(block.textContent ?? '');
    settleLeftPlaceholders(state, tabId, null, blankParagraph ? lowerEnd : { index, offset: caretOffset(block) ?? 0 });
  } else settleLeftPlaceholders(state, tabId, null, null);
  return !holdsRefusedTyping(tabId);
}

// How long a save waits at most for keys held across a render: a render that never lands must
// not hold the save for good.
const HELD_KEYS_WAIT_MS = 5000;

/**
 * Settles once the keys typed while a render was on its way are in their block: a save that came
 * before them would write the text without them (a key sent right after Enter, then Ctrl+S).
 */
export async function heldTypingSettled(tabId: string): Promise<void> {
  const state = liveView;
  if (!state || store().activeTabId !== tabId) return;
  const since = Date.now();
  while (state.queue.length > 0 && state.body.isConnected && Date.now() - since < HELD_KEYS_WAIT_MS)
    await new Promise((resolve) => setTimeout(resolve, 16));
}

/**
 * The tab's text with the typing of its focused block that is not written back yet, for the
 * recovery records; null when there is none. Writes nothing.
 */
export function textWithUncommittedTyping(tabId: string): string | null {
  const state = liveView;
  if (!state || !state.blockDirty || store().activeTabId !== tabId) return null;
  const focused = state.body.ownerDocument.activeElement;
  const block = focused ? editableBlockOf(focused) : null;
  if (!block || !state.body.contains(block) || !block.hasAttribute('data-block-index')) return null;
  const text = tabText(tabId);
  if (text === null) return null;
  // Kept for a crash: when the typing cannot be spliced, the block as the serializer writes it.
  const md = writtenSource(block, tabId) ?? serializeEditedBlock(block).md;
  return replaceBlockSource(text, blockIndexOf(block), md);
}

/** The tab's text is replaced from outside (its file changed on disk): the caret keeps its block and place. */
export function keepCaretAcrossNewText(tabId: string, next: string): void {
  const state = liveView;
  if (!state || store().activeTabId !== tabId) return;
  const focused = state.body.ownerDocument.activeElement;
  const block = focused ? editableBlockOf(focused) : null;
  if (!block || !state.body.contains(block)) return;
  noteCaret(state);
  if (!state.lastCaret) return;
  const before = tabText(tabId);
  state.pending =
    before === null ? state.lastCaret : caretAcrossChange(before, next, state.lastCaret, block.textContent ?? '');
  waitForRender(state, next);
}

/**
 * Where a caret goes when the text changes from outside: a block after the change keeps the caret
 * under its new number; in the changed block it keeps its distance from the end when the change
 * was before it.
 */
function caretAcrossChange(before: string, next: string, caret: PendingCaret, shown: string): PendingCaret {
  const a = splitFrontMatter(before).body;
  const b = splitFrontMatter(next).body;
  const span = blockSourceMap(a)[caret.index];
  if (!span || span.start < 0) return caret;
  const head = commonPrefix(a, b);
  const tail = commonSuffix(a, b, Math.min(a.length, b.length) - head);
  if (span.end <= head) return caret;
  if (span.start >= a.length - tail) {
    const start = span.start + b.length - a.length;
    const moved = blockSourceMap(b).find((other) => other.start === start);
    return moved ? { ...caret, index: moved.index } : caret;
  }
  return { ...caret, shownBefore: shown.replaceAll('\u200b', '') };
}

export function setupEditMode(body: HTMLElement): () => void {
  const state = stateFor(body);
  liveView = state;
  const wrapper = body.parentElement?.parentElement ?? body.parentElement ?? body;
  state.overlay ??= editorOverlay(state, wrapper);
  state.overlay.attach(wrapper, true);
  // After a patch only the new pieces' blocks lack the flag: the others keep it.
  body.querySelectorAll<HTMLElement>('[data-editable]:not(.qn-editable)').forEach((el) => {
    if (el.getAttribute('data-block-type') === 'code') {
      try {
        el.contentEditable = 'plaintext-only';
      } catch {
        el.contentEditable = 'true';
      }
      if (el.contentEditable !== 'plaintext-only') el.contentEditable = 'true';
    } else el.contentEditable = 'true';
    el.classList.add('qn-editable');
    // An atom is edited whole: the caret goes beside it, never into it, so typing at its edge
    // (End after a footnote reference) lands in the block's text. Its shown text is noted so
    // that typing that got inside anyway is still written back. A reference link's text is
    // edited as text, its shown text noted to tell when it changed.
    el.querySelectorAll('[data-qn-raw], [data-qn-ref]').forEach((atom) => {
      if (!atom.hasAttribute('contenteditable') && atom.hasAttribute('data-qn-raw'))
        atom.setAttribute('contenteditable', 'false');
      if (!atom.hasAttribute('data-qn-shown')) atom.setAttribute('data-qn-shown', atom.textContent ?? '');
    });
  });
  const listeners: [EventTarget, string, (e: Event) => void][] = [
    [body, 'focusin', (e) => onFocusIn(state, e as FocusEvent)],
    [body, 'focusout', (e) => onFocusOut(state, e as FocusEvent)],
    [body, 'keydown', (e) => onKeyDown(state, e as KeyboardEvent)],
    [body, 'input', (e) => onInput(state, e, false)],
    [body, 'compositionstart', () => (state.composing = true)],
    [
      body,
      'compositionend',
      (e) => {
        state.composing = false;
        onInput(state, e, true);
      },
    ],
    [body, 'click', (e) => onClick(state, e as MouseEvent)],
    [body.ownerDocument, 'selectionchange', () => noteCaret(state)],
    [body.ownerDocument, 'keydown', (e) => onPageKeyDown(state, e as KeyboardEvent)],
    [
      wrapper,
      'click',
      (e) => {
        if (e.target === wrapper || e.target === body.parentElement) appendAndFocus(state);
      },
    ],
  ];
  listeners.forEach(([target, type, fn]) => target.addEventListener(type, fn));

  const tabId = store().activeTabId;
  const tab = store().tabs.find((t) => t.id === tabId);
  const rendered = state.awaiting !== null && tab?.renderedFor === state.awaiting;
  restoreRefused(state);
  if (rendered) restoreCarried(state);
  if (rendered || state.awaiting === null) afterRender(state);
  const focused = body.ownerDocument.activeElement;
  const focusedBlock = focused ? editableBlockOf(focused) : null;
  if (focusedBlock && body.contains(focusedBlock)) state.overlay.placeHandle(focusedBlock);

  if (state.editingTab !== tabId) {
    state.editingTab = tabId;
    state.focusDue = Date.now();
    setTimeout(() => {
      if (store().docEditMode && store().activeTabId === tabId && state.body.isConnected && tabId)
        initialFocus(state, tabId);
      else state.focusDue = null;
    }, 80);
    // The first map of a long document takes a whole parse: have it ready before the first commit.
    setTimeout(() => {
      const text = tabId ? tabText(tabId) : null;
      if (text !== null && store().docEditMode) blockSourceMap(splitFrontMatter(text).body);
    }, 400);
  }
  setActiveFormatToggle({ toggle: (tag) => formatSelection(state, tag) });
  return () => {
    listeners.forEach(([target, type, fn]) => target.removeEventListener(type, fn));
    setActiveFormatToggle(null);
    if (!store().docEditMode) {
      state.editingTab = null;
      state.overlay?.detachEditing();
    }
    if (liveView === state) liveView = null;
  };
}

// A question (closing a tab with typing, say) takes the focus from the block being typed into, and
// the commit that follows draws that block anew: when the answer leaves the page as it was, the
// caret goes back where it was, so the next keys land in the text again.
let askedFromView: ViewState | null = null;
confirmModalController.subscribe(() => {
  if (confirmModalController.get() !== null) {
    const focused = liveView?.body.ownerDocument.activeElement;
    if (!askedFromView && liveView && focused && liveView.body.contains(focused)) askedFromView = liveView;
    return;
  }
  const state = askedFromView;
  askedFromView = null;
  if (state) setTimeout(() => giveCaretBack(state), 0);
});

function giveCaretBack(state: ViewState): void {
  if (state !== liveView || !state.body.isConnected || !state.lastCaret) return;
  const doc = state.body.ownerDocument;
  if (doc.activeElement && doc.activeElement !== doc.body) return;
  // A render still on its way puts it there when it lands.
  if (state.awaiting === null) focusBlockAt(state.body, state.lastCaret);
}

setOverlayHooks({
  commitBlock: (el) => (liveView ? commitBlock(liveView, el) : false),
  formatSelection: (tag) => {
    if (liveView) formatSelection(liveView, tag);
  },
  commitText: (next, caret) => {
    const tabId = store().activeTabId;
    if (liveView && tabId) commitText(liveView, tabId, next, caret);
  },
});
