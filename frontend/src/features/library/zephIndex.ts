// The in-memory index of the knowledge library: every charted document's
// record with lookups by tag, category, folder and link target, the roots,
// the engine's tensions and concepts, and the library tree's editing flags.
// Synchronous; readers subscribe and are told of each change at once.

import { ancestorsOf, type DocMeta } from './docMeta';

export interface TensionEntry {
  id: string;
  kind: string;
  status: string;
  a: string;
  b: string;
  note: string;
}

export interface ConceptEntry {
  name: string;
  count: number;
  refs: string[];
}

export interface RelatedDoc {
  path: string;
  score: number;
}

const FOLDER_WEIGHT = 0.4;
const FOLDER_DECAY = 0.5;
const CATEGORY_KEY = 'category:';

const byCharacter = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const sorted = (items: Iterable<string>) => [...items].sort(byCharacter);

function addTo(map: Map<string, Set<string>>, key: string, path: string): void {
  let set = map.get(key);
  if (!set) map.set(key, (set = new Set()));
  set.add(path);
}

function removeFrom(map: Map<string, Set<string>>, key: string, path: string): void {
  const set = map.get(key);
  if (!set) return;
  set.delete(path);
  if (set.size === 0) map.delete(key);
}

const tagKeys = (doc: DocMeta) => (doc.category ? [...doc.tags, CATEGORY_KEY + doc.category] : doc.tags);

function folderKeys(doc: DocMeta): string[] {
  if (doc.ancestors && doc.ancestors.length > 0) return doc.ancestors;
  return doc.folder ? [doc.folder] : [];
}

