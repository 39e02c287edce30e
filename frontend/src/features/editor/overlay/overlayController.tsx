// Drives the floating controls of one document view: tracks the selection
// for the format bubble (editing) or the highlighter (reading), places the
// block handle, runs the wiki-link menu, and draws them in a host element
// inside the view's wrapper.

import { createRoot, type Root } from 'react-dom/client';
import { useSyncExternalStore } from 'react';
import { useAppStore, isMobile } from '../../../core/store/appStore';
import { completionRegistry } from '../../../core/registries/registries';
import { hostServices } from '../../../core/host/hostServices';
import { isCloudDocPath, splitBookChapters, splitFrontMatter } from '../../../render';
import { blockSourceMap, emptyBlockPlaceholder as NB, isBlank, replaceBlockSource } from '../blockSourceMap';
import { serializeBlock } from '../serializer';
import { blockIndexOf, caretOffsetIn, editableBlockOf } from '../caret';
import {
  applyLink,
  expandRangeToWords,
  findLinkAncestor,
  rangeHasFormat,
  removeLink,
  splitRangeByBlock,
  toggleInlineFormat,
  trimRangeWhitespace,
} from '../inlineFormat';
import {
  BlockHandle,
  EditorNotice,
  FormatBubble,
  WikiLinkMenu,
  type BubbleAnchor,
  type BubbleFormats,
  type MenuItemView,
} from './OverlayViews';
import type { ViewState } from '../blockEditor';

export interface EditorOverlay {
  attach(wrapper: HTMLElement, editing: boolean): void;
  detachEditing(): void;
  placeHandle(block: HTMLElement): void;
  hideHandle(): void;
  updateWikiMenu(block: HTMLElement): void;
  closeWikiMenu(): void;
  handleMenuKey(event: KeyboardEvent): boolean;
  showNotice(on: boolean): void;
}

interface OverlayModel {
  bubble: { anchor: BubbleAnchor; formats: BubbleFormats; highlightOnly: boolean; key: number } | null;
  handle: { index: number; top: number; left: number; level: number } | null;
  handleMenuOpen: boolean;
  menu: { items: MenuItemView[]; active: number; top: number; left: number } | null;
  notice: boolean;
}

interface Hooks {
  commitBlock(el: Element): boolean;
  commitText(next: string, caret: { index: number; offset?: number }): void;
  formatSelection(tag: 'strong' | 'em' | 'code' | 'del' | 'mark'): void;
}

let hooks: Hooks | null = null;
/** The block editor hands over its commit and format operations (kept apart to avoid an import cycle). */
export function setOverlayHooks(h: Hooks): void {
  hooks = h;
}

function store() {
  return useAppStore.getState();
}

function activeTab() {
  const s = store();
  return s.tabs.find((t) => t.id === s.activeTabId);
}

/** Finds the completion trigger before the caret: the first provider whose trigger stands there. */
export function findCompletionTrigger(before: string): { trigger: string; query: string } | null {
  for (const provider of completionRegistry.getItems()) {
    const at = before.lastIndexOf(provider.trigger);
    if (at < 0) continue;
    const query = before.slice(at + provider.trigger.length);
    if (/[\n\]]/.test(query)) continue;
    return { trigger: provider.trigger, query };
  }
  return null;
}

function scrollingAncestor(el: Element): Element | null {
  const doc = el.ownerDocument;
  for (let n = el.parentElement; n; n = n.parentElement) {
    if (n === doc.body) return null;
    if (n.scrollHeight - n.clientHeight > 1) return n;
  }
  return null;
}

