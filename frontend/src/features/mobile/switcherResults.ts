// What the full-screen quick switcher lists for a query: commands after ">",
// else open tabs and recent files, with a "Create note" row when no label
// matches the query exactly.

import type { Command } from '../../core/registries/registries';
import type { Tab } from '../../core/store/appStore';

export const COMMAND_LIMIT = 14;
export const NOTE_LIMIT = 12;

export type Score = (query: string, text: string) => number;

export interface NoteEntry {
  key: string;
  label: string;
  open: boolean;
  tabId?: string;
  path?: string;
}

/** The best matches last, so the best stands next to the input at the bottom. */
function bestLast<T>(items: readonly T[], label: (item: T) => string, query: string, score: Score, limit: number): T[] {
  return items
    .map((item, index) => ({ item, index, score: score(query, label(item)) }))
    .filter((s) => s.score > 0)
    .sort((a, b) => a.score - b.score || b.index - a.index)
    .slice(-limit)
    .map((s) => s.item);
}

export function commandResults(query: string, commands: readonly Command[], score: Score): Command[] {
  const text = query.slice(1).trim();
  if (!text) return commands.slice(-COMMAND_LIMIT);
  return bestLast(commands, (c) => c.title, text, score, COMMAND_LIMIT);
}

const fileName = (path: string) => path.split(/[\\/]/).pop() || path;

export function noteEntries(tabs: readonly Tab[], recentFiles: readonly string[]): NoteEntry[] {
  const entries: NoteEntry[] = [];
  const seen = new Set<string>();
  for (const tab of tabs) {
    if (tab.kind !== 'doc' && tab.kind !== 'canvas') continue;
    const key = tab.path ? `path:${tab.path}` : `tab:${tab.id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, label: tab.name || 'Untitled', open: true, tabId: tab.id, path: tab.path || undefined });
  }
  for (const path of recentFiles) {
    const key = `path:${path}`;
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, label: fileName(path), open: false, path });
  }
  return entries;
}

export function noteResults(query: string, entries: readonly NoteEntry[], score: Score): NoteEntry[] {
  const text = query.trim();
  if (!text) return entries.slice(0, NOTE_LIMIT);
  return bestLast(entries, (e) => e.label, text, score, NOTE_LIMIT);
}

/** The note a "Create note" row would make, or null when a listed label already is the query. */
export function createNoteTitle(query: string, listed: readonly NoteEntry[]): string | null {
  const text = query.trim();
  if (!text || text.startsWith('>')) return null;
  const lower = text.toLowerCase();
  return listed.some((e) => e.label.toLowerCase() === lower) ? null : text;
}

/** The age of the last successful sync as the menu sheet shows it. */
export function syncAge(at: number, now: number): string {
  const minutes = (now - at) / 60_000;
  if (minutes < 1) return 'now';
  if (minutes < 60) return `${Math.floor(minutes)}m`;
  return `${Math.round(minutes / 60)}h`;
}
