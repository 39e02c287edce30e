// The core side-bar panels: the outline of the active document, the file tree
// of its folder and the bookmarks grouped by document.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { Bookmark as BookmarkIcon, ChevronDown, ChevronRight, FileText, Folder, Globe, Hash, X } from 'lucide-react';
import { type Bookmark, type Heading, isMobile, useAppStore, useMobileUiStore } from '../core/store/appStore';
import { useTabBesidesText } from '../core/store/tabsBesidesText';
import { backendCommands } from '../core/channel/backendCommands';
import { hostServices } from '../core/host/hostServices';
import { contextMenu } from '../core/registries/registries';
import { revealInDocument, skippedGroupOf } from '../render';
import { groupBookmarks, navigateToBookmark } from './bookmarks';
import { displayName, findTreeRoot, initialExpandSet, listedEntries, parentOf, type TreeEntry } from './fileTree';
import { scrollsVertically, useShownRows } from './shownRows';

// ----- outline -----

/** The closest ancestor that scrolls vertically and has something to scroll. */
export function nearestScrollContainer(element: Element | null): HTMLElement | null {
  for (let el = element?.parentElement ?? null; el; el = el.parentElement) {
    if (scrollsVertically(el) && el.scrollHeight > el.clientHeight) return el;
  }
  return null;
}

/** The heading being read: the last one at or above the reading line, the last one at the end. */
export function currentHeadingId(headings: readonly Heading[]): string | null {
  const first = headings.length ? document.getElementById(headings[0].id) : null;
  if (!first) return null;
  const container = nearestScrollContainer(first);
  const top = container ? container.getBoundingClientRect().top : 0;
  const height = container ? container.clientHeight : window.innerHeight;
  const line = top + 0.2 * height;
  // Headings stand in document order, so their tops only grow: a search looks at a dozen of a
  // long document's thousands on each scroll. One without a box (in a closed fold) is passed over.
  // In a long document a heading in a part off screen counts at its part's top: measuring the
  // heading itself would lay that part out (a dozen of them held the page half a second).
  const shownAt = (i: number) => {
    const el = document.getElementById(headings[i].id);
    if (!el) return null;
    const skipped = skippedGroupOf(el);
    if (skipped) return skipped.getBoundingClientRect().top;
    return el.getClientRects().length > 0 ? el.getBoundingClientRect().top : null;
  };
  let found = 0;
  let low = 0;
  let high = headings.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    let probe = mid;
    let at = shownAt(probe);
    while (at === null && probe < high) at = shownAt(++probe);
    if (at === null) high = mid - 1;
    else if (at <= line + 1) {
      found = probe;
      low = probe + 1;
    } else high = mid - 1;
  }
  let current = headings[found].id;
  if (container && container.scrollTop + container.clientHeight >= container.scrollHeight - 2) {
    current = headings[headings.length - 1].id;
  }
  return current;
}

