// Editing: the in-place block editor, its floating controls, link following,
// and the source editor (CodeMirror, loaded on first use), plugged into the
// document view and the frame through their seams.

import { createElement, lazy, Suspense } from 'react';
import {
  setHeldTypingWait,
  setPendingEditFlush,
  setTextReplacedHook,
  setUncommittedTypingReader,
} from '../../core/documents/documents';
import { provideSeamViews } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { setEditModeSetup, setViewSetup } from '../../render';
import {
  flushPendingEdit,
  heldTypingSettled,
  keepCaretAcrossNewText,
  setupEditMode,
  stateFor,
  textWithUncommittedTyping,
} from './blockEditor';
import { editorOverlay } from './overlay/overlayController';
import { handleDocLinkClick, markUnresolvedWikiLinks } from './linkFollowing';
import { installReadingPlace } from './readingPlace';
import './editor.css';

const LazySourceEditor = lazy(() => import('./SourceEditor'));

function SourceEditor() {
  return createElement(Suspense, { fallback: null }, createElement(LazySourceEditor));
}

function setupView(body: HTMLElement, { editMode, htmlChanged }: { editMode: boolean; htmlChanged: boolean }) {
  const state = stateFor(body);
  const wrapper = body.parentElement?.parentElement ?? body;
  state.overlay ??= editorOverlay(state, wrapper);
  state.overlay.attach(wrapper, editMode);
  let current = true;
  if (htmlChanged) markUnresolvedWikiLinks(body, () => current);
  const onClick = (event: MouseEvent) => handleDocLinkClick(event, body);
  body.addEventListener('click', onClick);
  return () => {
    current = false;
    body.removeEventListener('click', onClick);
  };
}

export function installEditor(): void {
  provideSeamViews({ SourceEditor });
  setEditModeSetup(setupEditMode);
  setViewSetup(setupView);
  setPendingEditFlush(flushPendingEdit);
  setHeldTypingWait(heldTypingSettled);
  setUncommittedTypingReader(textWithUncommittedTyping);
  setTextReplacedHook(keepCaretAcrossNewText);
  installReadingPlace();
  // Typing not yet written back goes into the text before the view makes way
  // for source mode, another tab or reading mode.
  useAppStore.subscribe((s, prev) => {
    if (!prev.docEditMode) return;
    if (!s.docEditMode || s.activeTabId !== prev.activeTabId || s.docSourceMode !== prev.docSourceMode)
      flushPendingEdit(prev.activeTabId);
  });
}
