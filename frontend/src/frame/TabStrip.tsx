// The tab strip: one tab per open document, the overflow list and the new-tab button.

import { type ReactNode, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { AtSign, BookOpen, ChevronDown, Cloud, FileText, Globe, House, Plus, Shapes, X } from 'lucide-react';
import { confirmDiscardTab } from '../core/host/confirmDiscard';
import { contextMenu } from '../core/registries/registries';
import { type Tab, useAppStore } from '../core/store/appStore';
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

async function closeWithGuard(tab: Tab): Promise<void> {
  if (await confirmDiscardTab(tab)) useAppStore.getState().closeTab(tab.id);
}

export function TabStrip() {
  const tabs = useAppStore((s) => s.tabs);
  const mainTabId = useAppStore((s) => s.mainTabId);
  const sideTabId = useAppStore((s) => s.sideTabId);
  useSyncExternalStore(cloudDocMap.subscribe, () => cloudDocMap.version);
  const rowRef = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const shown = tabs.filter((t) => t.id !== sideTabId);

  // Measured at the next frame, whose layout it then shares: measured at once, the first one laid
  // out the whole window inside the start-up's effects, before the launch document was asked for.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const row = rowRef.current;
      if (!row) return;
      row.querySelector<HTMLElement>('.kova-tab.is-main')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      setOverflowing(row.scrollWidth - row.clientWidth > 1);
    });
    return () => cancelAnimationFrame(frame);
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
                  void closeWithGuard(tab);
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
        <button className="kova-icon-btn" title="List all tabs" onClick={() => setListOpen((o) => !o)}>
          <ChevronDown size={14} />
        </button>
      ) : null}
      <button className="kova-icon-btn" title="New tab (Ctrl+T)" onClick={() => useAppStore.getState().addHomeTab()}>
        <Plus size={16} />
      </button>
      {listOpen ? (
        <div className="kova-tab-list" onMouseLeave={() => setListOpen(false)}>
          {shown.map((tab) => (
            <div
              key={tab.id}
              className="kova-tab-list-row"
              onClick={() => {
                useAppStore.getState().setActiveTab(tab.id);
                setListOpen(false);
              }}
            >
              <TabIcon tab={tab} />
              <span className="kova-tab-label">{tabLabel(tab)}</span>
              {tab.id === mainTabId ? <span className="kova-tab-current-dot" aria-label="Shown" /> : null}
              <TabCloseButton tab={tab} />
            </div>
          ))}
        </div>
      ) : null}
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
        void closeWithGuard(tab);
      }}
    >
      <X size={12} />
    </button>
  );
}
