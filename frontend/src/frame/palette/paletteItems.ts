// What the palette lists: file candidates from the open tabs, the recent files
// and the library index, and the ranking of commands or files for the text typed.

import { isCloudDocPath } from '../../core/frontmatter';
import type { Command } from '../../core/registries/registries';
import { queryWords, scoreFileWords, scoreQuery } from './fuzzy';

export type FileSource = 'open' | 'recent' | 'zeph';

export interface FileCandidate {
  path: string;
  name: string;
  source: FileSource;
}

export type PaletteItem =
  { kind: 'command'; id: string; title: string; run: Command['run'] } | ({ kind: 'file' } & FileCandidate);

const SOURCE_RANK: Record<FileSource, number> = { open: 0, recent: 1, zeph: 2 };
export const FILE_RESULT_LIMIT = 50;

export function fileNameOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name || path;
}

/** One candidate per path; the first source that names a path wins. */
export function collectCandidates(
  tabPaths: readonly string[],
  recentFiles: readonly string[],
  libraryPaths: readonly string[],
): FileCandidate[] {
  const byPath = new Map<string, FileCandidate>();
  const add = (paths: readonly string[], source: FileSource) => {
    for (const path of paths) {
      if (!path || isCloudDocPath(path) || byPath.has(path)) continue;
      byPath.set(path, { path, name: fileNameOf(path), source });
    }
  };
  add(tabPaths, 'open');
  add(recentFiles, 'recent');
  add(libraryPaths, 'zeph');
  return [...byPath.values()];
}

export const isCommandMode = (text: string) => text.startsWith('>');

type Scored = { candidate: FileCandidate; score: number };
export type FileRanker = (query: string) => Scored[];

/** Every word of the earlier query is a prefix of the same word now: what failed then fails now. */
const narrows = (before: string[], now: string[]) =>
  before.length > 0 && now.length >= before.length && before.every((w, i) => now[i].startsWith(w));

/**
 * Scores the candidates for a query. While the user types on, only the
 * candidates that matched the previous query can match, so only they are scored.
 */
export function createFileRanker(candidates: readonly FileCandidate[]): FileRanker {
  const all = candidates.map((candidate) => ({
    candidate,
    lowerName: candidate.name.toLowerCase(),
    lowerPath: candidate.path.toLowerCase(),
  }));
  let lastWords: string[] = [];
  let survivors = all;
  return (query) => {
    const words = queryWords(query);
    const pool = narrows(lastWords, words) ? survivors : all;
    const kept: typeof all = [];
    const scored: Scored[] = [];
    for (const entry of pool) {
      const { candidate } = entry;
      const score = scoreFileWords(words, candidate.name, entry.lowerName, candidate.path, entry.lowerPath);
      if (score > 0) {
        scored.push({ candidate, score });
        kept.push(entry);
      }
    }
    lastWords = words;
    survivors = kept;
    return scored;
  };
}

export function rankItems(
  text: string,
  commands: readonly Command[],
  candidates: readonly FileCandidate[],
  ranker: FileRanker = createFileRanker(candidates),
): PaletteItem[] {
  if (isCommandMode(text)) {
    const query = text.slice(1).trim();
    return commands
      .map((command, index) => ({ command, index, score: scoreQuery(query, command.title) }))
      .filter((e) => e.score > 0)
      .sort((a, b) => b.score - a.score || a.index - b.index)
      .map(({ command }) => ({ kind: 'command', id: command.id, title: command.title, run: command.run }));
  }
  const query = text.trim();
  if (!query) {
    return candidates.filter((c) => c.source !== 'zeph').map((c) => ({ kind: 'file', ...c }));
  }
  const scored = ranker(query);
  scored.sort(
    (a, b) =>
      b.score - a.score ||
      SOURCE_RANK[a.candidate.source] - SOURCE_RANK[b.candidate.source] ||
      a.candidate.name.length - b.candidate.name.length,
  );
  return scored.slice(0, FILE_RESULT_LIMIT).map(({ candidate }) => ({ kind: 'file', ...candidate }));
}

/** The group heading above each item, or null. */
export function itemHeaders(text: string, items: readonly PaletteItem[]): (string | null)[] {
  let seenCommand = false;
  return items.map((item, i) => {
    if (item.kind === 'command') {
      if (seenCommand) return null;
      seenCommand = true;
      return 'Commands';
    }
    if (text.length > 0) return null;
    const before = items[i - 1];
    if (before?.kind === 'file' && before.source === item.source) return null;
    return item.source === 'open' ? 'Open Editors' : item.source === 'recent' ? 'Recent Files' : null;
  });
}

/** Toggling: the same seed closes an open overlay; another seed switches it. */
export function togglePalette(open: boolean, currentSeed: string, seed: string): { open: boolean; seed: string } {
  if (open && currentSeed === seed) return { open: false, seed: currentSeed };
  return { open: true, seed };
}
