import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { confirmDiscardTab } from '../core/host/confirmDiscard';
import { contextMenu } from '../core/registries/registries';
import { type Tab, useAppStore } from '../core/store/appStore';
import { isUri } from '../core/documents/documents';
import { isTabDirty, tabKindOf } from '../core/registries/tabKinds';
import { cloudDocMap } from '../core/seams';

const tabIcon = (tab: Tab) => tabKindOf(tab).icon(tab);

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

  useEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    row.querySelector<HTMLElement>('.kova-tab.is-main')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    setOverflowing(row.scrollWidth - row.clientWidth > 1);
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
              <span className="kova-tab-icon">{tabIcon(tab)}</span>
              <span className="kova-tab-label">{tabLabel(tab)}</span>
              {mark && CLOUD_MARKS[mark.status] ? (
                <span className="kova-tab-cloud" title={CLOUD_MARKS[mark.status]}>
                  ☁
                </span>
              ) : null}
              {isTabDirty(tab) ? <span className="kova-tab-dirty">●</span> : null}
              <TabCloseButton tab={tab} />
            </div>
          );
        })}
      </div>
      {overflowing ? (
        <button className="kova-icon-btn" title="List all tabs" onClick={() => setListOpen((o) => !o)}>
          ⌄
        </button>
      ) : null}
      <button className="kova-icon-btn" title="New tab (Ctrl+T)" onClick={() => useAppStore.getState().addHomeTab()}>
        +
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
              <span>{tabIcon(tab)}</span>
              <span className="kova-tab-label">{tabLabel(tab)}</span>
              {tab.id === mainTabId ? <span>•</span> : null}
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
      ×
    </button>
  );
}
