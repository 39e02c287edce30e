// The library tree, the main section of the library's side bar: every
// document under its folders, grouped by the charted roots, with counts, the
// active document highlighted and a status line. Rebuilt from the index on
// every change; large trees are painted as a window of the visible rows.

import type { PluginContext } from '../../core/plugins/pluginHost';
import type { MountContext } from '../../core/registries/registries';
import { cloudDocMap } from '../../core/seams';
import { isMobile } from '../../core/store/appStore';
import { canonicalizeParent, pathKey } from '../../core/paths/paths';
import { basename } from './docMeta';
import { el, parentFolder } from './dom';
import {
  libraryFolders,
  libraryProgressText,
  refreshLibraryFolders,
  refreshProtectedDocs,
  scheduleLibraryFoldersRefresh,
  scheduleProtectedDocsRefresh,
  subscribeLibraryFolders,
  subscribeLibraryProgress,
  subscribeProtectedDocs,
} from './libraryStatus';
import {
  isLibrarySearchOpen,
  onLibrarySearchOpenChange,
  onLibrarySearchQueryChange,
  setLibrarySearchOpen,
} from './librarySearch';
import { mountLibrarySearch } from './librarySearchPanel';
import { blankTerritory, RowState } from './treeRows';
import {
  buildTreeStructure,
  flattenTree,
  folderAndAncestors,
  sortedTreeRoots,
  starCountText,
  type TreeRow,
  type TreeStructure,
  WINDOW_THRESHOLD,
  windowRange,
} from './treeStructure';
import { zephStore, type ZephIndex } from './zephIndex';
import { zephPersist, type ZephPersist } from './zephPersist';

const FIRST_BATCH = 300;
const LATER_BATCH = 400;
const FLASH_MS = 1200;
const DEFAULT_VIEWPORT = 800;

/** User-timing names the benchmark reads: one render of the tree, structure and painted rows. */
export const TREE_RENDER_MARK = 'kova:zeph-tree-render-start';
export const TREE_RENDER_MEASURE = 'kova:zeph-tree-render';

export interface TreeDeps {
  index: ZephIndex;
  persist: ZephPersist;
  mobile: boolean;
}

/** The first index path that is the same file as the active path under another spelling. */
async function matchLibraryPath(active: string, index: ZephIndex): Promise<string | null> {
  if (index.meta(active)) return active;
  const name = basename(active);
  const candidates = index.paths().filter((p) => basename(p) === name);
  if (candidates.length === 0) return null;
  const key = pathKey(await canonicalizeParent(active));
  for (const candidate of candidates) {
    if (pathKey(await canonicalizeParent(candidate)) === key) return candidate;
  }
  return null;
}

