// The library's search panel: the input with its history, and the results
// of the last search (title matches, matching lines by ranked file, related
// documents). Loaded with the library tree that hosts it.

import type { GrepMatch } from '../../core/channel/commandTypes';
import type { MountContext } from '../../core/registries/registries';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { basename } from './docMeta';
import { el, hoverBackground, ICONS, plural, svgIcon } from './dom';
import {
  highlightSegments,
  pushSearchHistory,
  rankContentMatches,
  type RankedFile,
  type RelatedSearchDoc,
  removeFromSearchHistory,
  searchHistory,
  searchLibraryContent,
  searchSession,
  tellSearchQueryActive,
  titleMatches,
} from './librarySearch';
import { openAtLine } from './revealLine';
import { zephStore } from './zephIndex';
import './librarySearch.css';

const QUIET_MS = 180;
// The back end's content search stops at this many matching lines.
const GREP_MATCH_LIMIT = 1000;
const TITLE_LIMIT = 10;
const LINES_PER_FILE = 5;
const FIRST_FILES = 40;
const FILES_PER_SLICE = 100;

/** User-timing names the benchmark reads: the ranking of a search's results. */
export const SEARCH_RANK_MARK = 'kova:zeph-search-rank-start';
export const SEARCH_RANK_MEASURE = 'kova:zeph-search-rank';
/** The whole drawing of a search's results, ranking included. */
export const SEARCH_DRAW_MARK = 'kova:zeph-search-draw-start';
export const SEARCH_DRAW_MEASURE = 'kova:zeph-search-draw';

// One click listener on the results opens the row's document: rows carry its path.
const OPEN_ATTRIBUTE = 'data-zeph-open';
// A matched line's row also names its line, where the document opens.
const LINE_ATTRIBUTE = 'data-zeph-line';

function classed<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function highlighted(text: string, query: string): DocumentFragment {
  const fragment = document.createDocumentFragment();
  for (const segment of highlightSegments(text, query)) {
    if (!segment.hit) fragment.append(segment.text);
    else {
      const mark = document.createElement('mark');
      mark.textContent = segment.text;
      fragment.append(mark);
    }
  }
  return fragment;
}

/** A result row that opens `path`; `title` is its tooltip. */
function resultRow(className: string, path: string, title: string): HTMLDivElement {
  const row = classed('div', `kova-zeph-results-row ${className}`);
  row.setAttribute(OPEN_ATTRIBUTE, path);
  row.title = title;
  return row;
}

const dim = (text: string) => classed('div', 'kova-zeph-results-dim', text);

