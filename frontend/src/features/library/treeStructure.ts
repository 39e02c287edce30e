// The library tree's folder structure, built from the index, the folder list
// and the roots (a root inside another root hangs below it), the folder
// totals, the expansion of one render and the flattened list of rows.

import { trimTrailingSeparators } from '../../core/paths/paths';
import { basename } from './docMeta';

export interface TreeStructure {
  key: string;
  childrenOf: Map<string, Set<string>>;
  docsOf: Map<string, string[]>;
  treeRoots: Set<string>;
  totals: Map<string, number>;
}

export type TreeRow = { kind: 'folder'; path: string; depth: number } | { kind: 'doc'; path: string; depth: number };

export interface TreeSource {
  paths(): string[];
  meta(path: string): { folder: string; ancestors?: string[] } | undefined;
  roots(): string[];
}

function child(map: Map<string, Set<string>>, parent: string, folder: string): void {
  let set = map.get(parent);
  if (!set) map.set(parent, (set = new Set()));
  set.add(folder);
}

const lastSeparator = (path: string) => Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));

export function buildTreeStructure(key: string, index: TreeSource, folders: readonly string[]): TreeStructure {
  const childrenOf = new Map<string, Set<string>>();
  const docsOf = new Map<string, string[]>();
  const treeRoots = new Set<string>();
  for (const path of index.paths()) {
    const meta = index.meta(path);
    const chain = meta?.ancestors && meta.ancestors.length > 0 ? meta.ancestors : meta?.folder ? [meta.folder] : [''];
    const first = chain[0];
    const list = docsOf.get(first);
    if (list) list.push(path);
    else docsOf.set(first, [path]);
    for (let i = 0; i + 1 < chain.length; i++) child(childrenOf, chain[i + 1], chain[i]);
    treeRoots.add(chain[chain.length - 1]);
  }
  for (const folder of folders) {
    const at = lastSeparator(folder);
    if (at > 0) child(childrenOf, folder.slice(0, at), folder);
  }
  const roots = index.roots().map(trimTrailingSeparators);
  for (const root of roots) {
    const outer = roots.find((r) => {
      if (r === root) return false;
      const sep = r.includes('\\') ? '\\' : '/';
      return root.startsWith(r + sep);
    });
    if (outer === undefined) {
      treeRoots.add(root);
      continue;
    }
    treeRoots.delete(root);
    let current = root;
    while (current !== outer) {
      const at = lastSeparator(current);
      if (at <= 0) break;
      const parent = current.slice(0, at);
      child(childrenOf, parent, current);
      current = parent;
    }
  }
  return { key, childrenOf, docsOf, treeRoots, totals: new Map() };
}

/** Documents in the folder and below it, memoised in the structure. */
export function folderTotal(structure: TreeStructure, folder: string, seen = new Set<string>()): number {
  const known = structure.totals.get(folder);
  if (known !== undefined) return known;
  if (seen.has(folder)) return 0;
  seen.add(folder);
  let total = structure.docsOf.get(folder)?.length ?? 0;
  for (const sub of structure.childrenOf.get(folder) ?? []) total += folderTotal(structure, sub, seen);
  structure.totals.set(folder, total);
  return total;
}

const collator = new Intl.Collator();
const lastComponent = (path: string) => path.slice(lastSeparator(path) + 1);

export const sortedTreeRoots = (structure: TreeStructure): string[] =>
  [...structure.treeRoots].sort((a, b) => collator.compare(a, b));

/** The folder and each of its ancestors, cut at the last separator while that position is greater than 0. */
export function folderAndAncestors(folder: string): string[] {
  const out: string[] = [];
  for (let current = folder; current !== '';) {
    out.push(current);
    const at = lastSeparator(current);
    current = at > 0 ? current.slice(0, at) : '';
  }
  return out;
}

export function flattenTree(structure: TreeStructure, expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (folder: string, depth: number, trail: Set<string>) => {
    rows.push({ kind: 'folder', path: folder, depth });
    if (!expanded.has(folder) || trail.has(folder)) return;
    trail.add(folder);
    const subs = [...(structure.childrenOf.get(folder) ?? [])].sort((a, b) =>
      collator.compare(lastComponent(a), lastComponent(b)),
    );
    for (const sub of subs) visit(sub, depth + 1, trail);
    const docs = [...(structure.docsOf.get(folder) ?? [])].sort((a, b) => collator.compare(basename(a), basename(b)));
    for (const doc of docs) rows.push({ kind: 'doc', path: doc, depth: depth + 1 });
    trail.delete(folder);
  };
  for (const root of sortedTreeRoots(structure)) visit(root, 0, new Set());
  return rows;
}

/** Rows painted as a window of the visible ones beyond this count. */
export const WINDOW_THRESHOLD = 400;
const ROWS_ABOVE = 12;
const ROWS_BEYOND = 24;

/** The rows a windowed paint draws: a margin above and more beyond the visible range. */
export function windowRange(
  rowCount: number,
  rowHeight: number,
  viewportHeight: number,
  scrollTop: number,
  listOffset: number,
): { start: number; end: number } {
  const s = Math.max(0, scrollTop - listOffset);
  const start = Math.max(0, Math.floor(s / rowHeight) - ROWS_ABOVE);
  const end = Math.min(rowCount, start + Math.ceil(viewportHeight / rowHeight) + ROWS_BEYOND);
  return { start, end };
}

/** The status line: stars and constellations (distinct parent folders). */
export function starCountText(paths: readonly string[], persistent: boolean): string {
  const n = paths.length;
  if (n === 0) return persistent ? '' : 'In-memory only — persistence bridge unavailable.';
  const parents = new Set(
    paths.map((p) => {
      const at = lastSeparator(p);
      return at > 0 ? p.slice(0, at) : '';
    }),
  );
  const m = parents.size;
  const text = `${n} star${n > 1 ? 's' : ''} · ${m} constellation${m > 1 ? 's' : ''}`;
  return persistent ? text : `${text} · in-memory only (bridge unavailable)`;
}

/** The folder label relative to its longest covering root; the root itself by its own name. */
export function folderLabel(folder: string, roots: readonly string[]): string {
  const f = folder.replaceAll('\\', '/');
  let best: string | null = null;
  for (const root of roots) {
    const r = root.replaceAll('\\', '/').replace(/\/+$/, '');
    if (f !== r && !f.startsWith(r + '/')) continue;
    if (best === null || r.length > best.length) best = r;
  }
  if (best === null) return f;
  const rest = f.slice(best.length).replace(/^\/+/, '');
  return rest === '' ? basename(best) : rest;
}
