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
  removeFromSearchHistory,
  searchHistory,
  searchLibraryContent,
  searchSession,
  tellSearchQueryActive,
  titleMatches,
} from './librarySearch';
import { zephStore } from './zephIndex';

const QUIET_MS = 180;
const TITLE_LIMIT = 10;
const LINES_PER_FILE = 5;

/** User-timing names the benchmark reads: the ranking of a search's results. */
export const SEARCH_RANK_MARK = 'kova:zeph-search-rank-start';
export const SEARCH_RANK_MEASURE = 'kova:zeph-search-rank';
/** The whole drawing of a search's results, ranking included. */
export const SEARCH_DRAW_MARK = 'kova:zeph-search-draw-start';
export const SEARCH_DRAW_MEASURE = 'kova:zeph-search-draw';

const HIGHLIGHT_BG = 'color-mix(in srgb, var(--link-color, #4a9eff) 32%, transparent)';

function highlighted(text: string, query: string): DocumentFragment {
  const fragment = document.createDocumentFragment();
  for (const segment of highlightSegments(text, query)) {
    if (!segment.hit) fragment.append(segment.text);
    else
      fragment.append(el('mark', { background: HIGHLIGHT_BG, color: 'inherit', 'border-radius': '2px' }, segment.text));
  }
  return fragment;
}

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
  const results = el('div', { display: 'flex', 'flex-direction': 'column', gap: '1px', padding: '0 8px 8px' });
  root.append(header, historyList, results);
  container.append(root);

  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const dim = (text: string) => el('div', { opacity: '0.6', padding: '2px 4px' }, text);
  const tellQuery = () => {
    const active = input.value.trim() !== '';
    tellSearchQueryActive(active);
  };
  const updateClear = () => (clear.style.display = input.value === '' ? 'none' : 'inline-flex');

  const openDoc = (path: string) => {
    context.workspace.openFile(path).catch((err: unknown) => console.error('Zeph open failed', err));
  };
  const row = (style: Record<string, string>, path: string) => {
    const element = el('div', {
      padding: '2px 4px',
      'border-radius': '3px',
      cursor: 'pointer',
      'white-space': 'nowrap',
      overflow: 'hidden',
      'text-overflow': 'ellipsis',
      ...style,
    });
    hoverBackground(element, theme.hoverBg);
    element.addEventListener('click', () => openDoc(path));
    return element;
  };
  const titleOf = (path: string) => zephStore.meta(path)?.title || basename(path);

  function render(matches: GrepMatch[], q: string): void {
    results.replaceChildren();
    const titles = titleMatches(q);
    if (matches.length === 0 && titles.length === 0) {
      results.append(dim('No matches.'));
      return;
    }
    if (titles.length > 0) {
      results.append(dim('Documents'));
      for (const path of titles.slice(0, TITLE_LIMIT)) {
        const r = row({ 'font-weight': '600' }, path);
        r.title = path;
        r.append(highlighted(titleOf(path), q));
        results.append(r);
      }
      if (titles.length > TITLE_LIMIT) results.append(dim(`…and ${titles.length - TITLE_LIMIT} more`));
    }
    if (matches.length === 0) return;
    performance.mark(SEARCH_RANK_MARK);
    const { ranked, related } = rankContentMatches(matches, q);
    performance.measure(SEARCH_RANK_MEASURE, SEARCH_RANK_MARK);
    const summary = dim(
      `${matches.length} ${matches.length === 1 ? 'match' : 'matches'} in ${plural(ranked.length, 'file')}`,
    );
    if (titles.length > 0) summary.style.marginTop = '8px';
    results.append(summary);
    for (const file of ranked) {
      const head = row({ 'font-weight': '600' }, file.path);
      head.title = file.path;
      head.textContent = basename(file.path);
      results.append(head);
      for (const match of file.matches.slice(0, LINES_PER_FILE)) {
        const line = row({ 'padding-left': '12px' }, file.path);
        line.title = match.text;
        line.append(el('span', { opacity: '0.5' }, `${match.line}: `), highlighted(match.text, q));
        results.append(line);
      }
      if (file.matches.length > LINES_PER_FILE)
        results.append(dim(`…and ${file.matches.length - LINES_PER_FILE} more`));
    }
    if (related.length > 0) {
      results.append(dim('Related (no direct match)'));
      for (const doc of related) {
        const r = row({ opacity: '0.6' }, doc.path);
        r.title = doc.path;
        r.textContent = titleOf(doc.path);
        results.append(r);
      }
    }
  }

  async function search(): Promise<void> {
    const q = input.value.trim();
    if (q === '') {
      searchSession.sequence += 1;
      results.replaceChildren();
      searchSession.last = null;
      return;
    }
    if (zephStore.count() === 0) {
      results.replaceChildren(dim('No documents indexed yet — add a folder in the Zeph panel.'));
      return;
    }
    const mine = ++searchSession.sequence;
    results.replaceChildren(dim('Searching…'));
    try {
      const matches = await searchLibraryContent(q);
      if (mine !== searchSession.sequence) return;
      searchSession.last = { query: q, matches };
      performance.mark(SEARCH_DRAW_MARK);
      render(matches, q);
      performance.measure(SEARCH_DRAW_MEASURE, SEARCH_DRAW_MARK);
    } catch (err) {
      if (mine !== searchSession.sequence) return;
      console.error('Zeph search failed', err);
      results.replaceChildren(dim('Search failed.'));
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
    results.replaceChildren();
    updateClear();
    tellQuery();
    input.focus();
  });
  results.addEventListener('click', () => pushSearchHistory(input.value));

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
    themeSub.dispose();
    root.remove();
  };
}
