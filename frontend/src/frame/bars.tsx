// The fixed frame around the documents: the about button, the activity bar, the side-bar title
// strip, the window controls, the secondary side bar and the bottom panel.

import { type ReactNode, useEffect, useState, useSyncExternalStore } from 'react';
import { Bookmark, CircleHelp, Copy, Files, Minus, Search, Settings, Shapes, Square, X } from 'lucide-react';
import {
  type ActivityView,
  commandRegistry,
  panelSectionRegistry,
  secondarySectionRegistry,
  viewRegistry,
} from '../core/registries/registries';
import { inWindowShell, useAppStore } from '../core/store/appStore';
import { invokePlugin, listen } from '../core/channel/ipc';
import { startWindowDrag } from '../core/host/windowControl';
import { SideBarSection, startDrag } from './PrimarySideBar';
import { updateStatus, type UpdateStatus } from '../core/seams';
import { drawnWidth, shownWidth, SIDEBAR_SHOWN_VAR } from './shownWidth';

/** The update service's news for the about button's tooltip, or null when there is none. */
export function aboutUpdateNote(update: UpdateStatus): string | null {
  if (update.kind === 'available') return `version ${update.version} is available`;
  if (update.kind === 'installed') return `version ${update.version} installed, restart to use it`;
  return null;
}

export function AboutButton() {
  const update = useSyncExternalStore(updateStatus.subscribe, updateStatus.get);
  const note = aboutUpdateNote(update);
  return (
    <button
      className="kova-about-btn"
      title={note ? `About Kova MD — ${note}` : 'About Kova MD'}
      onClick={() => useAppStore.getState().setAboutOpen(true)}
    >
      κ{note ? <span className="kova-about-dot" aria-hidden /> : null}
    </button>
  );
}

const ICON = 18;
export const SECONDARY_MIN = 180;
export const SECONDARY_MAX = 600;
export const PANEL_MIN = 80;
export const PANEL_MAX = 600;

const CORE_ENTRIES = [
  { id: 'explorer', title: 'Explorer', order: 20, icon: <Files size={ICON} /> },
  { id: 'bookmarks', title: 'Bookmarks', order: 30, icon: <Bookmark size={ICON} /> },
];

interface Entry {
  id: string;
  title: string;
  order: number;
  icon: ReactNode;
  core: boolean;
}

/** Core entries and plugin views by order; on a tie the core ones first, then registry order. */
export function activityEntries(views: readonly ActivityView[]): Entry[] {
  const plugin = views
    .filter((v) => v.id !== 'explorer' && v.id !== 'bookmarks')
    .map((v) => ({
      id: v.id,
      title: v.title,
      order: v.order ?? 100,
      core: false,
      icon: v.icon ? (
        <span className="kova-activity-svg" dangerouslySetInnerHTML={{ __html: v.icon }} />
      ) : (
        <span className="kova-activity-letter">{v.title.slice(0, 1).toUpperCase()}</span>
      ),
    }));
  const all = [...CORE_ENTRIES.map((e) => ({ ...e, core: true })), ...plugin];
  return all
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => a.entry.order - b.entry.order || Number(b.entry.core) - Number(a.entry.core) || a.index - b.index)
    .map(({ entry }) => entry);
}

/** Clicking the shown view hides the side bar; any other click shows that view. */
export function clickActivity(id: string): void {
  const s = useAppStore.getState();
  if (s.activityView === id && s.sidebarVisible) s.setSidebarVisible(false);
  else {
    s.setActivityView(id);
    s.setSidebarVisible(true);
  }
}

