// The file tree's rules: where its root is (the nearest folder above the
// document that holds ".git" or ".obsidian"), which folders start expanded,
// and what a folder lists under the current filters.

import { isTextFileName } from '../core/store/appStore';

export interface TreeEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export const ROOT_MARKERS = ['.git', '.obsidian'] as const;
export const CLIMB_LIMIT = 30;

const MARKDOWN = /\.(md|mdx|markdown)$/i;

/** The text before the last separator; empty when there is none or it is the first character. */
export function parentOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut <= 0 ? '' : path.slice(0, cut);
}

export function displayName(folder: string): string {
  const parts = folder.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? folder;
}

const separatorFor = (folder: string) => (folder.includes('\\') ? '\\' : '/');

/** Climbs from the folder to the nearest project folder; the folder itself when there is none. */
export async function findTreeRoot(folder: string, listDir: (path: string) => Promise<unknown>): Promise<string> {
  let current = folder;
  let probes = 0;
  while (probes < CLIMB_LIMIT) {
    probes++;
    for (const marker of ROOT_MARKERS) {
      try {
        await listDir(`${current}${separatorFor(current)}${marker}`);
        return current;
      } catch {
        // not a folder here: keep looking
      }
    }
    const parent = parentOf(current);
    if (!parent || parent === current) break;
    current = parent;
  }
  return folder;
}

/** The root, the document's folder and every folder between them. */
export function initialExpandSet(root: string, folder: string): Set<string> {
  const set = new Set<string>([root]);
  let current = folder;
  while (current && current.length >= root.length) {
    set.add(current);
    if (current === root) break;
    const parent = parentOf(current);
    if (parent === current) break;
    current = parent;
  }
  return set;
}

export interface TreeFilter {
  showAllFiles: boolean;
  showOpenableDocs: boolean;
}

export function listedEntries<T extends TreeEntry>(entries: readonly T[], filter: TreeFilter): T[] {
  const kept = entries.filter(
    (e) =>
      e.is_dir || filter.showAllFiles || (filter.showOpenableDocs && isTextFileName(e.name)) || MARKDOWN.test(e.name),
  );
  return kept.sort((a, b) => Number(b.is_dir) - Number(a.is_dir) || a.name.localeCompare(b.name));
}
