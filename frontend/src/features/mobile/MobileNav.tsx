// The narrow layout's navigation: the floating pill, the bottom sheets, the
// full-screen pages and the full-screen quick switcher. Their state is the
// mobile store's.

import { type ReactNode, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import {
  Bookmark,
  Cloud,
  FileText,
  Folder,
  Globe,
  HelpCircle,
  Home,
  LayoutGrid,
  Menu,
  Orbit,
  Plus,
  Search,
  Settings,
  Shapes,
  Terminal,
  User,
  X,
} from 'lucide-react';
import type { MobileFrameParts } from '../../core/seams';
import { canvasTemplates } from '../../core/seams';
import { commandRegistry, type ActivityView, sectionRegistry, viewRegistry } from '../../core/registries/registries';
import { type Tab, useAppStore, useMobileUiStore, viewForMobilePage } from '../../core/store/appStore';
import { confirmDiscardTab } from '../../core/host/confirmDiscard';
import { isCanvasLayoutDoc, readingBook } from './docTerms';
import { useSoftKeyboard } from './narrowLayout';
import { commandResults, createNoteTitle, noteEntries, noteResults, syncAge } from './switcherResults';

export const PAGE_TITLES: Record<string, string> = {
  bookmarks: 'Bookmarks',
  discover: 'Discover',
  zeph: 'Zeph',
  kovaai: 'KOVA AI',
};

const GALAXY_PAGES = new Set(['zeph', 'discover']);
const SHAKE_MS = 260;

const ui = useMobileUiStore.getState;
const app = useAppStore.getState;

// ----- pill -----

function PillButton({
  label,
  tour,
  current,
  onPress,
  children,
}: {
  label: string;
  tour: string;
  current: boolean;
  onPress(): void;
  children: ReactNode;
}) {
  const [shaking, setShaking] = useState(false);
  useEffect(() => {
    if (!shaking) return;
    const timer = setTimeout(() => setShaking(false), SHAKE_MS);
    return () => clearTimeout(timer);
  }, [shaking]);
  return (
    <button
      type="button"
      className={`kova-pill-btn${current ? ' is-current' : ''}${shaking ? ' is-shaking' : ''}`}
      title={label}
      aria-label={label}
      aria-current={current ? 'page' : undefined}
      data-tour={tour}
      onClick={() => (current ? setShaking(true) : onPress())}
    >
      {children}
    </button>
  );
}

export function MobileNavPill() {
  const keyboard = useSoftKeyboard();
  const page = useMobileUiStore((s) => s.mobilePage);
  const lastGalaxy = useMobileUiStore((s) => s.lastGalaxyPage);
  const docChrome = useMobileUiStore((s) => s.docChrome);
  const bookChrome = useMobileUiStore((s) => s.bookChrome);
  const tab = useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const noTabs = useAppStore((s) => s.tabs.length === 0);
  if (keyboard) return null;
  if (!page && (tab?.kind === 'canvas' || tab?.kind === 'web' || (isCanvasLayoutDoc(tab) && tab?.editMode)))
    return null;
  const shown = page ? true : readingBook(tab) ? bookChrome : docChrome;
  const current = page ?? (noTabs ? 'welcome' : null);
  const open = (next: string) => ui().setMobilePage(next);
  return (
    <div className={`kova-mobile-pill-wrap${shown ? ' is-shown' : ''}`} data-testid="mobile-pill">
      <nav className="kova-mobile-pill" aria-label="Navigation">
        <PillButton label="Home" tour="pill-home" current={current === 'welcome'} onPress={() => open('welcome')}>
          <Home size={20} />
        </PillButton>
        <PillButton
          label="Bookmarks"
          tour="pill-bookmarks"
          current={current === 'bookmarks'}
          onPress={() => open('bookmarks')}
        >
          <Bookmark size={20} />
        </PillButton>
        <PillButton
          label="Galaxy"
          tour="pill-galaxy"
          current={current !== null && GALAXY_PAGES.has(current)}
          onPress={() => open(lastGalaxy)}
        >
          <Orbit size={20} />
        </PillButton>
        <PillButton label="Menu" tour="pill-menu" current={false} onPress={() => ui().openSheet('home')}>
          <Menu size={20} />
        </PillButton>
      </nav>
      <nav className="kova-mobile-pill is-single" aria-label="Find">
        <PillButton
          label="Find or create a note"
          tour="pill-find"
          current={false}
          onPress={() => ui().setQuickSwitcher('')}
        >
          <Search size={20} />
        </PillButton>
      </nav>
    </div>
  );
}

// ----- sheets -----

export function BottomSheet({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="kova-sheet-layer">
      <div className="kova-sheet-backdrop" data-testid="sheet-backdrop" onClick={() => ui().closeSheet()} />
      <div className="kova-sheet" role="dialog" aria-label={label}>
        <div className="kova-sheet-grab" aria-hidden />
        {children}
      </div>
    </div>
  );
}

/** A sheet entry closes the sheet before it acts. */
function SheetRow({ icon, label, hint, onPress }: { icon: ReactNode; label: string; hint?: string; onPress(): void }) {
  return (
    <button
      type="button"
      className="kova-sheet-row"
      onClick={() => {
        ui().closeSheet();
        onPress();
      }}
    >
      <span className="kova-sheet-row-icon">{icon}</span>
      <span className="kova-sheet-row-text">
        <span>{label}</span>
        {hint ? <span className="kova-sheet-row-hint">{hint}</span> : null}
      </span>
    </button>
  );
}

function tabIcon(tab: Tab): ReactNode {
  if (tab.kind === 'canvas') return <Shapes size={16} />;
  if (tab.kind === 'web') return <Globe size={16} />;
  if (tab.kind === 'author') return <User size={16} />;
  if (tab.kind === 'cloud') return <Cloud size={16} />;
  if (tab.kind === 'home') return <Home size={16} />;
  return <FileText size={16} />;
}

function tabLabel(tab: Tab): string {
  if (tab.kind === 'home') return 'New tab';
  return tab.name || 'Untitled';
}

const HIDDEN_VIEWS = new Set(['bookmarks', 'kova.discover', 'kova.zeph.view', 'explorer']);

function ViewIcon({ view }: { view: ActivityView }) {
  if (view.icon?.trim().startsWith('<'))
    return <span className="kova-svg-icon" aria-hidden dangerouslySetInnerHTML={{ __html: view.icon }} />;
  return <span className="kova-sheet-letter">{view.title.slice(0, 1).toUpperCase()}</span>;
}

function showSideView(viewId: string) {
  const s = app();
  s.setActivityView(viewId);
  s.setSidebarVisible(true);
}

interface SyncRecord {
  at: number;
  ok: boolean;
}

function readLastSync(): SyncRecord | null {
  try {
    const raw = localStorage.getItem('kova-cloud-sync-last');
    const parsed = raw ? (JSON.parse(raw) as SyncRecord) : null;
    return parsed && typeof parsed.at === 'number' ? parsed : null;
  } catch {
    return null;
  }
}

function useLastSync(): SyncRecord | null {
  const [record, setRecord] = useState(readLastSync);
  useEffect(() => {
    const reread = () => setRecord(readLastSync());
    window.addEventListener('kova:cloud-sync-recorded', reread);
    return () => window.removeEventListener('kova:cloud-sync-recorded', reread);
  }, []);
  return record;
}

export function MobileMenuSheet() {
  const tabs = useAppStore((s) => s.tabs);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const activityView = useAppStore((s) => s.activityView);
  const views = useSyncExternalStore(viewRegistry.subscribe, viewRegistry.getItems);
  useSyncExternalStore(commandRegistry.subscribe, commandRegistry.getCommands);
  const lastSync = useLastSync();
  const gridViews = views.filter((v) => !HIDDEN_VIEWS.has(v.id));
  const run = (id: string) => commandRegistry.execute(id).catch((err) => console.error(`[mobile] ${id} failed`, err));
  return (
    <BottomSheet label="Menu">
      <div className="kova-sheet-heading">Open tabs</div>
      {tabs.length === 0 ? <div className="kova-sheet-empty">No open tabs</div> : null}
      {tabs.map((tab) => {
        const name = tabLabel(tab);
        return (
          <div key={tab.id} className={`kova-sheet-tab${tab.id === activeTabId ? ' is-current' : ''}`}>
            <SheetRow icon={tabIcon(tab)} label={name} onPress={() => app().setActiveTab(tab.id)} />
            <button
              type="button"
              className="kova-sheet-tab-close"
              aria-label={tab.name ? `Close ${name}` : 'Close tab'}
              onClick={() => {
                void confirmDiscardTab(tab).then((ok) => {
                  if (ok) app().closeTab(tab.id);
                });
              }}
            >
              <X size={14} />
            </button>
          </div>
        );
      })}
      {gridViews.length > 0 ? (
        <>
          <div className="kova-sheet-heading">Views</div>
          <div className="kova-sheet-grid">
            {gridViews.map((view) => (
              <button
                key={view.id}
                type="button"
                className={`kova-sheet-view${view.id === activityView ? ' is-current' : ''}`}
                onClick={() => {
                  ui().closeSheet();
                  const page = Object.keys(PAGE_TITLES).find((p) => viewForMobilePage(p) === view.id);
                  if (page) ui().setMobilePage(page);
                  else showSideView(view.id);
                }}
              >
                <ViewIcon view={view} />
                <span>{view.title.split(' — ')[0]}</span>
              </button>
            ))}
          </div>
        </>
      ) : null}
      <div className="kova-sheet-divider" />
      <SheetRow icon={<Home size={16} />} label="Home" onPress={() => ui().setMobilePage('welcome')} />
      <SheetRow icon={<Folder size={16} />} label="Files" onPress={() => showSideView('explorer')} />
      <SheetRow icon={<Shapes size={16} />} label="New canvas" onPress={() => app().addCanvasTab()} />
      {commandRegistry.has('kova.calendar.openToday') ? (
        <SheetRow icon={<LayoutGrid size={16} />} label="Today's note" onPress={() => run('kova.calendar.openToday')} />
      ) : null}
      <SheetRow icon={<Terminal size={16} />} label="Command palette" onPress={() => ui().setQuickSwitcher('>')} />
      <div className="kova-sheet-footer">
        <SheetRow icon={<Settings size={16} />} label="Settings" onPress={() => app().setSettingsOpen(true)} />
        <SheetRow icon={<HelpCircle size={16} />} label="Help" onPress={() => run('kova.core.openHelp')} />
        {lastSync?.ok ? (
          <span className="kova-sheet-sync">
            <Cloud size={14} /> Synced · {syncAge(lastSync.at, Date.now())}
          </span>
        ) : null}
      </div>
    </BottomSheet>
  );
}

export function NewCanvasSheet() {
  return (
    <BottomSheet label="New canvas">
      <div className="kova-sheet-heading">New canvas</div>
      <SheetRow
        icon={<Plus size={16} />}
        label="Blank canvas"
        hint="Empty board"
        onPress={() => app().addCanvasTab()}
      />
      {canvasTemplates.map((template) => (
        <SheetRow
          key={template.key}
          icon={<Shapes size={16} />}
          label={template.label}
          hint={template.hint}
          onPress={() => app().addCanvasTab({ source: template.source, name: template.label })}
        />
      ))}
    </BottomSheet>
  );
}

export function SheetHost() {
  const sheet = useMobileUiStore((s) => s.sheet);
  if (!sheet) return null;
  return sheet === 'newCanvas' ? <NewCanvasSheet /> : <MobileMenuSheet />;
}

// ----- pages -----

function PageSections({ viewId, SectionView }: { viewId: string; SectionView: MobileFrameParts['SectionView'] }) {
  const sections = useSyncExternalStore(sectionRegistry.subscribe, sectionRegistry.getItems).filter(
    (s) => (s.view ?? 'explorer') === viewId,
  );
  if (sections.length === 0) return <div className="kova-page-empty">Nothing here yet.</div>;
  return (
    <>
      {sections.map((section) => (
        <SectionView key={section.id} section={section} />
      ))}
    </>
  );
}

export function MobilePages({ frame }: { frame: MobileFrameParts }) {
  const page = useMobileUiStore((s) => s.mobilePage);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const views = useSyncExternalStore(viewRegistry.subscribe, viewRegistry.getItems);
  const firstTab = useRef(activeTabId);
  useEffect(() => {
    if (firstTab.current === activeTabId) return;
    firstTab.current = activeTabId;
    if (ui().mobilePage) ui().setMobilePage(null);
  }, [activeTabId]);
  if (!page) return null;
  const { HomePage, SectionView } = frame;
  if (page === 'welcome') {
    return (
      <div className="kova-mobile-page" data-page="welcome">
        <HomePage openFile={frame.openFile} />
      </div>
    );
  }
  const viewId = viewForMobilePage(page) ?? page;
  const view = views.find((v) => v.id === viewId);
  const actions = [...(view?.actions ?? [])].sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
  return (
    <div className="kova-mobile-page" data-page={page}>
      <header className="kova-page-header">
        {GALAXY_PAGES.has(page) ? (
          <div className={`kova-page-switch is-${page}`} role="tablist">
            <span className="kova-page-switch-thumb" aria-hidden />
            {['zeph', 'discover'].map((p) => (
              <button
                key={p}
                type="button"
                role="tab"
                aria-selected={page === p}
                onClick={() => page !== p && ui().setMobilePage(p)}
              >
                {PAGE_TITLES[p]}
              </button>
            ))}
          </div>
        ) : (
          <span className="kova-page-title">{PAGE_TITLES[page] ?? view?.title ?? page}</span>
        )}
        <span className="kova-page-actions">
          {actions.map((action) => (
            <button
              key={action.id}
              type="button"
              className="kova-icon-btn"
              title={action.title}
              aria-label={action.title}
              onClick={() => void commandRegistry.execute(action.command).catch(() => {})}
            >
              {action.icon?.trim().startsWith('<') ? (
                <span className="kova-svg-icon" aria-hidden dangerouslySetInnerHTML={{ __html: action.icon }} />
              ) : (
                action.title.slice(0, 1)
              )}
            </button>
          ))}
        </span>
      </header>
      <div className="kova-page-body">
        <PageSections viewId={viewId} SectionView={SectionView} />
      </div>
    </div>
  );
}

// ----- quick switcher -----

export function MobileQuickSwitcher({ frame }: { frame: MobileFrameParts }) {
  const initial = useMobileUiStore((s) => s.quickSwitcher);
  if (initial === null) return null;
  return <QuickSwitcherBody initial={initial} frame={frame} />;
}

function QuickSwitcherBody({ initial, frame }: { initial: string; frame: MobileFrameParts }) {
  const [query, setQuery] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const tabs = useAppStore((s) => s.tabs);
  const recentFiles = useAppStore((s) => s.recentFiles);
  const commands = useSyncExternalStore(commandRegistry.subscribe, commandRegistry.getCommands);
  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, []);
  const close = () => ui().setQuickSwitcher(null);
  const commandMode = query.startsWith('>');
  const rows: { key: string; label: string; mark?: string; run(): void }[] = [];
  if (commandMode) {
    for (const command of commandResults(query, commands, frame.scoreQuery))
      rows.push({
        key: command.id,
        label: command.title,
        run: () =>
          void commandRegistry.execute(command.id).catch((err) => console.error('[mobile] command failed', err)),
      });
  } else {
    const listed = noteResults(query, noteEntries(tabs, recentFiles), frame.scoreQuery);
    for (const entry of listed)
      rows.push({
        key: entry.key,
        label: entry.label,
        mark: entry.open ? 'open' : undefined,
        run: () => {
          if (entry.tabId) app().setActiveTab(entry.tabId);
          else if (entry.path) void frame.openFile(entry.path);
        },
      });
    const title = createNoteTitle(query, listed);
    if (title !== null)
      rows.push({
        key: 'create',
        label: `Create note: ${title}`,
        run: () => {
          const id = app().addTab('', `# ${title}\n\n`);
          app().setDocEditMode(id, true);
        },
      });
  }
  return (
    <div className="kova-switcher" role="dialog" aria-label="Quick switcher">
      <div className="kova-switcher-space" onClick={close} />
      <ul className="kova-switcher-list">
        {rows.map((row) => (
          <li key={row.key}>
            <button
              type="button"
              className="kova-switcher-row"
              onClick={() => {
                close();
                row.run();
              }}
            >
              <span>{row.label}</span>
              {row.mark ? <span className="kova-switcher-mark">{row.mark}</span> : null}
            </button>
          </li>
        ))}
      </ul>
      <div className="kova-switcher-bar">
        <input
          ref={input}
          className="kova-switcher-input"
          placeholder="Find or create a note…"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        <button type="button" className="kova-switcher-close" onClick={close}>
          Close
        </button>
      </div>
    </div>
  );
}
