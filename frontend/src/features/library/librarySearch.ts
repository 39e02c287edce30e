// The library search: a content search over every charted document, title
// matches, matching lines grouped by file and ranked by how well each file
// connects to the other hits, and a few related documents that did not
// match. The open state, query, last results and history belong to this
// module and outlive any one panel (the panel itself is librarySearchPanel).

import { backendCommands } from '../../core/channel/backendCommands';
import type { GrepMatch } from '../../core/channel/commandTypes';
import { basename } from './docMeta';
import { escapeRegExp } from '../../core/search/variantSearch';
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

const HISTORY_LIMIT = 10;
const RELATED_LIMIT = 3;
const SEED_CAP = 5;
const TITLE_BONUS = 5;
const ACTIVATION_WEIGHT = 3;

// ----- module state -----

let open = false;
const openListeners = new Set<(open: boolean) => void>();
const queryListeners = new Set<(active: boolean) => void>();
let history: string[] = [];

/** The panel's query, its last completed search and the number of the newest search, kept for the run. */
export const searchSession: { query: string; last: { query: string; matches: GrepMatch[] } | null; sequence: number } =
  { query: '', last: null, sequence: 0 };

export const isLibrarySearchOpen = (): boolean => open;

export function setLibrarySearchOpen(next: boolean): void {
  if (next === open) return;
  open = next;
  if (!next) pushSearchHistory(searchSession.query);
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

export function removeFromSearchHistory(entry: string): void {
  history = history.filter((h) => h !== entry);
}

export function tellSearchQueryActive(active: boolean): void {
  for (const listener of [...queryListeners]) listener(active);
}

/** Back to the first state; for tests. */
export function resetLibrarySearchForTests(): void {
  open = false;
  openListeners.clear();
  queryListeners.clear();
  searchSession.query = '';
  searchSession.last = null;
  searchSession.sequence = 0;
  history = [];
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

interface SearchableName {
  path: string;
  title: string;
  name: string;
}

// The lower-case titles and file names, kept until the index changes: every search reads them all.
const searchableNames = new WeakMap<ZephIndex, { version: number; names: SearchableName[] }>();

function namesOf(index: ZephIndex): SearchableName[] {
  const kept = searchableNames.get(index);
  if (kept && kept.version === index.version()) return kept.names;
  const names = index.paths().map((path) => ({
    path,
    title: (index.meta(path)?.title ?? '').toLowerCase(),
    name: path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).toLowerCase(),
  }));
  searchableNames.set(index, { version: index.version(), names });
  return names;
}

/** Documents whose title or file name begins with the query, then those that contain it. */
export function titleMatches(query: string, index: ZephIndex = zephStore): string[] {
  const q = query.toLowerCase();
  const prefix: string[] = [];
  const substring: string[] = [];
  for (const { path, title, name } of namesOf(index)) {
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
