// The tab strip: one tab per open document, the overflow list and the new-tab button.

import { type ReactNode, type RefObject, useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { AtSign, BookOpen, ChevronDown, Cloud, FileText, Globe, House, Plus, Shapes, X } from 'lucide-react';
import { confirmDiscardTab } from '../core/host/confirmDiscard';
import { contextMenu } from '../core/registries/registries';
import { type Tab, useAppStore } from '../core/store/appStore';
import { useTabsBesidesText } from '../core/store/tabsBesidesText';
import { isUri } from '../core/paths/paths';
import { isTabDirty, tabKindOf } from '../core/registries/tabKinds';
import { cloudDocMap } from '../core/seams';

// The kinds name their icons by a sign; the strip draws the sign's picture.
const ICON_OF_SIGN: Record<string, () => ReactNode> = {
  '📄': () => <FileText size={14} />,
  '☁': () => <Cloud size={14} />,
  '⌂': () => <House size={14} />,
  '◈': () => <Shapes size={14} />,
  '🌐': () => <Globe size={14} />,
  '@': () => <AtSign size={14} />,
  '📖': () => <BookOpen size={14} />,
};

function TabIcon({ tab }: { tab: Tab }) {
  const sign = tabKindOf(tab).icon(tab);
  const picture = ICON_OF_SIGN[sign];
  return (
    <span className="kova-tab-icon" data-tab-icon={sign}>
      {picture ? picture() : sign}
    </span>
  );
}

export const tabLabel = (tab: Tab) => tabKindOf(tab).title(tab);

const CLOUD_MARKS: Record<string, string> = {
  published: 'Published on Kova Cloud — syncs on save',
  unlisted: 'Shared with your list — only allowed accounts can view',
};

// The strip's tabs may be from before the last keys typed: what would be lost is asked of the store's own.
async function closeWithGuard(tabId: string): Promise<void> {
  if (await confirmDiscardTab(useAppStore.getState().tabs.find((t) => t.id === tabId))) {
    useAppStore.getState().closeTab(tabId);
  }
}

/** Scrolls the row just enough to show the whole tab; only the row moves, never the bar around it. */
export function scrollIntoRow(row: HTMLElement, tab: HTMLElement): void {
  const shown = row.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  if (box.left < shown.left) row.scrollLeft -= shown.left - box.left;
  else if (box.right > shown.right) row.scrollLeft += Math.min(box.right - shown.right, box.left - shown.left);
}

/** Resting the pointer this close to the list's top or bottom edge scrolls it. */
export const LIST_EDGE_PX = 24;
const LIST_SCROLL_STEP_PX = 4;
const LIST_SCROLL_EVERY_MS = 16;

/** Which way a pointer at `y` scrolls the list: -1 up, 1 down, 0 not at all. */
export function edgeScrollDirection(list: HTMLElement, y: number): -1 | 0 | 1 {
  if (list.scrollHeight - list.clientHeight <= 1) return 0;
  const box = list.getBoundingClientRect();
  if (y < box.top + LIST_EDGE_PX && list.scrollTop > 0) return -1;
  if (y > box.bottom - LIST_EDGE_PX && list.scrollTop + list.clientHeight < list.scrollHeight) return 1;
  return 0;
}

/**
 * The overflow list of every tab. It closes on a press outside it (the button that opened it toggles
 * it itself) and on Escape; resting the pointer on its top or bottom edge scrolls it.
 */
function TabList({
  shown,
  mainTabId,
  toggle,
  close,
}: {
  shown: Tab[];
  mainTabId: string | null;
  toggle: RefObject<HTMLElement | null>;
  close(): void;
}) {
  const listRef = useRef<HTMLDivElement>(null);
  const scroll = useRef<{ timer: ReturnType<typeof setInterval>; direction: number } | null>(null);

  const stopScrolling = () => {
    if (scroll.current) clearInterval(scroll.current.timer);
    scroll.current = null;
  };

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (listRef.current?.contains(target) || toggle.current?.contains(target)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      close();
    };
    document.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      stopScrolling();
    };
  }, [close, toggle]);

  const follow = (y: number) => {
    const list = listRef.current;
    const direction = list ? edgeScrollDirection(list, y) : 0;
    if (scroll.current?.direction === direction) return;
    stopScrolling();
    if (!direction) return;
    const timer = setInterval(() => {
      const element = listRef.current;
      if (!element) return stopScrolling();
      element.scrollTop += direction * LIST_SCROLL_STEP_PX;
      const atEnd =
        direction < 0 ? element.scrollTop <= 0 : element.scrollTop + element.clientHeight >= element.scrollHeight;
      if (atEnd) stopScrolling();
    }, LIST_SCROLL_EVERY_MS);
    scroll.current = { timer, direction };
  };

  return (
    <div
      ref={listRef}
      className="kova-tab-list"
      onPointerMove={(e) => follow(e.clientY)}
      onDragOver={(e) => follow(e.clientY)}
      onPointerLeave={stopScrolling}
    >
      {shown.map((tab) => (
        <div
          key={tab.id}
          className="kova-tab-list-row"
          onClick={() => {
            useAppStore.getState().setActiveTab(tab.id);
            close();
          }}
        >
          <TabIcon tab={tab} />
          <span className="kova-tab-label">{tabLabel(tab)}</span>
          {tab.id === mainTabId ? <span className="kova-tab-current-dot" aria-label="Shown" /> : null}
          <TabCloseButton tab={tab} />
        </div>
      ))}
    </div>
  );
}