const GLOBAL_ACTIONS: { id: string; title: string; icon: ReactNode; run(): void }[] = [
  {
    id: 'command-palette',
    title: 'Search commands  (Ctrl+Shift+P)',
    icon: <Search size={ICON} />,
    run: () => useAppStore.getState().setCommandPaletteOpen(true, '>'),
  },
  {
    id: 'new-canvas',
    title: 'New canvas',
    icon: <Shapes size={ICON} />,
    run: () => useAppStore.getState().addCanvasTab(),
  },
  {
    id: 'help',
    title: 'Help  (F1)',
    icon: <CircleHelp size={ICON} />,
    run: () => void commandRegistry.execute('kova.core.openHelp').catch((err) => console.error('[help]', err)),
  },
  {
    id: 'settings',
    title: 'Settings',
    icon: <Settings size={ICON} />,
    run: () => useAppStore.getState().setSettingsOpen(true),
  },
];

export function ActivityBar() {
  const views = useSyncExternalStore(viewRegistry.subscribe, viewRegistry.getItems);
  const activityView = useAppStore((s) => s.activityView);
  const sidebarVisible = useAppStore((s) => s.sidebarVisible);
  return (
    <nav className="kova-activitybar" data-noprint aria-label="Activity Bar">
      {activityEntries(views).map((e) => {
        const active = e.id === activityView && sidebarVisible;
        return (
          <button
            key={e.id}
            type="button"
            className={`kova-activity-btn${active ? ' is-active' : ''}`}
            title={e.title}
            aria-label={e.title}
            aria-pressed={active}
            data-tour={`activity-${e.id}`}
            onClick={() => clickActivity(e.id)}
          >
            {e.icon}
          </button>
        );
      })}
      <span className="kova-activity-gap" />
      {GLOBAL_ACTIONS.map((a) => (
        <button
          key={a.id}
          type="button"
          className="kova-activity-btn"
          title={a.title}
          aria-label={a.title}
          data-tour={`activity-${a.id}`}
          onClick={a.run}
        >
          {a.icon}
        </button>
      ))}
    </nav>
  );
}

const INTERACTIVE = 'button, input, textarea, select, a, [role="tab"], [role="button"], .kova-tab';

/** A primary press on empty space of a drag region moves the window; a double click maximises it. */
export const dragRegionHandlers = {
  onMouseDown(e: React.MouseEvent) {
    if (e.button !== 0 || e.detail > 1 || (e.target as Element).closest(INTERACTIVE)) return;
    e.preventDefault();
    startWindowDrag();
  },
  onDoubleClick(e: React.MouseEvent) {
    if ((e.target as Element).closest(INTERACTIVE)) return;
    invokePlugin('window', 'toggle_maximize').catch((err) => console.error('[window] maximise failed', err));
  },
};

export function SidebarTitle() {
  const activityView = useAppStore((s) => s.activityView);
  const width = useAppStore((s) => s.sidebarWidth);
  const views = useSyncExternalStore(viewRegistry.subscribe, viewRegistry.getItems);
  const view = views.find((v) => v.id === activityView);
  const title = activityView === 'explorer' ? 'Explorer' : (view?.title ?? activityView);
  return (
    <div
      className="kova-sidebar-titlebar"
      style={{ width: shownWidth(SIDEBAR_SHOWN_VAR, width) }}
      {...dragRegionHandlers}
    >
      <span className="kova-sidebar-title">{title}</span>
      {view?.badge ? <span className="kova-badge">{view.badge}</span> : null}
    </div>
  );
}

const windowCall = (command: string) =>
  invokePlugin('window', command).catch((err) => console.error(`[window] ${command} failed`, err));

export function WindowControls() {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!inWindowShell) return;
    let live = true;
    const read = () =>
      invokePlugin<boolean>('window', 'is_maximized').then(
        (v) => live && setMaximized(v),
        (err) => console.error('[window] is_maximized failed', err),
      );
    void read();
    let stop: (() => void) | undefined;
    listen('window:resized', () => void read()).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      (err) => console.error('[window] resize listener failed', err),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  if (!inWindowShell) return null;
  return (
    <div className="kova-window-controls">
      <button
        type="button"
        className="kova-window-btn"
        title="Minimize"
        aria-label="Minimize"
        onClick={() => void windowCall('minimize')}
      >
        <Minus size={14} />
      </button>
      <button
        type="button"
        className="kova-window-btn"
        title={maximized ? 'Restore' : 'Maximize'}
        aria-label={maximized ? 'Restore' : 'Maximize'}
        onClick={() => void windowCall('toggle_maximize')}
      >
        {maximized ? <Copy size={13} /> : <Square size={12} />}
      </button>
      <button
        type="button"
        className="kova-window-btn is-close"
        title="Close"
        aria-label="Close"
        onClick={() => void windowCall('close')}
      >
        <X size={15} />
      </button>
    </div>
  );
}

