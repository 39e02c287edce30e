// The library's search panel: a content search over every charted document
// after a pause in typing, title matches, matching lines grouped by file and
// ranked by how well each file connects to the other hits, and a few related
// documents that did not match. The open state, query, last results and
// history belong to the module and outlive any one panel.

import { backendCommands } from '../../core/channel/backendCommands';
import type { GrepMatch } from '../../core/channel/commandTypes';
import type { MountContext } from '../../core/registries/registries';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { basename } from './docMeta';
import { el, escapeRegExp, hoverBackground, ICONS, plural, svgIcon } from './dom';
import { zephStore, type ZephIndex } from './zephIndex';

export interface RankedFile {
  path: string;
  score: number;
  matches: GrepMatch[];
}

export interface RelatedSearchDoc {
  path: string;
  activation: number;
}

export interface TextSegment {
  text: string;
  hit: boolean;
}

const QUIET_MS = 180;
const HISTORY_LIMIT = 10;
const TITLE_LIMIT = 10;
const LINES_PER_FILE = 5;
const RELATED_LIMIT = 3;
const SEED_CAP = 5;
const TITLE_BONUS = 5;
const ACTIVATION_WEIGHT = 3;

// ----- module state -----

let open = false;
const openListeners = new Set<(open: boolean) => void>();
const queryListeners = new Set<(active: boolean) => void>();
let currentQuery = '';
let lastResults: { query: string; matches: GrepMatch[] } | null = null;
let history: string[] = [];
let sequence = 0;

export const isLibrarySearchOpen = (): boolean => open;

export function setLibrarySearchOpen(next: boolean): void {
  if (next === open) return;
  open = next;
  if (!next) pushSearchHistory(currentQuery);
  for (const listener of [...openListeners]) listener(next);
}

export const toggleLibrarySearch = (): void => setLibrarySearchOpen(!open);

export function onLibrarySearchOpenChange(listener: (open: boolean) => void): () => void {
  openListeners.add(listener);
  return () => openListeners.delete(listener);
}

export function onLibrarySearchQueryChange(listener: (active: boolean) => void): () => void {
  queryListeners.add(listener);
  return () => queryListeners.delete(listener);
}

export function pushSearchHistory(text: string): void {
  const entry = text.trim();
  if (entry === '') return;
  history = [entry, ...history.filter((h) => h !== entry)].slice(0, HISTORY_LIMIT);
}

export const searchHistory = (): readonly string[] => history;

/** Back to the first state; for tests. */
export function resetLibrarySearchForTests(): void {
  open = false;
  openListeners.clear();
  queryListeners.clear();
  currentQuery = '';
  lastResults = null;
  history = [];
  sequence = 0;
}

// ----- matching and ranking -----

export function highlightSegments(text: string, query: string): TextSegment[] {
  const q = query.trim();
  if (q === '') return [{ text, hit: false }];
  const lowerText = text.toLowerCase();
  const lowerQuery = q.toLowerCase();
  const segments: TextSegment[] = [];
  let from = 0;
  for (let at = lowerText.indexOf(lowerQuery); at >= 0; at = lowerText.indexOf(lowerQuery, from)) {
    if (at > from) segments.push({ text: text.slice(from, at), hit: false });
    segments.push({ text: text.slice(at, at + q.length), hit: true });
    from = at + q.length;
  }
  if (from < text.length || segments.length === 0) segments.push({ text: text.slice(from), hit: false });
  return segments;
}

/** Documents whose title or file name begins with the query, then those that contain it. */
export function titleMatches(query: string, index: ZephIndex = zephStore): string[] {
  const q = query.toLowerCase();
  const prefix: string[] = [];
  const substring: string[] = [];
  for (const path of index.paths()) {
    const title = (index.meta(path)?.title ?? '').toLowerCase();
    const name = basename(path).toLowerCase();
    if (title.startsWith(q) || name.startsWith(q)) prefix.push(path);
    else if (title.includes(q) || name.includes(q)) substring.push(path);
  }
  return [...prefix, ...substring];
}

const round2 = (n: number) => Math.round(n * 100) / 100;

export function rankContentMatches(
  matches: GrepMatch[],
  query: string,
  index: ZephIndex = zephStore,
): { ranked: RankedFile[]; related: RelatedSearchDoc[] } {
  const groups = new Map<string, GrepMatch[]>();
  for (const match of matches) {
    const group = groups.get(match.path);
    if (group) group.push(match);
    else groups.set(match.path, [match]);
  }
  const seeds = new Map<string, number>();
  for (const [path, group] of groups) seeds.set(path, Math.min(group.length, SEED_CAP));
  const activation = index.spread(seeds, 0.5);
  let maxActivation = 0;
  for (const path of groups.keys()) maxActivation = Math.max(maxActivation, activation.get(path) ?? 0);
  const q = query.toLowerCase();
  const ranked = [...groups].map(([path, group]) => {
    const title = (index.meta(path)?.title ?? basename(path)).toLowerCase();
    const norm = maxActivation > 0 ? (activation.get(path) ?? 0) / maxActivation : 0;
    const score = group.length + (title.includes(q) ? TITLE_BONUS : 0) + ACTIVATION_WEIGHT * norm;
    return { path, score: round2(score), matches: group };
  });
  ranked.sort((a, b) => b.score - a.score);
  const related = [...activation]
    .filter(([path]) => !groups.has(path))
    .sort((a, b) => b[1] - a[1])
    .slice(0, RELATED_LIMIT)
    .map(([path, value]) => ({ path, activation: round2(value) }));
  return { ranked, related };
}

/**
 * The back-end content search over every indexed document, the query taken
 * as literal text: the command reads a regular expression, and "c++" or "a.b"
 * must find themselves, not fail or match "axb".
 */
export function searchLibraryContent(query: string, index: ZephIndex = zephStore): Promise<GrepMatch[]> {
  return backendCommands.zephGrepContent(index.paths(), escapeRegExp(query), true);
}

// ----- the panel -----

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
    for (const listener of [...queryListeners]) listener(active);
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
      sequence += 1;
      results.replaceChildren();
      lastResults = null;
      return;
    }
    if (zephStore.count() === 0) {
      results.replaceChildren(dim('No documents indexed yet — add a folder in the Zeph panel.'));
      return;
    }
    const mine = ++sequence;
    results.replaceChildren(dim('Searching…'));
    try {
      const matches = await searchLibraryContent(q);
      if (mine !== sequence) return;
      lastResults = { query: q, matches };
      performance.mark(SEARCH_DRAW_MARK);
      render(matches, q);
      performance.measure(SEARCH_DRAW_MEASURE, SEARCH_DRAW_MARK);
    } catch (err) {
      if (mine !== sequence) return;
      console.error('Zeph search failed', err);
      results.replaceChildren(dim('Search failed.'));
    }
  }

  function showHistory(): void {
    historyList.replaceChildren();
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
        history = history.filter((h) => h !== entry);
        showHistory();
      });
      r.append(text, remove);
      r.addEventListener('mousedown', (e) => e.preventDefault());
      r.addEventListener('click', () => {
        input.value = entry;
        currentQuery = entry;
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
    currentQuery = input.value;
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
    sequence += 1;
    cancelTimer();
    input.value = '';
    currentQuery = '';
    lastResults = null;
    results.replaceChildren();
    updateClear();
    tellQuery();
    input.focus();
  });
  results.addEventListener('click', () => pushSearchHistory(input.value));

  if (currentQuery !== '') {
    input.value = currentQuery;
    updateClear();
    if (lastResults && lastResults.query === currentQuery.trim()) render(lastResults.matches, lastResults.query);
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