/** Maps a block of the chapter being read to its index in the whole body, or null when they do not line up. */
export function wholeBodyIndex(text: string, chapter: number, chapterIndex: number): number | null {
  const { body } = splitFrontMatter(text);
  const book = splitBookChapters(text).chapters[chapter];
  if (!book) return null;
  const lineStarts = [0];
  for (let i = 0; i < body.length; i++) if (body[i] === '\n') lineStarts.push(i + 1);
  const offset = lineStarts[book.startLine];
  if (offset === undefined) return null;
  const whole = blockSourceMap(body);
  const first = whole.findIndex((span) => span.start >= offset);
  const local = blockSourceMap(book.raw)[chapterIndex];
  const mapped = first < 0 ? null : whole[first + chapterIndex];
  if (!local || !mapped || local.start < 0 || mapped.start < 0) return null;
  if (body.slice(mapped.start, mapped.end) !== book.raw.slice(local.start, local.end)) return null;
  return mapped.index;
}

export function editorOverlay(state: ViewState, initialWrapper: HTMLElement): EditorOverlay {
  let model: OverlayModel = { bubble: null, handle: null, handleMenuOpen: false, menu: null, notice: false };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<OverlayModel>) => {
    model = { ...model, ...patch };
    listeners.forEach((l) => l());
  };
  const subscribe = (l: () => void) => {
    listeners.add(l);
    return () => listeners.delete(l);
  };
  let wrapper = initialWrapper;
  let host: HTMLDivElement | null = null;
  let root: Root | null = null;
  let keptRange: Range | null = null;
  let frame = 0;
  let bubbleKey = 0;

  const ensureHost = () => {
    if (host && host.parentElement === wrapper) return;
    host?.remove();
    host = wrapper.ownerDocument.createElement('div');
    host.className = 'qn-overlay-host';
    host.setAttribute('data-kova-ui', '');
    host.setAttribute('data-noprint', '');
    wrapper.appendChild(host);
    root?.unmount();
    root = createRoot(host);
    root.render(<Overlay />);
  };

  const relative = (rect: DOMRect) => {
    const w = wrapper.getBoundingClientRect();
    return { top: rect.top - w.top, bottom: rect.bottom - w.top, left: rect.left - w.left, right: rect.right - w.left };
  };

  // ----- the selection and the bubble -----

  const hideBubble = () => {
    if (model.bubble) set({ bubble: null });
  };

  const evaluate = () => {
    frame = 0;
    const s = store();
    const editing = s.docEditMode;
    const doc = wrapper.ownerDocument;
    if (editing ? !s.showFormatBubble || isMobile : !s.readingHighlight) return hideBubble();
    if (!editing) {
      const tab = activeTab();
      if (
        !tab ||
        tab.kind !== 'doc' ||
        isCloudDocPath(tab.path) ||
        (tab.protectMode === 'write' && !tab.protectUnlocked)
      )
        return hideBubble();
    }
    if (host && doc.activeElement && host.contains(doc.activeElement)) return;
    const selection = doc.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return hideBubble();
    const range = selection.getRangeAt(0);
    const startBlock = editableBlockOf(range.startContainer);
    const endBlock = editableBlockOf(range.endContainer);
    if (!startBlock || !endBlock || !state.body.contains(startBlock) || isBlank(range.toString())) return hideBubble();
    let mark: boolean;
    if (editing) {
      const para = (n: Node) =>
        (n.nodeType === 1 ? (n as Element) : n.parentElement)?.closest('li, p, [data-editable]');
      if (startBlock !== endBlock || para(range.startContainer) !== para(range.endContainer)) return hideBubble();
      if (startBlock.getAttribute('data-block-type') === 'code') return hideBubble();
      mark = rangeHasFormat(range, 'mark', startBlock);
    } else {
      if (!state.body.contains(endBlock)) return hideBubble();
      const pieces = wordPieces(range);
      if (pieces.length === 0) return hideBubble();
      mark = pieces.every(({ piece, block }) => rangeHasFormat(piece, 'mark', block));
    }
    keptRange = range.cloneRange();
    const rect = range.getBoundingClientRect();
    const box = relative(rect);
    const scroller = scrollingAncestor(wrapper);
    const spaceAbove = rect.top - (scroller ? scroller.getBoundingClientRect().top : 0);
    const link = findLinkAncestor(range.commonAncestorContainer, startBlock);
    set({
      bubble: {
        key: model.bubble ? model.bubble.key : ++bubbleKey,
        highlightOnly: !editing,
        anchor: {
          top: box.top,
          bottom: box.bottom,
          centerX: (box.left + box.right) / 2,
          spaceAbove,
          wrapperWidth: wrapper.clientWidth,
        },
        formats: {
          strong: rangeHasFormat(range, 'strong', startBlock),
          em: rangeHasFormat(range, 'em', startBlock),
          code: rangeHasFormat(range, 'code', startBlock),
          del: rangeHasFormat(range, 'del', startBlock),
          mark,
          link: link ? (link.getAttribute('href') ?? '') : null,
        },
      },
    });
  };

  const onSelectionChange = () => {
    if (!frame) frame = requestAnimationFrame(evaluate);
  };

  const wordPieces = (range: Range) =>
    splitRangeByBlock(range).flatMap((piece) => {
      const block = editableBlockOf(piece.startContainer);
      if (!block || !state.body.contains(block) || block.getAttribute('data-block-type') === 'code') return [];
      const trimmed = trimRangeWhitespace(piece);
      return trimmed ? [{ piece: expandRangeToWords(trimmed, block), block }] : [];
    });

  const readingHighlight = () => {
    const range = keptRange;
    const tab = activeTab();
    if (!range || !tab) return;
    const pieces = wordPieces(range);
    const allMarked = pieces.length > 0 && pieces.every(({ piece, block }) => rangeHasFormat(piece, 'mark', block));
    const changed = new Set<HTMLElement>();
    for (const { piece, block } of [...pieces].reverse()) {
      if (!allMarked && rangeHasFormat(piece, 'mark', block)) continue;
      if (toggleInlineFormat(piece, 'mark', block)) changed.add(block);
    }
    if (changed.size === 0) return;
    wrapper.ownerDocument.getSelection()?.removeAllRanges();
    hideBubble();
    const marker = state.body.querySelector('[data-book-chapter]');
    const chapter = marker ? Number(marker.getAttribute('data-book-chapter')) : null;
    let text = tab.rawMarkdown;
    const blocks = [...changed].sort((a, b) => blockIndexOf(b) - blockIndexOf(a));
    for (const block of blocks) {
      const result = serializeBlock(block, block.tagName === 'UL' || block.tagName === 'OL' ? 'list' : kindOf(block));
      if (!result.faithful) continue;
      const local = blockIndexOf(block);
      // A book shows one chapter: its block numbers count from the chapter's start.
      const index = chapter === null ? local : wholeBodyIndex(text, chapter, local);
      if (index === null) {
        console.error(`[editor] refusing to highlight block ${local}: it could not be found in the whole book`);
        continue;
      }
      text = replaceBlockSource(text, index, result.md) ?? text;
    }
    if (text === tab.rawMarkdown) return;
    store().commitDocEdit(tab.id, text);
    if (tab.path && !isCloudDocPath(tab.path)) {
      try {
        void hostServices()
          .saveActiveDoc()
          .catch(() => undefined);
      } catch {
        // no host: the edit stays in the tab
      }
    }
  };

  const kindOf = (block: Element) =>
    /^H[1-6]$/.test(block.tagName) ? 'heading' : block.tagName === 'BLOCKQUOTE' ? 'blockquote' : 'paragraph';

  const withKeptBlock = (run: (range: Range, block: HTMLElement) => Range | null) => {
    const range = keptRange;
    const block = range ? editableBlockOf(range.startContainer) : null;
    if (!range || !block || !block.isConnected) return;
    const result = run(range, block);
    block.focus({ preventScroll: true });
    const selection = wrapper.ownerDocument.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(result ?? range);
    if (!result) return;
    state.pending = {
      index: blockIndexOf(block),
      offset: caretOffsetIn(block, result.startContainer, result.startOffset),
      end: caretOffsetIn(block, result.endContainer, result.endOffset),
    };
    if (!hooks?.commitBlock(block)) state.pending = null;
  };

  // ----- the block handle -----

  const placeHandle = (block: HTMLElement) => {
    if (!store().showBlockHandle || !store().docEditMode) return;
    const box = relative(block.getBoundingClientRect());
    const m = /^H([1-6])$/.exec(block.tagName);
    set({ handle: { index: blockIndexOf(block), top: box.top + 2, left: box.left - 30, level: m ? Number(m[1]) : 0 } });
  };

  const retype = (level: number) => {
    const handle = model.handle;
    set({ handleMenuOpen: false });
    if (!handle) return;
    const block = state.body.querySelector<HTMLElement>(`[data-editable][data-block-index="${handle.index}"]`);
    const tab = activeTab();
    if (!block || !tab) return;
    const doc = wrapper.ownerDocument;
    const selection = doc.getSelection();
    let offset: number | undefined;
    if (selection && selection.rangeCount > 0 && block.contains(selection.anchorNode)) {
      const r = selection.getRangeAt(0);
      offset = caretOffsetIn(block, r.startContainer, r.startOffset);
    }
    const result = serializeBlock(block, 'paragraph');
    if (!result.faithful) {
      console.error(`[editor] refusing to retype block ${handle.index}: serialization does not round-trip.`);
      set({ handle: null });
      return;
    }
    const md = isBlank(result.md) ? NB : result.md;
    const next = replaceBlockSource(tab.rawMarkdown, handle.index, level === 0 ? md : `${'#'.repeat(level)} ${md}`);
    set({ handle: null });
    if (next !== null && next !== tab.rawMarkdown) {
      hooks?.commitText(next, { index: handle.index, offset });
    }
  };

  const closeMenuOnOutside = (e: MouseEvent) => {
    if (!model.handleMenuOpen) return;
    if ((e.target as Element).closest?.('.qn-block-handle-root')) return;
    set({ handleMenuOpen: false });
  };

  // ----- the wiki-link menu -----

  let menuRequest = 0;

  const caretTextNode = (): { node: Text; offset: number } | null => {
    const selection = wrapper.ownerDocument.getSelection();
    if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return null;
    const node = selection.anchorNode;
    if (!node || node.nodeType !== 3) return null;
    return { node: node as Text, offset: selection.anchorOffset };
  };

  const updateWikiMenu = (block: HTMLElement) => {
    const mine = ++menuRequest;
    const at = caretTextNode();
    const found = at ? findCompletionTrigger(at.node.data.slice(0, at.offset)) : null;
    const provider = found && completionRegistry.getItems().find((p) => p.trigger === found.trigger);
    if (!at || !found || !provider) {
      if (model.menu) set({ menu: null });
      return;
    }
    void Promise.resolve(provider.provide(found.query)).then(
      (items) => {
        if (mine !== menuRequest) return;
        if (!items || items.length === 0) {
          if (model.menu) set({ menu: null });
          return;
        }
        const range = wrapper.ownerDocument.createRange();
        range.setStart(at.node, at.offset);
        range.collapse(true);
        let rect = range.getBoundingClientRect();
        if (rect.width === 0 && rect.height === 0) rect = block.getBoundingClientRect();
        const box = relative(rect);
        set({
          menu: {
            items: items.map((i) => ({ label: i.label, detail: i.detail, insert: i.insert ?? i.label })),
            active: 0,
            top: box.bottom + 4,
            left: box.left,
          },
        });
      },
      () => undefined,
    );
  };

  const acceptItem = (index: number) => {
    const menu = model.menu;
    const at = caretTextNode();
    const found = at ? findCompletionTrigger(at.node.data.slice(0, at.offset)) : null;
    set({ menu: null });
    if (!menu || !at || !found) return;
    const item = menu.items[index];
    if (!item) return;
    const from = at.offset - found.query.length;
    at.node.replaceData(from, found.query.length, item.insert);
    const range = wrapper.ownerDocument.createRange();
    range.setStart(at.node, from + item.insert.length);
    range.collapse(true);
    const selection = wrapper.ownerDocument.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
    state.blockDirty = true;
  };

  const handleMenuKey = (event: KeyboardEvent): boolean => {
    const menu = model.menu;
    if (!menu || event.isComposing) return false;
    const count = menu.items.length;
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault();
        set({ menu: { ...menu, active: (menu.active + (event.key === 'ArrowDown' ? 1 : count - 1)) % count } });
        return true;
      case 'Enter':
      case 'Tab':
        event.preventDefault();
        acceptItem(menu.active);
        return true;
      case 'Escape':
        event.preventDefault();
        event.stopPropagation();
        set({ menu: null });
        return true;
      case 'ArrowLeft':
      case 'ArrowRight':
      case 'Home':
      case 'End':
        set({ menu: null });
        return false;
      default:
        return false;
    }
  };

  // ----- the view -----

  function Overlay() {
    const m = useSyncExternalStore(subscribe, () => model);
    const editing = useAppStore((s) => s.docEditMode);
    return (
      <>
        {m.bubble ? (
          <FormatBubble
            key={m.bubble.key}
            anchor={m.bubble.anchor}
            formats={m.bubble.formats}
            highlightOnly={m.bubble.highlightOnly}
            onToggle={(tag) => {
              if (m.bubble?.highlightOnly) readingHighlight();
              else hooks?.formatSelection(tag);
            }}
            onApplyLink={(href) => withKeptBlock((range, block) => applyLink(range, href, block))}
            onRemoveLink={() => withKeptBlock((range, block) => removeLink(range, block))}
            onExitLinkMode={() => {
              const range = keptRange;
              const block = range ? editableBlockOf(range.startContainer) : null;
              if (!range || !block) return;
              block.focus({ preventScroll: true });
              const selection = wrapper.ownerDocument.getSelection()!;
              selection.removeAllRanges();
              selection.addRange(range);
            }}
          />
        ) : null}
        {editing && m.handle ? (
          <BlockHandle
            top={m.handle.top}
            left={m.handle.left}
            current={m.handle.level}
            menuOpen={m.handleMenuOpen}
            onToggleMenu={() => set({ handleMenuOpen: !m.handleMenuOpen })}
            onConvert={retype}
          />
        ) : null}
        {editing && m.menu ? (
          <WikiLinkMenu
            items={m.menu.items}
            active={m.menu.active}
            top={m.menu.top}
            left={m.menu.left}
            onSelect={acceptItem}
            onHover={(i) => model.menu && set({ menu: { ...model.menu, active: i } })}
          />
        ) : null}
        {editing && m.notice ? <EditorNotice /> : null}
      </>
    );
  }

  let tracking = false;
  const onEscape = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || !model.handleMenuOpen) return;
    // This Escape only closes the menu: the block under it stays in edit mode.
    e.stopPropagation();
    set({ handleMenuOpen: false });
  };

  return {
    attach(next, editing) {
      wrapper = next;
      ensureHost();
      if (!tracking) {
        tracking = true;
        wrapper.ownerDocument.addEventListener('selectionchange', onSelectionChange);
        wrapper.ownerDocument.addEventListener('mousedown', closeMenuOnOutside, true);
        wrapper.ownerDocument.addEventListener('keydown', onEscape, true);
      }
      if (!editing) set({ handle: null, handleMenuOpen: false, menu: null });
      onSelectionChange();
    },
    detachEditing() {
      set({ bubble: null, handle: null, handleMenuOpen: false, menu: null, notice: false });
    },
    placeHandle,
    hideHandle: () => set({ handle: null, handleMenuOpen: false }),
    updateWikiMenu,
    closeWikiMenu: () => model.menu && set({ menu: null }),
    handleMenuKey,
    showNotice: (on) => model.notice !== on && set({ notice: on }),
  };
}