/** Size after a drag: the start size plus the travel towards the window's centre, within the limits. */
export function draggedSize(start: number, travel: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, start + travel));
}

/** Resizes towards the window's centre: leftwards for the side bar, upwards for the panel. */
function startResize(e: React.MouseEvent, axis: 'x' | 'y', apply: (travel: number) => void) {
  startDrag((dx, dy) => apply(axis === 'x' ? -dx : -dy), axis === 'x' ? 'col-resize' : 'row-resize', e);
}

export function SecondarySidebar() {
  const width = useAppStore((s) => s.secondarySidebarWidth);
  const sections = useSyncExternalStore(secondarySectionRegistry.subscribe, secondarySectionRegistry.getItems);
  return (
    <aside className="kova-secondary-sidebar" style={{ width }} data-noprint>
      <div
        className="kova-edge-handle is-left"
        title="Drag to resize"
        onMouseDown={(e) => {
          const start = drawnWidth(e.currentTarget.parentElement, useAppStore.getState().secondarySidebarWidth);
          startResize(e, 'x', (travel) =>
            useAppStore.getState().setSecondarySidebarWidth(draggedSize(start, travel, SECONDARY_MIN, SECONDARY_MAX)),
          );
        }}
      />
      {sections.length === 0 ? (
        <div className="kova-aux-empty">
          <div className="kova-aux-title">Secondary Side Bar</div>
          <p>Auxiliary panel — plugins contribute sections here.</p>
        </div>
      ) : (
        sections.map((section) => (
          <div key={section.id} className="kova-aux-section">
            <div className="kova-aux-title">{section.title.toUpperCase()}</div>
            <SideBarSection section={section} />
          </div>
        ))
      )}
    </aside>
  );
}

export function BottomPanel() {
  const height = useAppStore((s) => s.panelHeight);
  const activeId = useAppStore((s) => s.activePanelSection);
  const sections = useSyncExternalStore(panelSectionRegistry.subscribe, panelSectionRegistry.getItems);
  const current = sections.find((s) => s.id === activeId) ?? sections[0];
  return (
    <section className="kova-bottom-panel" style={{ height }} data-noprint>
      <div
        className="kova-edge-handle is-top"
        title="Drag to resize"
        onMouseDown={(e) => {
          const start = useAppStore.getState().panelHeight;
          startResize(e, 'y', (travel) =>
            useAppStore.getState().setPanelHeight(draggedSize(start, travel, PANEL_MIN, PANEL_MAX)),
          );
        }}
      />
      <div className="kova-panel-tabs" role="tablist">
        {sections.length === 0 ? <span className="kova-panel-tab is-current">Panel</span> : null}
        {sections.map((s) => (
          <button
            key={s.id}
            type="button"
            role="tab"
            aria-selected={s === current}
            className={`kova-panel-tab${s === current ? ' is-current' : ''}`}
            onClick={() => useAppStore.getState().setActivePanelSection(s.id)}
          >
            {s.title}
          </button>
        ))}
      </div>
      <div className="kova-panel-body">
        {current ? (
          <SideBarSection key={current.id} section={current} />
        ) : (
          <div className="kova-aux-empty">
            <p>Bottom panel.</p>
            <p>A wide surface for corpus-scale overviews — plugins contribute tabs here.</p>
          </div>
        )}
      </div>
    </section>
  );
}