export function createZephIndex() {
  const docs = new Map<string, DocMeta>();
  const tagMap = new Map<string, Set<string>>();
  const folderMap = new Map<string, Set<string>>();
  const linkMap = new Map<string, Set<string>>();
  let tensions: TensionEntry[] = [];
  let concepts: ConceptEntry[] = [];
  let roots: string[] = [];
  const offline = new Set<string>();
  let renaming: string | null = null;
  let creatingFolderIn: string | null = null;
  let pendingReveal: string | null = null;
  let pendingCollapseAll = false;
  const listeners = new Set<() => void>();
  let version = 0;

  // The sorted path list, kept until the next change; the views read it on every repaint.
  let sortedPaths: string[] | null = null;
  const notify = () => {
    version += 1;
    sortedPaths = null;
    for (const listener of [...listeners]) listener();
  };

  function store(doc: DocMeta): void {
    if (!doc.ancestors) doc.ancestors = ancestorsOf(doc.folder, roots);
    docs.set(doc.path, doc);
    for (const key of tagKeys(doc)) addTo(tagMap, key, doc.path);
    for (const folder of folderKeys(doc)) addTo(folderMap, folder, doc.path);
    for (const target of doc.links) addTo(linkMap, target, doc.path);
  }

  function unstore(path: string): boolean {
    const doc = docs.get(path);
    if (!doc) return false;
    for (const key of tagKeys(doc)) removeFrom(tagMap, key, path);
    for (const folder of folderKeys(doc)) removeFrom(folderMap, folder, path);
    for (const target of doc.links) removeFrom(linkMap, target, path);
    docs.delete(path);
    return true;
  }

  const index = {
    ingest(records: DocMeta[]): number {
      let added = 0;
      for (const doc of records) {
        if (docs.has(doc.path)) continue;
        store(doc);
        added += 1;
      }
      if (added > 0) notify();
      return added;
    },
    upsert(records: DocMeta[]): number {
      for (const doc of records) {
        unstore(doc.path);
        store(doc);
      }
      if (records.length > 0) notify();
      return records.length;
    },
    clear(): void {
      docs.clear();
      tagMap.clear();
      folderMap.clear();
      linkMap.clear();
      notify();
    },
    remove(path: string): void {
      if (unstore(path)) notify();
    },
    removeMany(paths: string[]): void {
      let removed = false;
      for (const path of paths) if (unstore(path)) removed = true;
      if (removed) notify();
    },
    paths: (): string[] => (sortedPaths ??= sorted(docs.keys())).slice(),
    count: (): number => docs.size,
    meta: (path: string): DocMeta | undefined => docs.get(path),
    allTags: (): string[] => sorted([...tagMap.keys()].filter((k) => !k.startsWith(CATEGORY_KEY))),
    tagDocs: (key: string): string[] => sorted(tagMap.get(key) ?? []),
    links: (path: string): string[] => docs.get(path)?.links ?? [],
    backlinks: (path: string): string[] => sorted(linkMap.get(path) ?? []),

    related(path: string, limit = 10): RelatedDoc[] {
      const doc = docs.get(path);
      if (!doc) return [];
      const scores = new Map<string, number>();
      const gain = (set: Set<string> | undefined, amount: number) => {
        for (const other of set ?? []) {
          if (other !== path) scores.set(other, (scores.get(other) ?? 0) + amount);
        }
      };
      for (const key of tagKeys(doc)) gain(tagMap.get(key), 1);
      (doc.ancestors ?? []).forEach((folder, k) => gain(folderMap.get(folder), FOLDER_WEIGHT * FOLDER_DECAY ** k));
      // A stable sort keeps the order of first scoring among equal scores.
      return [...scores.entries()]
        .sort((a, b) => b[1] - a[1])
        .slice(0, limit)
        .map(([p, score]) => ({ path: p, score }));
    },

    spread(weights: Map<string, number>, damping = 0.5): Map<string, number> {
      const featureWeights = new Map<string, number>();
      const add = (key: string, w: number) => featureWeights.set(key, (featureWeights.get(key) ?? 0) + w);
      for (const [path, weight] of weights) {
        const doc = docs.get(path);
        if (!doc) continue;
        for (const key of tagKeys(doc)) add('t:' + key, weight);
        (doc.ancestors ?? []).forEach((folder, k) => add('f:' + folder, weight * FOLDER_WEIGHT * FOLDER_DECAY ** k));
      }
      const activation = new Map<string, number>();
      for (const [feature, weight] of featureWeights) {
        const set = feature.startsWith('f:') ? folderMap.get(feature.slice(2)) : tagMap.get(feature.slice(2));
        if (!set) continue;
        const factor = damping / Math.sqrt(set.size);
        for (const p of set) activation.set(p, (activation.get(p) ?? 0) + weight * factor);
      }
      return activation;
    },

    connectivity(path: string): number {
      const doc = docs.get(path);
      if (!doc) return 0;
      return tagKeys(doc).reduce((sum, key) => sum + ((tagMap.get(key)?.size ?? 1) - 1), 0);
    },

    setTensions(list: TensionEntry[]): void {
      tensions = [...list];
      notify();
    },
    allTensions: (): TensionEntry[] => [...tensions],
    unresolvedTensions: (): TensionEntry[] => tensions.filter((t) => t.status === 'unresolved'),
    tensionsFor: (path: string): TensionEntry[] => tensions.filter((t) => t.a === path || t.b === path),
    setConcepts(list: ConceptEntry[]): void {
      concepts = [...list];
      notify();
    },
    allConcepts: (): ConceptEntry[] => [...concepts],
    conceptsFor: (path: string): ConceptEntry[] => concepts.filter((c) => c.refs.includes(path)),

    setRoots(list: string[]): void {
      roots = [];
      for (const root of list) if (root !== '' && !roots.includes(root)) roots.push(root);
    },
    addRoot(root: string): void {
      if (root !== '' && !roots.includes(root)) roots.push(root);
    },
    roots: (): string[] => [...roots],
    setRootOffline(root: string, isOffline: boolean): void {
      if (offline.has(root) === isOffline) return;
      if (isOffline) offline.add(root);
      else offline.delete(root);
      notify();
    },
    isRootOffline: (root: string): boolean => offline.has(root),
    offlineRoots: (): string[] => [...offline],

    beginRename(path: string): void {
      renaming = path;
      notify();
    },
    cancelRename(): void {
      if (renaming === null) return;
      renaming = null;
      notify();
    },
    renaming: (): string | null => renaming,
    beginCreateFolder(folder: string): void {
      creatingFolderIn = folder;
      notify();
    },
    cancelCreateFolder(): void {
      if (creatingFolderIn === null) return;
      creatingFolderIn = null;
      notify();
    },
    creatingFolderIn: (): string | null => creatingFolderIn,
    revealFolder(folder: string): void {
      pendingReveal = folder.replace(/[\\/]+$/, '');
      notify();
    },
    takeRevealFolder(): string | null {
      const folder = pendingReveal;
      pendingReveal = null;
      return folder;
    },
    collapseAllFolders(): void {
      pendingCollapseAll = true;
      notify();
    },
    takeCollapseAll(): boolean {
      const pending = pendingCollapseAll;
      pendingCollapseAll = false;
      return pending;
    },

    version: (): number => version,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return index;
}

export type ZephIndex = ReturnType<typeof createZephIndex>;

/** The one index of the running front end. */
export const zephStore: ZephIndex = createZephIndex();
