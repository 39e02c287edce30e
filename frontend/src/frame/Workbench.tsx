// The layout of the window: top bar, side bars, the main and side panes with
// the document area of the active tab, and the overlays.

import { useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { ContextMenu } from './ContextMenu';
import { PaneToolbar } from './PaneToolbar';
import { type Tab, useAppStore, useMobileUiStore } from '../core/store/appStore';
import { useTabBesidesText, useTabsBesidesText } from '../core/store/tabsBesidesText';
import { ConfirmDialog } from './ConfirmDialog';
import { HomePage } from './HomePage';
import { DefaultAppDialog, EditModeFrame, FindBar, FontSizeControls, MissingFileNotice } from './overlays';
import { PrimarySideBar, SideBarSection, startDrag } from './PrimarySideBar';
import {
  AboutDialog,
  CloudDocByline,
  CloudScrollKeeper,
  CommandPalette,
  isCanvasDocument,
  type MobileFrameParts,
  MobileLayout,
  PasswordPrompt,
  SettingsDialog,
  StatusBar,
  TourOverlay,
  ZephOnboarding,
} from '../core/seams';
import { tabKindOf } from '../core/registries/tabKinds';
import { isRestoringScroll, keepPlaceInView, restoreScroll } from '../core/host/scrollRestore';
import { DocumentView, renderedPlace, scrollOffsetOfPlace, type ReadingPlace } from '../render';
import { markDefaultPrompted, markZephOnboarded } from '../core/store/settingsPersistence';
import { TabErrorBoundary } from './TabErrorBoundary';
import { TabStrip } from './TabStrip';
import { WindowNotifications } from './WindowNotifications';
import { PanelBottom, PanelLeft, PanelRight } from 'lucide-react';
import {
  AboutButton,
  ActivityBar,
  BottomPanel,
  dragRegionHandlers,
  SecondarySidebar,
  SidebarTitle,
  WindowControls,
} from './bars';
import { SidePane as ReadOnlySidePane, SidePaneTab } from './ReadOnlyPane';
import { OutlinePanel } from './sidePanels';
import { scoreQuery } from './palette/fuzzy';
import { formatTokenCount, readingStats } from './readingStats';
import { drawnWidth, shownWidth, SIDE_PANE_SHOWN_VAR, usePublishedWidth } from './shownWidth';

export const SIDE_PANE_MIN = 280;
export const SIDE_PANE_MAX = 1100;

const scrollPositions = new Map<string, number>();
/**
 * Where a long document's tab was read when another took its place, by block: its parts off
 * screen count at an estimated height until they are drawn, so the same pixel offset would
 * land elsewhere when it is written again.
 */
const readingPlaces = new Map<string, ReadingPlace>();

interface Props {
  openFile(path: string): Promise<void>;
}

function LayoutToggle({ title, on, flip, icon }: { title: string; on: boolean; flip(): void; icon: React.ReactNode }) {
  return (
    <button
      type="button"
      className="kova-icon-btn"
      title={title}
      aria-label={title}
      aria-pressed={on}
      style={{ opacity: on ? 1 : 0.5 }}
      onClick={flip}
    >
      {icon}
    </button>
  );
}

function LayoutToggles() {
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  const panelVisible = useAppStore((s) => s.panelVisible);
  const secondary = useAppStore((s) => s.secondarySidebarVisible);
  const s = useAppStore.getState;
  return (
    <div className="kova-layout-toggles">
      <LayoutToggle
        title="Toggle Primary Side Bar"
        icon={<PanelLeft size={16} />}
        on={sidebarVisible}
        flip={() => s().setSidebarVisible(!sidebarVisible)}
      />
      <LayoutToggle
        title="Toggle Panel"
        icon={<PanelBottom size={16} />}
        on={panelVisible}
        flip={() => s().setPanelVisible(!panelVisible)}
      />
      <LayoutToggle
        title="Toggle Secondary Side Bar"
        icon={<PanelRight size={16} />}
        on={secondary}
        flip={() => s().setSecondarySidebarVisible(!secondary)}
      />
    </div>
  );
}

function DocumentBody({ tab, openFile }: { tab: Tab | undefined; openFile: Props['openFile'] }) {
  if (!tab) return <HomePage openFile={openFile} />;
  const { placement, view: View } = tabKindOf(tab);
  // Kept-mounted kinds draw beside the document area; here they read as a document.
  if (placement !== 'document-area' || !View) return <DocumentView />;
  return <View tab={tab} active openFile={openFile} />;
}

function DocumentArea({ openFile }: Props) {
  const activeTabId = useAppStore((s) => s.activeTabId);
  const tab = useTabBesidesText((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const searchVisible = useAppStore((s) => s.searchVisible);
  const showEditIndicator = useAppStore((s) => s.showEditIndicator);
  const scroller = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const mounted = useRef(false);

  useLayoutEffect(() => {
    const shown = scroller.current;
    const position = (activeTabId && scrollPositions.get(activeTabId)) || 0;
    const place = activeTabId ? readingPlaces.get(activeTabId) : undefined;
    // A new scroller is at the top already; setting it would lay out the whole page inside the
    // first rendering, before the window is even shown.
    const fresh = !mounted.current;
    mounted.current = true;
    // The tab's page is written after this, a part at a time: its block is kept at the top as it comes.
    if (shown && place) keepPlaceInView(shown, () => scrollOffsetOfPlace(shown, place));
    else if (shown && !(fresh && position === 0)) restoreScroll(shown, position);
    return () => {
      // Still the page of the tab being left: the view writes the next one after this.
      if (!shown || !activeTabId) return;
      const left = shown.querySelector('.markdown-body[data-kova-long]') ? renderedPlace(shown) : null;
      if (left) readingPlaces.set(activeTabId, left);
      else readingPlaces.delete(activeTabId);
    };
  }, [activeTabId]);

  const isDoc = tab?.kind === 'doc';
  const editingCanvas = isDoc && tab.editMode && isCanvasDocument(tab.rawMarkdown);
  return (
    <div ref={area} className="kova-document-area" data-pane-tab={activeTabId ?? ''}>
      {searchVisible ? <FindBar /> : null}
      {isDoc ? <CloudDocByline /> : null}
      {isDoc ? <MissingFileNotice tabId={tab.id} path={tab.path} /> : null}
      <div
        ref={scroller}
        className="kova-doc-scroller"
        data-kova-doc-scroll
        onScroll={(e) => {
          if (activeTabId && !isRestoringScroll(e.currentTarget))
            scrollPositions.set(activeTabId, e.currentTarget.scrollTop);
        }}
      >
        <TabErrorBoundary resetKey={activeTabId}>
          <DocumentBody tab={tab} openFile={openFile} />
        </TabErrorBoundary>
        {isDoc ? <CloudScrollKeeper /> : null}
      </div>
      {isDoc && !editingCanvas ? <FontSizeControls area={area} /> : null}
      {isDoc && !editingCanvas && showEditIndicator ? <EditModeFrame /> : null}
    </div>
  );
}

/** Tabs of the kinds kept mounted (canvas, web …) stay mounted; only the main one shows. */
function KeptViews({ openFile }: Props) {
  const tabs = useTabsBesidesText();
  const mainTabId = useAppStore((s) => s.mainTabId);
  return (
    <>
      {tabs.map((t) => {
        const kind = tabKindOf(t);
        if (kind.placement !== 'kept-mounted' || !kind.view) return null;
        const View = kind.view;
        return (
          <div key={t.id} className="kova-kept-view" data-pane-tab={t.id} hidden={t.id !== mainTabId}>
            <View tab={t} active={t.id === mainTabId} openFile={openFile} />
          </div>
        );
      })}
    </>
  );
}

function MainPane({ openFile }: Props) {
  const mainTab = useTabBesidesText((s) => s.tabs.find((t) => t.id === s.mainTabId));
  const editing = useAppStore((s) => s.editing);
  const showsDocumentArea = !mainTab || tabKindOf(mainTab).placement === 'document-area';
  return (
    <main className="kova-main-pane" data-tour="content">
      {editing === 'main' && showsDocumentArea ? <DocumentArea openFile={openFile} /> : null}
      {editing === 'side' && mainTab ? <ReadOnlySidePane tabId={mainTab.id} /> : null}
      <KeptViews openFile={openFile} />
    </main>
  );
}

function SidePane({ openFile }: Props) {
  const sideTabId = useAppStore((s) => s.tabs.find((t) => t.id === s.sideTabId)?.id);
  return sideTabId ? <SidePaneBody openFile={openFile} sideTabId={sideTabId} /> : null;
}

function SidePaneBody({ openFile, sideTabId }: Props & { sideTabId: string }) {
  const sideWidth = useAppStore((s) => s.sideWidth);
  const editing = useAppStore((s) => s.editing);
  const pane = useRef<HTMLElement>(null);
  usePublishedWidth(pane, SIDE_PANE_SHOWN_VAR);
  return (
    <section ref={pane} className="kova-side-pane" style={{ width: sideWidth }}>
      <div
        className="kova-side-handle"
        title="Drag to resize"
        onMouseDown={(e) => {
          const start = drawnWidth(pane.current, useAppStore.getState().sideWidth);
          startDrag(
            (dx) => useAppStore.getState().setSideWidth(Math.min(SIDE_PANE_MAX, Math.max(SIDE_PANE_MIN, start - dx))),
            'col-resize',
            e,
          );
        }}
      />
      {editing === 'side' ? <DocumentArea openFile={openFile} /> : <ReadOnlySidePane tabId={sideTabId} />}
    </section>
  );
}

function TopBar() {
  const mainTabId = useAppStore((s) => s.mainTabId);
  const sideTab = useTabBesidesText((s) => s.tabs.find((t) => t.id === s.sideTabId));
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  const sideWidth = useAppStore((s) => s.sideWidth);
  const save = (tabId: string | null) => () => {
    const tab = useAppStore.getState().tabs.find((t) => t.id === tabId);
    if (tab)
      tabKindOf(tab)
        .save?.(tab.id)
        .catch(() => {});
  };
  return (
    <header className="kova-topbar" data-noprint>
      <AboutButton />
      {sidebarVisible ? <SidebarTitle /> : null}
      <div className="kova-drag-region" {...dragRegionHandlers}>
        <TabStrip />
        <span className="kova-divider" />
        <PaneToolbar tabId={mainTabId} onSave={save(mainTabId)} />
      </div>
      {sideTab ? (
        <>
          <span className="kova-divider" />
          <div className="kova-side-header" style={{ width: shownWidth(SIDE_PANE_SHOWN_VAR, sideWidth) }}>
            <SidePaneTab />
            <PaneToolbar tabId={sideTab.id} onSave={save(sideTab.id)} />
            <LayoutToggles />
            <WindowControls />
          </div>
        </>
      ) : (
        <>
          <LayoutToggles />
          <WindowControls />
        </>
      )}
    </header>
  );
}

function Overlays() {
  const showSetDefault = useAppStore((s) => s.showSetDefault);
  const showZephOnboarding = useAppStore((s) => s.showZephOnboarding);
  const passwordPrompt = useAppStore((s) => s.passwordPrompt);
  const s = useAppStore.getState;
  return (
    <>
      {showSetDefault ? (
        <DefaultAppDialog
          onClose={(dontShowAgain) => {
            s().setShowSetDefault(false);
            if (dontShowAgain) void markDefaultPrompted();
          }}
        />
      ) : null}
      {showZephOnboarding ? (
        <ZephOnboarding
          onDone={(folder) => {
            s().setShowZephOnboarding(false);
            if (folder) s().setZephFolder(folder);
            void markZephOnboarded();
          }}
        />
      ) : null}
      <CommandPalette />
      <SettingsDialog />
      <AboutDialog />
      <ContextMenu />
      {passwordPrompt ? <PasswordPrompt /> : null}
      <TourOverlay />
      <ConfirmDialog />
      <WindowNotifications />
    </>
  );
}

export function Workbench({ openFile }: Props) {
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  const sidebarWidth = useAppStore((s) => s.sidebarWidth);
  const statusBarVisible = useAppStore((s) => s.statusBarVisible);
  const panelVisible = useAppStore((s) => s.panelVisible);
  const secondaryVisible = useAppStore((s) => s.secondarySidebarVisible);
  const fullBleed = useMobileUiStore((s) => s.fullBleed);
  const hasSidePane = useAppStore((s) => s.tabs.some((t) => t.id === s.sideTabId));
  useEffect(() => {
    document.documentElement.style.setProperty('--kova-sidebar-w', `${sidebarWidth}px`);
  }, [sidebarWidth]);
  const mobileParts = useMemo<MobileFrameParts>(
    () => ({
      openFile,
      HomePage,
      OutlinePanel,
      SectionView: SideBarSection,
      scoreQuery,
      readingStats,
      formatTokenCount,
    }),
    [openFile],
  );
  return (
    <div className={`kova-root${fullBleed ? ' is-full-bleed' : ''}`}>
      <TopBar />
      <div className="kova-main-row">
        <ActivityBar />
        {sidebarVisible ? <PrimarySideBar /> : null}
        <div className={`kova-centre-column${hasSidePane ? ' has-side-pane' : ''}`}>
          <div className="kova-centre">
            <MainPane openFile={openFile} />
            <SidePane openFile={openFile} />
          </div>
          {panelVisible ? <BottomPanel /> : null}
        </div>
        {secondaryVisible ? <SecondarySidebar /> : null}
      </div>
      {statusBarVisible ? <StatusBar /> : null}
      <MobileLayout frame={mobileParts} />
      <Overlays />
    </div>
  );
}
