// The controls that float over a document in the narrow layout: the reading
// and editing toggle with its More menu, the auto-hide while reading, the
// immersive request, the files edge tab, the right drawer and the edit
// toolbar above the soft keyboard.

import { type ReactNode, useEffect, useSyncExternalStore } from 'react';
import { Bold, Code, Eye, Italic, Menu, MoreVertical, Pencil, Redo2, Save, Undo2 } from 'lucide-react';
import { activeFormatToggle, type FormatToggle, type MobileFrameParts } from '../../core/seams';
import {
  commandRegistry,
  menuRegistry,
  secondarySectionRegistry,
  visibleItems,
} from '../../core/registries/registries';
import { type Tab, useAppStore, useMobileUiStore } from '../../core/store/appStore';
import { invoke } from '../../core/channel/ipc';
import { isRevealingTap, ScrollAutoHide, TAP_MAX_MS } from './autoHide';
import { autoHideApplies, immersiveEditing, isBookDoc, isCanvasLayoutDoc, isCloudDoc, readingBook } from './docTerms';
import { useNarrowLayout, useSoftKeyboard } from './narrowLayout';

const ui = useMobileUiStore.getState;
const app = useAppStore.getState;

function useActiveTab(): Tab | undefined {
  return useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId));
}

const runCommand = (id: string, args?: unknown) =>
  commandRegistry.execute(id, args).catch((err) => console.error(`[mobile] ${id} failed`, err));

/** Keeps docChrome, bookChrome, fullBleed and the immersive request in step with the active tab. */
export function useChromeRules(): void {
  const narrow = useNarrowLayout();
  const tab = useActiveTab();
  const page = useMobileUiStore((s) => s.mobilePage);
  const docChrome = useMobileUiStore((s) => s.docChrome);
  const bookChrome = useMobileUiStore((s) => s.bookChrome);
  const applies = autoHideApplies(tab, narrow, page !== null);
  const reading = readingBook(tab);
  const tabId = tab?.id ?? null;

  useEffect(() => {
    // Shown again whenever auto-hide starts or stops applying, and on every tab change.
    ui().setDocChrome(true);
  }, [applies, tabId]);

  useEffect(() => {
    if (reading) ui().setBookChrome(true);
  }, [reading, tabId]);

  useEffect(() => {
    ui().setFullBleed(applies);
    const on = (reading && !bookChrome) || (applies && !docChrome);
    invoke('set_immersive', { on }).catch(() => {});
  }, [applies, reading, bookChrome, docChrome]);

  useEffect(
    () => () => {
      // Leaving the narrow layout: the wide frame keeps no full bleed and no hidden controls.
      ui().setFullBleed(false);
      ui().setDocChrome(true);
    },
    [],
  );

  useEffect(() => {
    if (!applies) return;
    const tracker = new ScrollAutoHide(document.querySelector('[data-kova-doc-scroll]')?.scrollTop ?? 0);
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!(target instanceof HTMLElement) || !target.hasAttribute('data-kova-doc-scroll')) return;
      const verdict = tracker.update(target.scrollTop, ui().docChrome);
      if (verdict === 'hide') ui().setDocChrome(false);
      else if (verdict === 'show') ui().setDocChrome(true);
    };
    let start: { x: number; y: number; at: number } | null = null;
    const onTouchStart = (event: TouchEvent) => {
      const touch = event.touches[0];
      start = touch ? { x: touch.clientX, y: touch.clientY, at: event.timeStamp } : null;
    };
    const onTouchEnd = (event: TouchEvent) => {
      const touch = event.changedTouches[0];
      if (!start || !touch || ui().docChrome) return;
      const end = { x: touch.clientX, y: touch.clientY, at: event.timeStamp };
      if (end.at - start.at <= TAP_MAX_MS && isRevealingTap(event.target as Element | null, start, end))
        ui().setDocChrome(true);
      start = null;
    };
    document.addEventListener('scroll', onScroll, true);
    document.addEventListener('touchstart', onTouchStart, { capture: true, passive: true });
    document.addEventListener('touchend', onTouchEnd, { capture: true, passive: true });
    return () => {
      document.removeEventListener('scroll', onScroll, true);
      document.removeEventListener('touchstart', onTouchStart, true);
      document.removeEventListener('touchend', onTouchEnd, true);
    };
  }, [applies, tabId]);
}

