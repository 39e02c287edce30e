// The canvas editor of one tab: the header bar, the editable view (loaded on
// first use and mounted anew for every view generation), the footer hints,
// the shortcuts dialog and the keys of the active tab. Its state lives in a
// `CanvasSession`.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { isMobile } from '../../../core/store/mobileUiStore';
import { useAppStore } from '../../../core/store/appStore';
import type { CanvasModel } from '../model/canvasModel';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { setActiveCanvasView } from '../view/slots';
import { COPIED_MS, copyView, exportPng, exportSvg, insertImageFromFile } from './canvasActions';
import { CanvasSession, type CanvasSessionOptions } from './canvasSession';
import { CanvasHeader } from './CanvasHeader';
import { ShortcutsDialog } from './ShortcutsDialog';
import './canvasTab.css';

export interface CanvasTabProps extends Pick<CanvasSessionOptions, 'ensureZephFolder' | 'onDocSave'> {
  tabId: string;
  active: boolean;
  onOpenFile?(path: string): void;
}

export const FOOTER_HINTS = [
  'Right-click: add node',
  "Drag a node's edge handle: connect",
  'Double-click a node: edit text',
  'Tab/Enter: child/sibling',
  'Del: remove selected',
];

interface CanvasGlobals {
  __kovaCanvasModel?: CanvasModel;
  __kovaCanvasLoad?: (text: string, path?: string, name?: string) => void;
}

const NARROW_QUERY = '(max-width: 47.99rem)';

/** Phones narrower than 48rem get the narrow header. */
function useNarrowLayout(): boolean {
  const query = isMobile && typeof window.matchMedia === 'function' ? window.matchMedia(NARROW_QUERY) : null;
  const [narrow, setNarrow] = useState(() => !!query?.matches);
  useEffect(() => {
    if (!query) return;
    const follow = () => setNarrow(query.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [query]);
  return narrow;
}

const typingIn = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));

export function CanvasTab({ tabId, active, onOpenFile, ensureZephFolder, onDocSave }: CanvasTabProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<CanvasViewHandle | null>(null);
  const callbacks = useRef({ onOpenFile, ensureZephFolder, onDocSave });
  callbacks.current = { onOpenFile, ensureZephFolder, onDocSave };
  const session = useMemo(
    () =>
      new CanvasSession(tabId, {
        ensureZephFolder: () => callbacks.current.ensureZephFolder?.() ?? Promise.resolve(null),
        onDocSave: (id) => callbacks.current.onDocSave?.(id) ?? Promise.resolve(),
      }),
    [tabId],
  );
  useSyncExternalStore(session.subscribe, () => session.version);
  const tab = useAppStore((s) => s.tabs.find((t) => t.id === tabId));
  const narrow = useNarrowLayout();
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const [viewReady, setViewReady] = useState(0);

  useEffect(() => () => session.dispose(), [session]);

  // One view per generation, on the session's current model.
  const generation = session.generation;
  useEffect(() => {
    const element = host.current;
    if (!element) return;
    let gone = false;
    void import('../view/mountCanvasView').then(({ mountCanvasView }) => {
      if (gone) return;
      view.current = mountCanvasView(element, session.model, {
        editable: true,
        onChange: () => session.changed(),
        onOpenFile: (path) => callbacks.current.onOpenFile?.(path),
        onInsertImage: () => void insertImageFromFile(() => view.current),
      });
      setViewReady((n) => n + 1);
    });
    return () => {
      gone = true;
      view.current?.destroy();
      view.current = null;
      element.replaceChildren();
    };
  }, [session, generation]);

  // The shell's Save As set a path: that file is the target from now on.
  const path = tab?.path ?? '';
  const owned = tab?.kind === 'canvas' && tab.canvasOwned;
  useEffect(() => {
    if (owned && path && path !== session.fileTarget) session.takeOverPath(path);
  }, [owned, path, session]);

  // Publishing: the active tab's view and window globals.
  useEffect(() => {
    if (!active) return;
    const globals = window as unknown as CanvasGlobals;
    globals.__kovaCanvasModel = session.model;
    globals.__kovaCanvasLoad = (text, path, name) => session.loadCanvasText(text, path, name);
    if (view.current) setActiveCanvasView(view.current);
    return () => {
      setActiveCanvasView(null);
      if (globals.__kovaCanvasModel === session.model) delete globals.__kovaCanvasModel;
      delete globals.__kovaCanvasLoad;
    };
  });

  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const mod = event.ctrlKey || event.metaKey;
      const key = event.key.toLowerCase();
      let run: (() => void) | null = null;
      // A text field (node text, search, name) handles its own Escape and undo.
      if (event.key === 'Escape' && !mod && !typingIn(event.target)) run = () => view.current?.clearSelection();
      else if (mod && key === 's')
        run = () => void session.save().catch((e) => console.error('[canvas] save failed', e));
      else if (mod && !typingIn(event.target) && key === 'z')
        run = event.shiftKey ? () => session.redo() : () => session.undo();
      else if (mod && !typingIn(event.target) && key === 'y') run = () => session.redo();
      if (!run) return;
      event.preventDefault();
      if (key !== 'escape') event.stopPropagation();
      run();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active, session]);

  useEffect(() => {
    const onUnload = (event: BeforeUnloadEvent) => {
      if (!session.tab?.canvasDirty) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, [session]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  if (!tab) return null;
  const name = tab.name;
  return (
    <div className="kova-canvas-tab" data-canvas-tab={tabId} data-view-ready={viewReady > 0 ? '1' : undefined}>
      <CanvasHeader
        tab={tab}
        narrow={narrow}
        notice={session.notice}
        fileTarget={session.fileTarget}
        canUndo={session.canUndo}
        canRedo={session.canRedo}
        needsSaving={session.needsSaving}
        copied={copied}
        onRename={(value) => useAppStore.getState().setTabName(tabId, value)}
        onUndo={() => session.undo()}
        onRedo={() => session.redo()}
        onSave={() => void session.save().catch((e) => console.error('[canvas] save failed', e))}
        onCopy={() => void copyView(view.current).then((ok) => ok && setCopied(true))}
        onExportPng={() => void exportPng(view.current, name).catch((e) => console.error('[canvas] export failed', e))}
        onExportSvg={() => void exportSvg(view.current, name).catch((e) => console.error('[canvas] export failed', e))}
        onRelayout={(kind) => view.current?.relayout(kind)}
        onToggleShortcuts={() => setShortcutsOpen((open) => !open)}
        onBackToReading={tab.kind === 'doc' ? () => session.backToReading() : undefined}
      />
      <div ref={host} className="kova-canvas-stage" />
      {isMobile ? null : (
        <div className="kova-canvas-footer">
          {FOOTER_HINTS.map((hint) => (
            <span key={hint}>{hint}</span>
          ))}
        </div>
      )}
      {shortcutsOpen ? <ShortcutsDialog onClose={() => setShortcutsOpen(false)} /> : null}
    </div>
  );
}