export function TabStrip() {
  const tabs = useTabsBesidesText();
  const mainTabId = useAppStore((s) => s.mainTabId);
  const sideTabId = useAppStore((s) => s.sideTabId);
  useSyncExternalStore(cloudDocMap.subscribe, () => cloudDocMap.version);
  const rowRef = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const listToggle = useRef<HTMLButtonElement>(null);
  const closeList = useCallback(() => setListOpen(false), []);
  const shown = tabs.filter((t) => t.id !== sideTabId);

  // Measured at the next frame, whose layout it then shares: measured at once, the first one laid
  // out the whole window inside the start-up's effects, before the launch document was asked for.
  // The row also narrows when the toolbar beside it widens (edit mode): the main tab stays in view.
  useEffect(() => {
    const row = rowRef.current;
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (!row) return;
        const main = row.querySelector<HTMLElement>('.kova-tab.is-main');
        if (main) scrollIntoRow(row, main);
        setOverflowing(row.scrollWidth - row.clientWidth > 1);
      });
    };
    measure();
    const observer = row && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(measure) : null;
    observer?.observe(row!);
    return () => {
      observer?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [mainTabId, shown.length]);

  return (
    <div className="kova-tabstrip" data-tour="tabs">
      <div
        ref={rowRef}
        className="kova-tab-row"
        role="tablist"
        onWheel={(e) => {
          if (rowRef.current) rowRef.current.scrollLeft += e.deltaY + e.deltaX;
        }}
      >
        {shown.map((tab) => {
          const mark = tab.kind === 'doc' && tab.path && !isUri(tab.path) ? cloudDocMap.get(tab.path) : undefined;
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={tab.id === mainTabId}
              data-tab-id={tab.id}
              className={`kova-tab${tab.id === mainTabId ? ' is-main' : ''}`}
              title={tab.path || tabLabel(tab)}
              onClick={() => useAppStore.getState().setActiveTab(tab.id)}
              onMouseDown={(e) => {
                if (e.button === 1) {
                  e.preventDefault();
                  void closeWithGuard(tab.id);
                }
              }}
              onContextMenu={(e) => contextMenu.open(e, 'tab', { tabId: tab.id, path: tab.path, kind: tab.kind })}
            >
              <TabIcon tab={tab} />
              <span className="kova-tab-label">{tabLabel(tab)}</span>
              {mark && CLOUD_MARKS[mark.status] ? (
                <span className="kova-tab-cloud" title={CLOUD_MARKS[mark.status]}>
                  <Cloud size={12} />
                </span>
              ) : null}
              {isTabDirty(tab) ? <span className="kova-tab-dirty" aria-label="Unsaved changes" /> : null}
              <TabCloseButton tab={tab} />
            </div>
          );
        })}
      </div>
      {overflowing ? (
        <button
          ref={listToggle}
          className="kova-icon-btn"
          title="List all tabs"
          aria-expanded={listOpen}
          onClick={() => setListOpen((o) => !o)}
        >
          <ChevronDown size={14} />
        </button>
      ) : null}
      <button className="kova-icon-btn" title="New tab (Ctrl+T)" onClick={() => useAppStore.getState().addHomeTab()}>
        <Plus size={16} />
      </button>
      {listOpen ? <TabList shown={shown} mainTabId={mainTabId} toggle={listToggle} close={closeList} /> : null}
    </div>
  );
}

// The close button of a tab in the strip and in the overflow list; it must not also select the tab.
function TabCloseButton({ tab }: { tab: Tab }) {
  return (
    <button
      className="kova-tab-close"
      title="Close tab"
      onClick={(e) => {
        e.stopPropagation();
        void closeWithGuard(tab.id);
      }}
    >
      <X size={12} />
    </button>
  );
}