function MoreMenu({ tab }: { tab: Tab }) {
  useSyncExternalStore(menuRegistry.subscribe, () => menuRegistry.getItems(tab.editMode ? 'doc-edit' : 'doc-read'));
  const close = () => ui().setOverlayMenu(null);
  const surface = tab.editMode ? 'doc-edit' : 'doc-read';
  const context = { path: tab.path, tabId: tab.id, selection: window.getSelection()?.toString() ?? '' };
  const items = visibleItems(menuRegistry.getItems(surface), context).filter(
    (item) => item.command && item.id !== 'edit' && item.id !== 'read',
  );
  const entry = (label: string, act: () => void, disabled = false) => (
    <button
      key={label}
      type="button"
      role="menuitem"
      className="kova-more-item"
      disabled={disabled}
      onClick={() => {
        close();
        act();
      }}
    >
      {label}
    </button>
  );
  return (
    <>
      <div className="kova-more-dismiss" onClick={close} />
      <div className="kova-more-menu" role="menu" aria-label="More">
        {entry('Search in document', () => {
          const s = app();
          if (tab.editMode) s.setSearchVisible(!s.searchVisible);
          else s.setRoSearchVisible(!s.roSearchVisible);
        })}
        {tab.editMode ? entry('Save', () => void runCommand('kova.core.save'), !tab.docDirty) : null}
        {items.length > 0 ? <div className="kova-more-divider" /> : null}
        {items.map((item) =>
          entry(item.title, () => void runCommand(item.command!, item.args ? item.args(context) : undefined)),
        )}
      </div>
    </>
  );
}

export function MobileDocChrome() {
  const tab = useActiveTab();
  const page = useMobileUiStore((s) => s.mobilePage);
  const docChrome = useMobileUiStore((s) => s.docChrome);
  const bookChrome = useMobileUiStore((s) => s.bookChrome);
  const fullBleed = useMobileUiStore((s) => s.fullBleed);
  const menuOpen = useMobileUiStore((s) => s.overlayMenu === 'doc');
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  const visible = menuOpen || (readingBook(tab) ? bookChrome : docChrome);
  const fadeOpacity = fullBleed ? (docChrome ? 0.92 : 0.1) : 0;
  const showWebMenu = tab?.kind === 'web' && !sidebarVisible && !page;
  const showDocButtons = tab?.kind === 'doc' && !isCloudDoc(tab) && !isCanvasLayoutDoc(tab) && !page;
  return (
    <>
      <div className="kova-mobile-topfade" style={{ opacity: fadeOpacity }} aria-hidden />
      {showWebMenu ? (
        <div className={`kova-mobile-topleft${visible ? ' is-shown' : ''}`}>
          <button
            type="button"
            className="kova-round-btn"
            title="Menu"
            aria-label="Menu"
            onClick={() => ui().openSheet('home')}
          >
            <Menu size={18} />
          </button>
        </div>
      ) : null}
      {showDocButtons && tab ? (
        <div className={`kova-mobile-topright${visible ? ' is-shown' : ''}`} data-testid="doc-chrome">
          {tab.editMode ? (
            <button
              type="button"
              className="kova-round-btn"
              title="Reading mode"
              aria-label="Reading mode"
              onClick={() => void runCommand('kova.core.toggleEditMode', { on: false })}
            >
              <Eye size={18} />
            </button>
          ) : (
            <button
              type="button"
              className="kova-round-btn"
              title="Edit mode"
              aria-label="Edit mode"
              onClick={() => void runCommand('kova.core.editDoc', { tabId: tab.id })}
            >
              <Pencil size={18} />
            </button>
          )}
          <button
            type="button"
            className="kova-round-btn"
            title="More"
            aria-label="More"
            aria-expanded={menuOpen}
            onClick={() => ui().setOverlayMenu(menuOpen ? null : 'doc')}
          >
            <MoreVertical size={18} />
          </button>
          {menuOpen ? <MoreMenu tab={tab} /> : null}
        </div>
      ) : null}
    </>
  );
}