export function mountLibrarySearch(container: HTMLElement, context: PluginContext, host: MountContext): () => void {
  // Read once: every read of the host's theme asks for the document's computed style.
  let theme = host.theme;
  const root = el('div', {
    display: 'flex',
    'flex-direction': 'column',
    gap: '6px',
    'font-size': `${theme.uiFontSize}px`,
    color: theme.textColor,
  });
  root.dataset.zephSearch = '';
  const header = el('div', {
    position: 'sticky',
    top: '0',
    'z-index': '1',
    background: 'var(--sidebar-bg)',
    padding: '8px',
  });
  const box = el('div', {
    display: 'flex',
    'align-items': 'center',
    gap: '6px',
    border: `1px solid ${theme.borderColor}`,
    'border-radius': '6px',
    padding: '3px 6px',
  });
  const magnifier = el('span', { display: 'inline-flex', opacity: '0.6' });
  magnifier.append(svgIcon(ICONS.search, 14));
  const input = el('input', {
    flex: '1',
    'min-width': '0',
    border: 'none',
    outline: 'none',
    background: 'transparent',
    color: 'inherit',
    font: 'inherit',
  });
  input.type = 'text';
  input.placeholder = 'Search indexed documents…';
  input.spellcheck = false;
  const clear = el('span', { display: 'none', cursor: 'pointer', opacity: '0.6' });
  clear.setAttribute('role', 'button');
  clear.setAttribute('aria-label', 'Clear search');
  clear.title = 'Clear search';
  clear.append(svgIcon(ICONS.x, 14));
  box.append(magnifier, input, clear);
  header.append(box);
  const historyList = el('div', { display: 'none', 'flex-direction': 'column', padding: '0 8px' });
  const results = classed('div', 'kova-zeph-results');
  root.append(header, historyList, results);
  container.append(root);

  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const tellQuery = () => {
    const active = input.value.trim() !== '';
    tellSearchQueryActive(active);
  };
  const updateClear = () => (clear.style.display = input.value === '' ? 'none' : 'inline-flex');

  const openDoc = (path: string, line: number | null) => {
    const open = () => context.workspace.openFile(path);
    (line === null ? open() : openAtLine(open, path, line)).catch((err: unknown) =>
      console.error('Zeph open failed', err),
    );
  };
  const titleOf = (path: string) => zephStore.meta(path)?.title || basename(path);

  // The newest drawing; a slice of an older one that is still queued draws nothing.
  let drawing = 0;
  const showResults = (...nodes: Node[]) => {
    drawing += 1;
    results.replaceChildren(...nodes);
  };

  function fileGroup(file: RankedFile, q: string): HTMLElement {
    // A file's rows are laid out only once they come near the view.
    const group = classed('div', 'kova-zeph-results-file');
    const head = resultRow('kova-zeph-results-title', file.path, file.path);
    head.textContent = basename(file.path);
    group.append(head);
    for (const match of file.matches.slice(0, LINES_PER_FILE)) {
      const line = resultRow('kova-zeph-results-line', file.path, match.text);
      line.setAttribute(LINE_ATTRIBUTE, String(match.line));
      line.append(classed('span', 'kova-zeph-results-number', `${match.line}: `), highlighted(match.text, q));
      group.append(line);
    }
    if (file.matches.length > LINES_PER_FILE) group.append(dim(`…and ${file.matches.length - LINES_PER_FILE} more`));
    return group;
  }

  function relatedList(related: RelatedSearchDoc[]): DocumentFragment {
    const list = document.createDocumentFragment();
    if (related.length === 0) return list;
    list.append(dim('Related (no direct match)'));
    for (const doc of related) {
      const r = resultRow('kova-zeph-results-related', doc.path, doc.path);
      r.textContent = titleOf(doc.path);
      list.append(r);
    }
    return list;
  }

  function render(matches: GrepMatch[], q: string, titles: string[] = titleMatches(q)): void {
    if (matches.length === 0 && titles.length === 0) {
      showResults(dim('No matches.'));
      return;
    }
    // Built apart and put in at once: one style and layout pass for the first screen.
    const list = document.createDocumentFragment();
    if (titles.length > 0) {
      list.append(dim('Documents'));
      for (const path of titles.slice(0, TITLE_LIMIT)) {
        const r = resultRow('kova-zeph-results-title', path, path);
        r.append(highlighted(titleOf(path), q));
        list.append(r);
      }
      if (titles.length > TITLE_LIMIT) list.append(dim(`…and ${titles.length - TITLE_LIMIT} more`));
    }
    if (matches.length === 0) {
      showResults(list);
      return;
    }
    performance.mark(SEARCH_RANK_MARK);
    const { ranked, related } = rankContentMatches(matches, q);
    performance.measure(SEARCH_RANK_MEASURE, SEARCH_RANK_MARK);
    const summary = dim(
      matches.length >= GREP_MATCH_LIMIT
        ? `The first ${GREP_MATCH_LIMIT} matches, in ${plural(ranked.length, 'file')}: the search stops there`
        : `${matches.length} ${matches.length === 1 ? 'match' : 'matches'} in ${plural(ranked.length, 'file')}`,
    );
    if (titles.length > 0) summary.classList.add('kova-zeph-results-summary');
    list.append(summary);
    // The first files now; the rest in slices after the first frame, so a broad search
    // shows its top results without waiting for hundreds of files to be built and laid out.
    let drawn = Math.min(FIRST_FILES, ranked.length);
    for (const file of ranked.slice(0, drawn)) list.append(fileGroup(file, q));
    if (drawn === ranked.length) list.append(relatedList(related));
    showResults(list);
    if (drawn === ranked.length) return;
    const mine = drawing;
    const drawSlice = () => {
      if (mine !== drawing) return;
      const slice = document.createDocumentFragment();
      const end = Math.min(drawn + FILES_PER_SLICE, ranked.length);
      for (const file of ranked.slice(drawn, end)) slice.append(fileGroup(file, q));
      drawn = end;
      if (drawn === ranked.length) slice.append(relatedList(related));
      else setTimeout(drawSlice, 0);
      results.append(slice);
    };
    requestAnimationFrame(() => setTimeout(drawSlice, 0));
  }

  async function search(): Promise<void> {
    const q = input.value.trim();
    if (q === '') {
      searchSession.sequence += 1;
      showResults();
      searchSession.last = null;
      return;
    }
    if (zephStore.count() === 0) {
      showResults(dim('No documents indexed yet — add a folder in the Zeph panel.'));
      return;
    }
    const mine = ++searchSession.sequence;
    showResults(dim('Searching…'));
    try {
      const reply = searchLibraryContent(q);
      // The title matches are found while the back end searches the files.
      const titles = titleMatches(q);
      const matches = await reply;
      if (mine !== searchSession.sequence) return;
      searchSession.last = { query: q, matches };
      performance.mark(SEARCH_DRAW_MARK);
      render(matches, q, titles);
      performance.measure(SEARCH_DRAW_MEASURE, SEARCH_DRAW_MARK);
    } catch (err) {
      if (mine !== searchSession.sequence) return;
      console.error('Zeph search failed', err);
      showResults(dim('Search failed.'));
    }
  }

  function showHistory(): void {
    historyList.replaceChildren();
    const history = searchHistory();
    if (history.length === 0) {
      historyList.style.display = 'none';
      return;
    }
    for (const entry of history) {
      const r = el('div', {
        display: 'flex',
        'align-items': 'center',
        gap: '6px',
        padding: '2px 4px',
        cursor: 'pointer',
        'border-radius': '3px',
      });
      hoverBackground(r, theme.hoverBg);
      const text = el(
        'span',
        { flex: '1', 'min-width': '0', overflow: 'hidden', 'text-overflow': 'ellipsis', 'white-space': 'nowrap' },
        entry,
      );
      const remove = el('span', { opacity: '0.6' }, '✕');
      remove.title = 'Remove from history';
      remove.addEventListener('click', (e) => {
        e.stopPropagation();
        removeFromSearchHistory(entry);
        showHistory();
      });
      r.append(text, remove);
      r.addEventListener('mousedown', (e) => e.preventDefault());
      r.addEventListener('click', () => {
        input.value = entry;
        searchSession.query = entry;
        updateClear();
        tellQuery();
        historyList.style.display = 'none';
        cancelTimer();
        void search();
      });
      historyList.append(r);
    }
    historyList.style.display = 'flex';
  }
  const hideHistory = () => (historyList.style.display = 'none');

  input.addEventListener('input', () => {
    searchSession.query = input.value;
    updateClear();
    tellQuery();
    hideHistory();
    cancelTimer();
    timer = setTimeout(() => {
      timer = null;
      void search();
    }, QUIET_MS);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    cancelTimer();
    pushSearchHistory(input.value);
    hideHistory();
    void search();
  });
  input.addEventListener('focus', () => {
    if (input.value === '') showHistory();
  });
  input.addEventListener('click', showHistory);
  input.addEventListener('blur', hideHistory);
  clear.addEventListener('click', () => {
    searchSession.sequence += 1;
    cancelTimer();
    input.value = '';
    searchSession.query = '';
    searchSession.last = null;
    showResults();
    updateClear();
    tellQuery();
    input.focus();
  });
  results.addEventListener('click', (e) => {
    pushSearchHistory(input.value);
    const row = (e.target as Element | null)?.closest?.(`[${OPEN_ATTRIBUTE}]`);
    const path = row?.getAttribute(OPEN_ATTRIBUTE);
    const line = Number(row?.getAttribute(LINE_ATTRIBUTE));
    if (path) openDoc(path, Number.isInteger(line) && line > 0 ? line : null);
  });

  if (searchSession.query !== '') {
    input.value = searchSession.query;
    updateClear();
    if (searchSession.last && searchSession.last.query === searchSession.query.trim())
      render(searchSession.last.matches, searchSession.last.query);
    else void search();
  }
  const themeSub = host.onThemeChange((tokens) => {
    theme = tokens;
    root.style.color = tokens.textColor;
  });

  return () => {
    cancelTimer();
    drawing += 1;
    themeSub.dispose();
    root.remove();
  };
}