function useCurrentHeading(headings: readonly Heading[], bookChapter: number | null): string {
  const [current, setCurrent] = useState('');
  useEffect(() => {
    if (bookChapter !== null || headings.length === 0) return;
    const update = () => {
      const id = currentHeadingId(headings);
      if (id !== null) setCurrent(id);
    };
    // The frame's own measures (its animation frame, a resize of the document) run before it is
    // painted: marked at once, the current heading is in that frame instead of changing the
    // screen again in the next one (on a start, a change of the finished first screen).
    const updateInFrame = () => {
      const id = currentHeadingId(headings);
      if (id !== null) flushSync(() => setCurrent(id));
    };
    const first = document.getElementById(headings[0].id);
    // The document's own scroller is found without measuring: the measuring walk laid out the
    // page inside the commit, 6-14 ms of each part of a long document going onto the page.
    const container = first?.closest<HTMLElement>('[data-kova-doc-scroll]') ?? nearestScrollContainer(first);
    const target: HTMLElement | Window = container ?? window;
    target.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    const body = first?.closest('.markdown-body') ?? container;
    const observer = typeof ResizeObserver !== 'undefined' && body ? new ResizeObserver(updateInFrame) : null;
    if (body) observer?.observe(body);
    // Not at once: this runs while the rendering is being committed, and measuring here would
    // lay out a page that the document view is about to change.
    const frame = requestAnimationFrame(updateInFrame);
    return () => {
      target.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
      observer?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [headings, bookChapter]);
  return bookChapter !== null ? `book-chapter-${bookChapter}` : current;
}

export const OUTLINE_ROW_HEIGHT = 24;

interface OutlineRowProps {
  id: string;
  text: string;
  level: number;
  index: number;
  current: boolean;
  marked: boolean;
  canBookmark: boolean;
  onJump: (id: string) => void;
  onToggleMark: (heading: Heading, marked: boolean) => void;
}

// A long document's outline has thousands of rows and grows with every part of its rendering:
// a row is drawn again only when what it shows changed, not when a new rendering of the same
// text gave new heading objects (its props are the heading's fields).
const OutlineRow = memo(function OutlineRow({
  id,
  text,
  level,
  index,
  current,
  marked,
  canBookmark,
  onJump,
  onToggleMark,
}: OutlineRowProps) {
  return (
    <li
      className={`kova-outline-row${current ? ' is-current' : ''}${marked ? ' is-marked' : ''}`}
      style={{ top: index * OUTLINE_ROW_HEIGHT, height: OUTLINE_ROW_HEIGHT, paddingLeft: (level - 1) * 12 + 8 }}
    >
      <a
        href={`#${id}`}
        title={text}
        onClick={(e) => {
          e.preventDefault();
          onJump(id);
        }}
      >
        {text}
      </a>
      {canBookmark ? (
        <button
          type="button"
          className="kova-outline-mark"
          title={marked ? 'Remove bookmark' : 'Bookmark this heading'}
          aria-label={marked ? 'Remove bookmark' : 'Bookmark this heading'}
          onClick={() => onToggleMark({ id, text, level }, marked)}
        >
          <BookmarkIcon size={13} fill={marked ? 'currentColor' : 'none'} />
        </button>
      ) : null}
    </li>
  );
});

export function OutlinePanel() {
  const headings = useAppStore((s) => s.headings);
  const tab = useTabBesidesText((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const bookmarks = useAppStore((s) => s.bookmarks);
  const docBookChapter = useAppStore((s) => s.docBookChapter);
  const isBook = headings.length > 0 && headings[0].id.startsWith('book-chapter-');
  const tracked = useCurrentHeading(headings, isBook ? docBookChapter : null);
  const [clicked, setClicked] = useState<string | null>(null);
  useEffect(() => setClicked(null), [tracked]);
  const current = clicked ?? tracked;
  const list = useRef<HTMLUListElement>(null);
  const { first, last } = useShownRows(list, headings.length, OUTLINE_ROW_HEIGHT);
  const tabPath = tab?.path ?? '';
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const markedIds = useMemo(
    () => new Set(bookmarks.filter((b) => b.docPath === tabPath).map((b) => b.anchorId)),
    [bookmarks, tabPath],
  );

  const jump = useCallback((id: string) => {
    const chapter = /^book-chapter-(\d+)$/.exec(id);
    const shown = tabRef.current;
    if (chapter && shown) {
      useAppStore.getState().setBookChapter(shown.id, Number(chapter[1]));
    } else {
      revealInDocument(() => document.getElementById(id), { behavior: 'smooth' });
      if (isMobile) {
        useAppStore.getState().setSidebarVisible(false);
        useMobileUiStore.getState().setMobilePage(null);
      }
    }
    setClicked(id);
  }, []);
  const toggleMark = useCallback((h: Heading, marked: boolean) => {
    const shown = tabRef.current;
    if (!shown?.path) return;
    const s = useAppStore.getState();
    if (marked) s.removeBookmark(shown.path, h.id);
    else
      s.addBookmark({
        docPath: shown.path,
        docName: shown.name,
        kind: 'heading',
        anchorId: h.id,
        anchorLabel: h.text,
        level: h.level,
        createdAt: Date.now(),
      });
  }, []);

  if (headings.length === 0) {
    return (
      <div className="kova-section-empty">
        {tab?.kind === 'doc' ? 'No headings found in this document.' : 'Open a document to see its outline.'}
      </div>
    );
  }
  const canBookmark = tabPath !== '';
  return (
    <ul ref={list} className="kova-outline" style={{ height: headings.length * OUTLINE_ROW_HEIGHT }}>
      {headings.slice(first, last).map((h, i) => (
        <OutlineRow
          key={h.id}
          id={h.id}
          text={h.text}
          level={h.level}
          index={first + i}
          current={h.id === current}
          marked={canBookmark && markedIds.has(h.id)}
          canBookmark={canBookmark}
          onJump={jump}
          onToggleMark={toggleMark}
        />
      ))}
    </ul>
  );
}

// ----- bookmarks -----

function RemoveBookmark({ bookmark }: { bookmark: Bookmark }) {
  return (
    <button
      type="button"
      className="kova-bookmark-remove"
      title="Remove bookmark"
      aria-label="Remove bookmark"
      onClick={(e) => {
        e.stopPropagation();
        useAppStore.getState().removeBookmark(bookmark.docPath, bookmark.anchorId);
      }}
    >
      <X size={12} />
    </button>
  );
}

const open = (b: Bookmark) => void navigateToBookmark(b);

export function BookmarksPanel() {
  const bookmarks = useAppStore((s) => s.bookmarks);
  const groups = useMemo(() => groupBookmarks(bookmarks), [bookmarks]);
  if (bookmarks.length === 0) {
    return (
      <div className="kova-section-empty">
        No bookmarks yet. Hover a heading in the Outline and click the{' '}
        <BookmarkIcon size={12} role="img" aria-label="🔖" className="kova-inline-icon" />, or right-click a document or
        a folder in the Zeph tree → Add to Bookmarks.
      </div>
    );
  }
  return (
    <ul className="kova-bookmarks">
      {groups.map((g) => {
        const icon =
          g.own?.kind === 'folder' ? (
            <Folder size={14} />
          ) : g.docPath.startsWith('kova-cloud://') ? (
            <Globe size={14} />
          ) : (
            <FileText size={14} />
          );
        return (
          <li key={g.docPath} className="kova-bookmark-group">
            {g.own ? (
              <div className="kova-bookmark-row kova-bookmark-head" title={g.docPath} onClick={() => open(g.own!)}>
                {icon}
                <span className="kova-bookmark-label">{g.docName}</span>
                <RemoveBookmark bookmark={g.own} />
              </div>
            ) : (
              <div className="kova-bookmark-row kova-bookmark-head is-label">
                {icon}
                <span className="kova-bookmark-label">{g.docName}</span>
              </div>
            )}
            {g.headings.map((h) => (
              <div
                key={h.anchorId}
                className="kova-bookmark-row kova-bookmark-heading"
                title={h.anchorLabel}
                onClick={() => open(h)}
              >
                <Hash size={12} />
                <span className="kova-bookmark-label">{h.anchorLabel}</span>
                <RemoveBookmark bookmark={h} />
              </div>
            ))}
          </li>
        );
      })}
    </ul>
  );
}

// ----- file tree -----

export const TREE_ROW_HEIGHT = 22;
/** Marked when a folder's listing has arrived and is about to be drawn (for the figures). */
export const FILE_TREE_LISTED_MARK = 'kova:filetree-listed';

interface TreeRow {
  entry: TreeEntry;
  depth: number;
}

interface TreeState {
  expanded: Set<string>;
  children: Map<string, TreeEntry[]>;
}

function useActivePath(): string {
  return useAppStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.path ?? '');
}

/** The visible rows: the root, then every expanded folder's children in order. */
export function flattenTree(root: TreeEntry, state: TreeState): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (entry: TreeEntry, depth: number) => {
    rows.push({ entry, depth });
    if (!entry.is_dir || !state.expanded.has(entry.path)) return;
    for (const child of state.children.get(entry.path) ?? []) walk(child, depth + 1);
  };
  walk(root, 0);
  return rows;
}

function FileTree({ root, activePath }: { root: string; activePath: string }) {
  const showAllFiles = useAppStore((s) => s.showAllFiles);
  const showOpenableDocs = useAppStore((s) => s.showOpenableDocs);
  const [state, setState] = useState<TreeState>(() => ({
    expanded: initialExpandSet(root, parentOf(activePath)),
    children: new Map(),
  }));
  const seen = useRef(new Set<string>(state.expanded));
  const loading = useRef(new Set<string>());
  const alive = useRef(true);
  const scroller = useRef<HTMLDivElement>(null);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // A filter change drops what was listed, so expanded folders list again under it.
  const filter = `${showAllFiles}/${showOpenableDocs}`;
  const lastFilter = useRef(filter);
  useEffect(() => {
    if (lastFilter.current === filter) return;
    lastFilter.current = filter;
    loading.current.clear();
    setState((s) => ({ ...s, children: new Map() }));
  }, [filter]);

  // A folder seen for the first time takes its expanded state from the way down to the active document.
  useEffect(() => {
    const wanted = initialExpandSet(root, parentOf(activePath));
    setState((s) => {
      let changed = false;
      const expanded = new Set(s.expanded);
      for (const rows of s.children.values()) {
        for (const e of rows) {
          if (!e.is_dir || seen.current.has(e.path)) continue;
          seen.current.add(e.path);
          if (wanted.has(e.path)) {
            expanded.add(e.path);
            changed = true;
          }
        }
      }
      return changed ? { ...s, expanded } : s;
    });
  }, [state.children, root, activePath]);

  useEffect(() => {
    for (const path of state.expanded) {
      if (state.children.has(path) || loading.current.has(path)) continue;
      loading.current.add(path);
      const filters = { showAllFiles, showOpenableDocs };
      backendCommands
        .listDir(path)
        .then(
          (entries) => listedEntries(entries, filters),
          (err) => {
            console.error('listDir failed', path, err);
            return [];
          },
        )
        .then((entries) => {
          performance.mark(FILE_TREE_LISTED_MARK);
          loading.current.delete(path);
          if (!alive.current || lastFilter.current !== `${filters.showAllFiles}/${filters.showOpenableDocs}`) return;
          setState((s) => ({ ...s, children: new Map(s.children).set(path, entries) }));
        });
    }
  }, [state, showAllFiles, showOpenableDocs]);

  const rootEntry = useMemo(() => ({ name: displayName(root), path: root, is_dir: true }), [root]);
  const rows = useMemo(() => flattenTree(rootEntry, state), [rootEntry, state]);

  const { first, last } = useShownRows(scroller, rows.length, TREE_ROW_HEIGHT);

  const toggle = (path: string) =>
    setState((s) => {
      const expanded = new Set(s.expanded);
      if (expanded.has(path)) expanded.delete(path);
      else expanded.add(path);
      return { ...s, expanded };
    });

  return (
    <div
      ref={scroller}
      className="kova-filetree"
      role="tree"
      style={{ height: rows.length * TREE_ROW_HEIGHT, position: 'relative' }}
    >
      {rows.slice(first, last).map(({ entry, depth }, i) => {
        const isOpen = state.expanded.has(entry.path);
        return (
          <div
            key={entry.path}
            role="treeitem"
            aria-expanded={entry.is_dir ? isOpen : undefined}
            className={`kova-tree-row${entry.path === activePath ? ' is-active' : ''}`}
            data-path={entry.path}
            title={entry.name}
            style={{ top: (first + i) * TREE_ROW_HEIGHT, height: TREE_ROW_HEIGHT, paddingLeft: depth * 12 + 8 }}
            onClick={() => {
              if (entry.is_dir) toggle(entry.path);
              else
                hostServices()
                  .openFile(entry.path)
                  .catch((err) => console.error('FileTree open failed', err));
            }}
            onContextMenu={(e) =>
              contextMenu.open(e, entry.is_dir ? 'filetree-folder' : 'filetree-file', { path: entry.path })
            }
          >
            {entry.is_dir ? (
              isOpen ? (
                <ChevronDown size={14} className="kova-tree-chevron" />
              ) : (
                <ChevronRight size={14} className="kova-tree-chevron" />
              )
            ) : (
              <span className="kova-tree-chevron" />
            )}
            {entry.is_dir ? <Folder size={14} /> : <FileText size={14} />}
            <span className="kova-tree-name">{entry.name}</span>
          </div>
        );
      })}
    </div>
  );
}

export function FileTreePanel() {
  const activePath = useActivePath();
  const folder = parentOf(activePath);
  const [root, setRoot] = useState<string | null>(null);
  useEffect(() => {
    if (!folder) return;
    let current = true;
    void findTreeRoot(folder, backendCommands.listDir).then((found) => {
      if (current) setRoot(found);
    });
    return () => {
      current = false;
    };
  }, [folder]);
  if (!folder) return <div className="kova-section-empty">Open a file to see its folder.</div>;
  if (!root) return <div className="kova-section-empty">Loading…</div>;
  return <FileTree key={root} root={root} activePath={activePath} />;
}