export function mountLibraryTree(
  container: HTMLElement,
  context: PluginContext,
  host: MountContext,
  deps: TreeDeps = { index: zephStore, persist: zephPersist, mobile: isMobile },
): () => void {
  const { index, persist, mobile } = deps;
  let theme = host.theme;
  const outer = el('div', {
    padding: '8px',
    'font-size': `${theme.uiFontSize - 2}px`,
    'font-weight': '300',
    color: 'var(--tree-text)',
    display: 'flex',
    'flex-direction': 'column',
    gap: '8px',
    'min-height': '100%',
    'box-sizing': 'border-box',
    'user-select': 'none',
  });
  outer.dataset.zephTree = '';
  const slot = el('div', { display: 'none', 'font-weight': 'normal', margin: '-8px -8px 0' });
  const status = el('div', { opacity: '0.75' });
  const list = el('div', { display: 'flex', 'flex-direction': 'column' });
  list.style.setProperty('--zeph-guide', 'transparent');
  if (!mobile) {
    list.addEventListener('mouseenter', () =>
      list.style.setProperty('--zeph-guide', `color-mix(in srgb, ${theme.textColor} 20%, transparent)`),
    );
    list.addEventListener('mouseleave', () => list.style.setProperty('--zeph-guide', 'transparent'));
  }
  outer.append(slot, status, list);
  container.append(outer);

  let scanGeneration = 0;
  let structure: TreeStructure | null = null;
  let expanded: Set<string> | null = null;
  let highlighted: string | null = null;
  let scrollTarget: string | null = null;
  let lastActive: string | null = null;
  let matchRequest = 0;
  let rowHeight = 0;
  let generation = 0;
  let windowState: { rows: TreeRow[]; start: number; end: number; repaint(): void } | null = null;
  let scroller: HTMLElement | null | undefined;
  let queuedFrame: number | null = null;
  let disposed = false;

  const saveExpanded = () => {
    void context.settings.set('expandedFolders', [...(expanded ?? [])]).catch(() => {});
  };
  const currentStructure = (): TreeStructure => {
    const key = `${index.version()}:${scanGeneration}`;
    if (!structure || structure.key !== key) structure = buildTreeStructure(key, index, libraryFolders());
    return structure;
  };
  const firstRoot = () => sortedTreeRoots(currentStructure())[0] ?? '';
  const ensureExpanded = (): Set<string> => (expanded ??= new Set(firstRoot() === '' ? [] : [firstRoot()]));

  const rows = new RowState({
    context,
    index,
    persist,
    theme: () => theme,
    structure: currentStructure,
    highlighted: () => highlighted,
    toggleFolder(folder) {
      const set = ensureExpanded();
      if (set.has(folder)) set.delete(folder);
      else set.add(folder);
      saveExpanded();
      render();
    },
    expandFolder(folder) {
      ensureExpanded().add(folder);
      saveExpanded();
    },
    render: () => render(),
  });

  const findScroller = (): HTMLElement | null => {
    if (scroller !== undefined) return scroller;
    scroller = null;
    for (let node = outer.parentElement; node; node = node.parentElement) {
      const overflow = getComputedStyle(node).overflowY;
      if (overflow === 'auto' || overflow === 'scroll') {
        scroller = node;
        node.addEventListener('scroll', onScroll, { passive: true });
        break;
      }
    }
    return scroller;
  };
  function onScroll(): void {
    if (!windowState || queuedFrame !== null) return;
    const mine = generation;
    queuedFrame = requestAnimationFrame(() => {
      queuedFrame = null;
      if (mine === generation) windowState?.repaint();
    });
  }
  const listOffset = (s: HTMLElement | null) =>
    s ? list.getBoundingClientRect().top - s.getBoundingClientRect().top + s.scrollTop : 0;
  const displayed = () => outer.isConnected && outer.getClientRects().length > 0;

  function paintRow(row: TreeRow, into: HTMLElement | DocumentFragment): HTMLElement[] {
    const built = rows.buildRow(row);
    into.append(...built);
    return built;
  }

  function paintWindowed(flat: TreeRow[]): boolean {
    if (rowHeight === 0) {
      list.replaceChildren();
      const [first] = paintRow(flat[0], list);
      rowHeight = first.getBoundingClientRect().height;
      list.replaceChildren();
      if (rowHeight === 0) return false;
    }
    const s = findScroller();
    const repaint = () => {
      if (!windowState) return;
      const viewport = s ? s.clientHeight : DEFAULT_VIEWPORT;
      const range = windowRange(flat.length, rowHeight, viewport, s ? s.scrollTop : 0, listOffset(s));
      windowState.start = range.start;
      windowState.end = range.end;
      rows.folderRows.clear();
      const fragment = document.createDocumentFragment();
      fragment.append(el('div', { height: `${range.start * rowHeight}px`, 'flex-shrink': '0' }));
      for (let i = range.start; i < range.end; i++) paintRow(flat[i], fragment);
      fragment.append(el('div', { height: `${(flat.length - range.end) * rowHeight}px`, 'flex-shrink': '0' }));
      list.replaceChildren(fragment);
    };
    windowState = { rows: flat, start: 0, end: 0, repaint };
    if (scrollTarget !== null) {
      const target = scrollTarget;
      scrollTarget = null;
      const at = flat.findIndex((r) => r.kind === 'doc' && r.path === target);
      if (at >= 0 && displayed() && s) {
        const position = listOffset(s) + at * rowHeight;
        const viewport = s.clientHeight;
        if (position < s.scrollTop || position + rowHeight > s.scrollTop + viewport)
          s.scrollTop = Math.max(0, position - viewport / 2);
      }
    }
    repaint();
    return true;
  }

  function paintChunked(flat: TreeRow[], reveal: string | null, mine: number): void {
    list.replaceChildren();
    rows.folderRows.clear();
    let revealDone = reveal === null;
    const afterBatch = () => {
      if (!revealDone) {
        const row = rows.folderRows.get(reveal!);
        if (row) {
          revealDone = true;
          requestAnimationFrame(() => {
            row.scrollIntoView?.({ block: 'center' });
            row.style.transition = 'box-shadow 0.3s';
            row.style.boxShadow = `inset 0 0 0 1px ${theme.linkColor}`;
            setTimeout(() => (row.style.boxShadow = ''), FLASH_MS);
          });
        }
      }
      if (scrollTarget !== null) {
        const row = list.querySelector<HTMLElement>(`[data-zeph-doc="${CSS.escape(scrollTarget)}"]`);
        if (row) {
          scrollTarget = null;
          if (displayed()) requestAnimationFrame(() => row.scrollIntoView?.({ block: 'nearest' }));
        }
      }
    };
    let next = 0;
    const batch = (size: number) => {
      const fragment = document.createDocumentFragment();
      const end = Math.min(flat.length, next + size);
      for (; next < end; next++) paintRow(flat[next], fragment);
      list.append(fragment);
      afterBatch();
    };
    batch(FIRST_BATCH);
    const more = () => {
      if (mine !== generation || disposed || next >= flat.length) return;
      batch(LATER_BATCH);
      requestAnimationFrame(more);
    };
    if (next < flat.length) requestAnimationFrame(more);
  }

  function render(): void {
    if (disposed) return;
    performance.mark(TREE_RENDER_MARK);
    paint();
    performance.measure(TREE_RENDER_MEASURE, TREE_RENDER_MARK);
  }

  function paint(): void {
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement && list.contains(focused)) return;
    generation += 1;
    const mine = generation;
    windowState = null;
    const paths = index.paths();
    const progress = libraryProgressText();
    status.style.opacity = progress ? '1' : '0.75';
    status.textContent = progress ?? starCountText(paths, persist.isPersistent());
    if (paths.length === 0) {
      const card = el('div', {
        margin: '4px 0',
        padding: '10px',
        border: `1px solid ${theme.borderColor}`,
        'border-radius': '6px',
      });
      card.append(
        el('div', { 'font-weight': '600', 'margin-bottom': '4px' }, 'Your document lens'),
        el(
          'div',
          { 'font-size': '0.9em', opacity: '0.8', 'line-height': '1.5' },
          'Zeph charts Markdown wherever it already lives on disk — no vault to move into. Use the Chart Folder button at the top of this panel to bring a folder into your galaxy, then search the corpus, connect notes with [[wikilinks]], browse by tag, and surface orphans & suggested links.',
        ),
      );
      list.replaceChildren(card);
      return;
    }
    const built = currentStructure();
    const first = sortedTreeRoots(built)[0] ?? '';
    if (index.takeCollapseAll()) {
      expanded = new Set();
      saveExpanded();
    }
    const renderSet = new Set(expanded ?? (first === '' ? [] : [first]));
    const reveal = index.takeRevealFolder();
    if (reveal !== null) {
      const set = (expanded ??= new Set(renderSet));
      for (const folder of folderAndAncestors(reveal)) {
        set.add(folder);
        renderSet.add(folder);
      }
      saveExpanded();
    }
    if (scrollTarget !== null) {
      const set = (expanded ??= new Set(renderSet));
      for (const folder of folderAndAncestors(parentFolder(scrollTarget))) {
        set.add(folder);
        renderSet.add(folder);
      }
    }
    rows.expanded = renderSet;
    const flat = flattenTree(built, renderSet);
    const windowed =
      flat.length > WINDOW_THRESHOLD &&
      rows.detailsOpen.size === 0 &&
      index.renaming() === null &&
      index.creatingFolderIn() === null &&
      reveal === null;
    if (windowed && paintWindowed(flat)) return;
    paintChunked(flat, reveal, mine);
  }

  function matchActive(path: string | null): void {
    lastActive = path;
    const request = ++matchRequest;
    const settle = (match: string | null) => {
      if (request !== matchRequest || disposed) return;
      if (match === highlighted) return;
      highlighted = match;
      scrollTarget = match;
      render();
    };
    if (path === null) settle(null);
    else void matchLibraryPath(path, index).then(settle, () => settle(null));
  }

  // The search slot.
  let searchUnmount: (() => void) | null = null;
  const onDocPointer = (e: PointerEvent) => {
    const target = e.target as Element | null;
    if (target && (outer.contains(target) || target.closest?.('[data-view-action="kova.zeph.toggleSearch"]'))) return;
    setLibrarySearchOpen(false);
  };
  const onDocKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || e.isComposing) return;
    e.stopPropagation();
    setLibrarySearchOpen(false);
  };
  const openSearch = () => {
    if (searchUnmount) return;
    searchUnmount = mountLibrarySearch(slot, context, host);
    slot.style.display = 'block';
    status.style.display = 'none';
    list.style.display = 'none';
    slot.querySelector('input')?.focus();
    document.addEventListener('pointerdown', onDocPointer, true);
    document.addEventListener('keydown', onDocKey, true);
  };
  const closeSearch = () => {
    document.removeEventListener('pointerdown', onDocPointer, true);
    document.removeEventListener('keydown', onDocKey, true);
    searchUnmount?.();
    searchUnmount = null;
    slot.replaceChildren();
    slot.style.display = 'none';
    status.style.display = '';
    list.style.display = 'flex';
    if (highlighted !== null) {
      scrollTarget = highlighted;
      render();
    }
  };
  const unsubscribers: (() => void)[] = [];
  if (!mobile) {
    unsubscribers.push(onLibrarySearchOpenChange((isOpen) => (isOpen ? openSearch() : closeSearch())));
    if (isLibrarySearchOpen()) openSearch();
  } else {
    searchUnmount = mountLibrarySearch(slot, context, host);
    slot.style.display = 'block';
    unsubscribers.push(
      onLibrarySearchQueryChange((active) => {
        status.style.display = active ? 'none' : '';
        list.style.display = active ? 'none' : 'flex';
        if (!active && highlighted !== null) {
          scrollTarget = highlighted;
          render();
        }
      }),
    );
  }

  // Empty-area menu.
  outer.addEventListener('contextmenu', (e) => {
    const target = e.target as Element | null;
    if (target?.closest('input, textarea')) return;
    const territory = blankTerritory(outer, e.clientY, firstRoot());
    context.menus.open(e, 'zeph-blank', { path: territory });
    if (territory !== '') {
      rows.highlight(territory, true);
      setTimeout(() => rows.highlight(territory, false), FLASH_MS);
    }
  });

  unsubscribers.push(
    index.subscribe(render),
    cloudDocMap.subscribe(render),
    index.subscribe(() => scheduleLibraryFoldersRefresh()),
    subscribeLibraryFolders(() => {
      scanGeneration += 1;
      render();
    }),
  );
  void refreshLibraryFolders();
  unsubscribers.push(
    index.subscribe(() => scheduleProtectedDocsRefresh()),
    subscribeProtectedDocs(render),
    subscribeLibraryProgress(render),
  );
  void refreshProtectedDocs();
  const activeSub = context.workspace.onDidChangeActiveDocument(matchActive);
  matchActive(context.workspace.activeDocument());
  unsubscribers.push(
    index.subscribe(() => {
      if (lastActive !== null && highlighted === null) matchActive(lastActive);
    }),
  );
  const themeSub = host.onThemeChange((tokens) => {
    theme = tokens;
    outer.style.color = 'var(--tree-text)';
    outer.style.fontSize = `${tokens.uiFontSize - 2}px`;
    rowHeight = 0;
    render();
  });

  render();
  void persist.hydrate().then(render, render);
  void context.settings.get<string[] | null>('expandedFolders', null).then(
    (saved) => {
      if (saved !== null && Array.isArray(saved) && expanded === null) {
        expanded = new Set(saved);
        render();
      }
    },
    () => {},
  );

  return () => {
    disposed = true;
    for (const unsubscribe of unsubscribers) unsubscribe();
    activeSub.dispose();
    themeSub.dispose();
    if (scroller) scroller.removeEventListener('scroll', onScroll);
    if (queuedFrame !== null) cancelAnimationFrame(queuedFrame);
    windowState = null;
    document.removeEventListener('pointerdown', onDocPointer, true);
    document.removeEventListener('keydown', onDocKey, true);
    searchUnmount?.();
    searchUnmount = null;
    outer.remove();
  };
}