export function MobileFilesTab() {
  const tab = useActiveTab();
  const page = useMobileUiStore((s) => s.mobilePage);
  const docChrome = useMobileUiStore((s) => s.docChrome);
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  if (sidebarVisible) {
    // The side bar stands over the document here; a tap beside it puts it away.
    return <div className="kova-mobile-sidebar-backdrop" onClick={() => app().setSidebarVisible(false)} />;
  }
  if (tab?.kind !== 'doc' || isBookDoc(tab) || immersiveEditing(tab) || page) return null;
  return (
    <button
      type="button"
      className={`kova-mobile-files-tab${docChrome ? ' is-shown' : ''}`}
      aria-label="Open files"
      title="Files"
      onClick={() => {
        app().setActivityView('explorer');
        app().setSidebarVisible(true);
      }}
    />
  );
}

export function MobileRightDrawer({ frame }: { frame: MobileFrameParts }) {
  const open = useMobileUiStore((s) => s.rightDrawer);
  const tab = useActiveTab();
  const sections = useSyncExternalStore(secondarySectionRegistry.subscribe, secondarySectionRegistry.getItems);
  if (!open) return null;
  const { OutlinePanel, SectionView } = frame;
  const isDoc = tab?.kind === 'doc';
  const stats = isDoc && tab.rawMarkdown ? frame.readingStats(tab.rawMarkdown) : null;
  return (
    <div className="kova-drawer-layer">
      <div className="kova-drawer-backdrop" onClick={() => ui().setRightDrawer(false)} />
      <aside className="kova-drawer" aria-label="Document drawer">
        <div className="kova-drawer-heading">Outline</div>
        {isDoc ? <OutlinePanel /> : <div className="kova-drawer-empty">No document open.</div>}
        {isDoc
          ? sections.map((section) => (
              <div key={section.id}>
                <div className="kova-drawer-heading">{section.title}</div>
                <SectionView section={section} />
              </div>
            ))
          : null}
        {stats ? (
          <div className="kova-drawer-footer">
            <span>{stats.words} words</span>
            <span>~{frame.formatTokenCount(stats.tokens)} tokens</span>
            <span>{stats.minutes} min read</span>
          </div>
        ) : null}
      </aside>
    </div>
  );
}

function ToolbarButton({
  label,
  disabled,
  onPress,
  children,
}: {
  label: string;
  disabled?: boolean;
  onPress(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="kova-edit-toolbar-btn"
      title={label}
      aria-label={label}
      disabled={disabled}
      // Keeps the focus in the editor, so the keyboard stays up.
      onPointerDown={(e) => e.preventDefault()}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onPress}
    >
      {children}
    </button>
  );
}

export function MobileEditToolbar() {
  const keyboard = useSoftKeyboard();
  const tab = useActiveTab();
  if (!keyboard || tab?.kind !== 'doc' || !tab.editMode || immersiveEditing(tab)) return null;
  const format = (mark: Parameters<FormatToggle['toggle']>[0]) => activeFormatToggle()?.toggle(mark);
  return (
    <div className="kova-edit-toolbar" role="toolbar" aria-label="Formatting">
      <ToolbarButton label="Undo" disabled={tab.docUndo.length === 0} onPress={() => app().undoDocEdit(tab.id)}>
        <Undo2 size={18} />
      </ToolbarButton>
      <ToolbarButton label="Redo" disabled={tab.docRedo.length === 0} onPress={() => app().redoDocEdit(tab.id)}>
        <Redo2 size={18} />
      </ToolbarButton>
      <span className="kova-edit-toolbar-divider" />
      <ToolbarButton label="Bold" onPress={() => format('strong')}>
        <Bold size={18} />
      </ToolbarButton>
      <ToolbarButton label="Italic" onPress={() => format('em')}>
        <Italic size={18} />
      </ToolbarButton>
      <ToolbarButton label="Inline code" onPress={() => format('code')}>
        <Code size={18} />
      </ToolbarButton>
      <span className="kova-edit-toolbar-gap" />
      <ToolbarButton label="Save" disabled={!tab.docDirty} onPress={() => void runCommand('kova.core.save')}>
        <Save size={18} />
        {tab.docDirty ? <span className="kova-edit-toolbar-dot" aria-hidden /> : null}
      </ToolbarButton>
    </div>
  );
}

/** The narrow layout's document pieces, each drawing nothing when it has nothing to show. */
export function MobileDocumentChrome({ frame }: { frame: MobileFrameParts }) {
  useChromeRules();
  return (
    <>
      <MobileDocChrome />
      <MobileFilesTab />
      <MobileRightDrawer frame={frame} />
      <MobileEditToolbar />
    </>
  );
}
