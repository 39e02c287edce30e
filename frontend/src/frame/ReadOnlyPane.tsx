// The read-only side of the split view: a tab rendered through the static
// renderer, with its own search bar and the "side-pane" context menu.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ArrowDown, ArrowUp, Columns2, SquareArrowOutUpRight, X } from 'lucide-react';
import { type Bookmark, useAppStore } from '../core/store/appStore';
import { contextMenu } from '../core/registries/registries';
import { confirmDiscardTab } from '../core/host/confirmDiscard';
import { hydrateStatic, renderMarkdownStatic } from '../render';
import { markMatches, nextMatchOf, previousMatchOf } from './readOnlyPane';

/** The heading nearest above the pointer (the first when all are below), else the whole document. */
function bookmarkAt(pane: HTMLElement, y: number, docPath: string, docName: string): Bookmark {
  const headings = [...pane.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6')].filter((h) => h.id);
  if (headings.length === 0) {
    return { docPath, docName, kind: 'doc', anchorId: '', anchorLabel: docName, createdAt: Date.now() };
  }
  let chosen = headings[0];
  for (const h of headings) if (h.getBoundingClientRect().top <= y) chosen = h;
  return {
    docPath,
    docName,
    kind: 'heading',
    anchorId: chosen.id,
    anchorLabel: chosen.textContent ?? '',
    level: Number(chosen.tagName[1]),
    createdAt: Date.now(),
  };
}

function PaneSearchBar({
  query,
  setQuery,
  current,
  count,
  step,
}: {
  query: string;
  setQuery(q: string): void;
  current: number;
  count: number;
  step(forward: boolean): void;
}) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const close = () => {
    setQuery('');
    useAppStore.getState().setRoSearchVisible(false);
  };
  return (
    <div className="kova-findbar kova-ro-findbar">
      <input
        ref={input}
        placeholder="Search this pane…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') step(!e.shiftKey);
          else if (e.key === 'Escape') close();
          else return;
          e.preventDefault();
          e.stopPropagation();
        }}
      />
      <span className="kova-find-count">{`${current}/${count}`}</span>
      <button
        type="button"
        className="kova-icon-btn"
        title="Previous (Shift+Enter)"
        disabled={!count}
        onClick={() => step(false)}
      >
        <ArrowUp size={14} />
      </button>
      <button type="button" className="kova-icon-btn" title="Next (Enter)" disabled={!count} onClick={() => step(true)}>
        <ArrowDown size={14} />
      </button>
      <button type="button" className="kova-icon-btn" title="Close (Esc)" onClick={close}>
        <X size={14} />
      </button>
    </div>
  );
}

export function SidePane({ tabId }: { tabId: string }) {
  const tab = useAppStore((s) => s.tabs.find((t) => t.id === tabId));
  const searchVisible = useAppStore((s) => s.roSearchVisible);
  const [query, setQuery] = useState('');
  const [count, setCount] = useState(0);
  const [current, setCurrent] = useState(0);
  const pane = useRef<HTMLDivElement>(null);
  const text = tab?.rawMarkdown;

  useEffect(() => {
    if (text === undefined) return;
    let live = true;
    renderMarkdownStatic(text)
      .then((html) => {
        const element = pane.current;
        if (!live || !element) return;
        const marked = searchVisible ? markMatches(html, query) : { html, count: 0 };
        element.innerHTML = marked.html;
        hydrateStatic(element);
        setCount(marked.count);
        setCurrent(marked.count > 0 ? 1 : 0);
        if (!query) element.scrollTop = 0;
      })
      .catch((err) => console.error('[side-pane] render failed', err));
    return () => {
      live = false;
    };
  }, [text, tabId, query, searchVisible]);

  useLayoutEffect(() => {
    const element = pane.current;
    if (!element) return;
    for (const mark of element.querySelectorAll('mark.ro-search-hl')) {
      const on = mark.getAttribute('data-ro-search') === String(current);
      mark.classList.toggle('current', on);
      if (on) mark.scrollIntoView({ block: 'center' });
    }
  }, [current, count]);

  if (!tab) return null;
  return (
    <div className="kova-readonly-pane">
      {searchVisible ? (
        <PaneSearchBar
          query={query}
          setQuery={setQuery}
          current={current}
          count={count}
          step={(forward) => setCurrent((c) => (forward ? nextMatchOf(c, count) : previousMatchOf(c, count)))}
        />
      ) : null}
      <div
        ref={pane}
        className="markdown-body kova-readonly-body"
        data-pane-tab={tab.id}
        onDragStart={(e) => e.preventDefault()}
        onContextMenu={(e) =>
          contextMenu.open(e, 'side-pane', {
            tabId: tab.id,
            path: tab.path,
            selection: window.getSelection()?.toString() ?? '',
            linkHref: (e.target as Element).closest?.('a')?.getAttribute('href') ?? undefined,
            bookmark: bookmarkAt(e.currentTarget, e.clientY, tab.path, tab.name),
          })
        }
      />
    </div>
  );
}

export function SidePaneTab() {
  const tab = useAppStore((s) => s.tabs.find((t) => t.id === s.sideTabId));
  if (!tab) return null;
  return (
    <span className="kova-tab is-main kova-side-tab" title={tab.path || tab.name}>
      <Columns2 size={14} />
      <span className="kova-tab-label">{tab.name}</span>
      <button
        type="button"
        className="kova-icon-btn"
        title="Make primary — move to the main editor"
        onClick={() => {
          const s = useAppStore.getState();
          s.setSideTabId(null);
          s.setActiveTab(tab.id);
        }}
      >
        <SquareArrowOutUpRight size={13} />
      </button>
      <button
        type="button"
        className="kova-icon-btn"
        title="Close side pane"
        onClick={() =>
          void confirmDiscardTab(tab).then((ok) => {
            if (!ok) return;
            const s = useAppStore.getState();
            s.setSideTabId(null);
            s.closeTab(tab.id);
          })
        }
      >
        <X size={13} />
      </button>
    </span>
  );
}
