// The front end's one gateway to the library engine: every change to the
// library goes through here, calls the library commands, and merges the
// engine's replies into the index. When the engine cannot be reached the
// index is kept in memory only, read from the documents' own text.

import { backendCommands } from '../../core/channel/backendCommands';
import { trimTrailingSeparators } from '../../core/paths/paths';
import { dirname, extractMeta, safeFileName, type DocMeta } from './docMeta';
import { beginLibraryProgress, refreshLibraryFolders } from './libraryStatus';
import { createLiveSync } from './liveSync';
import { zephStore, type ConceptEntry, type TensionEntry, type ZephIndex } from './zephIndex';
import { ensureDocId as ensureDocumentId } from '../docIds';

export interface ChartResult {
  found: number;
  added: number;
  cancelled?: true;
}

export interface MetaChange {
  addTags?: string[];
  removeTags?: string[];
  category?: string | null;
  confidence?: number | null;
  addAliases?: string[];
  removeAliases?: string[];
}

export type PathMovedHook = (from: string, to: string) => void;

export interface PersistOptions {
  index?: ZephIndex;
  /** Gives a document a document id before its metadata is written. */
  ensureDocId?: (path: string) => Promise<unknown>;
  /** Re-reads changed documents into the books cache. */
  invalidateBooks?: (paths: string[]) => void;
}

const FAILURE_LIMIT = 3;

const record = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

const texts = (value: unknown): string[] => list<unknown>(value).filter((v): v is string => typeof v === 'string');

/** An engine `DocEntry` as the index stores it: the seven fields, nothing more. */
export function toDocMeta(entry: unknown): DocMeta {
  const e = record(entry);
  const path = String(e.path ?? '');
  return {
    path,
    title: typeof e.title === 'string' ? e.title : path,
    folder: typeof e.folder === 'string' ? e.folder : dirname(path),
    tags: texts(e.tags),
    category: typeof e.category === 'string' && e.category !== '' ? e.category : null,
    links: texts(e.links),
    confidence: typeof e.confidence === 'number' ? e.confidence : null,
  };
}

const docsOf = (reply: unknown): DocMeta[] => list(record(reply).docs).map(toDocMeta);

/** True when the path lies under the folder (the folder followed by a separator). */
export function liesUnder(path: string, folder: string): boolean {
  return path.startsWith(folder + '/') || path.startsWith(folder + '\\');
}

/** The last path component without its final extension ("." and non-"." characters). */
function fileStem(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? '';
  return last.replace(/\.[^.]*$/, '');
}

const FINAL_EXTENSION = /\.[^./\\]+$/;

function defaultInvalidateBooks(paths: string[]): void {
  import('./books')
    .then(({ zephBooks }) => zephBooks.invalidate(paths))
    .catch((err) => console.warn('[zeph] books refresh failed', err));
}

export function createZephPersist(options: PersistOptions = {}) {
  const index = options.index ?? zephStore;
  const ensureDocId = options.ensureDocId ?? ensureDocumentId;
  const invalidateBooks = options.invalidateBooks ?? defaultInvalidateBooks;

  let hydration: Promise<void> | null = null;
  let persistent = true;
  let failures = 0;
  let pathMovedHook: PathMovedHook | null = null;
  // The back end answers watcher calls on a pool of threads, so two calls in flight may be
  // carried out in either order and an older root list could win. One call at a time, each
  // naming the roots of the moment it is sent, keeps the latest list in force.
  let watcherCalls: Promise<unknown> = Promise.resolve();

  function watchRoots(roots: () => string[]): Promise<unknown> {
    const call = watcherCalls.then(() => backendCommands.zephWatchRoots(roots()));
    watcherCalls = call.catch(() => {});
    return call;
  }

  function markBridgeLost(op: string, err: unknown): void {
    persistent = false;
    console.warn(`Zeph: persistence bridge unavailable (${op}) — in-memory only`, err);
  }

  function noteBridgeFailure(op: string, err: unknown): void {
    failures += 1;
    if (failures >= FAILURE_LIMIT) markBridgeLost(op, err);
    else console.warn(`Zeph: bridge op failed (${op}, ${failures}/${FAILURE_LIMIT}) — retrying next time`, err);
  }

  async function needsBridge(message: string): Promise<void> {
    await persist.hydrate();
    if (!persistent) throw new Error(message);
  }

  async function load(): Promise<void> {
    let roots: string[] = [];
    try {
      roots = texts(await backendCommands.zephRoots());
    } catch {
      // no roots yet
    }
    index.setRoots(roots);
    try {
      const docs = docsOf(await backendCommands.zephPersistLoad());
      if (docs.length > 0) index.ingest(docs);
      const tensions = record(await backendCommands.zephTension({ op: 'list' })).tensions;
      index.setTensions(list<TensionEntry>(tensions));
    } catch (err) {
      markBridgeLost('load', err);
      return;
    }
    let concepts: ConceptEntry[] = [];
    try {
      concepts = list<ConceptEntry>(await backendCommands.zephConcepts());
    } catch {
      // concepts are refreshed later
    }
    index.setConcepts(concepts);
  }

  async function settledHydration(): Promise<void> {
    await (hydration ?? Promise.resolve()).catch(() => {});
  }

  function callPathMoved(from: string, to: string): void {
    if (!pathMovedHook) return;
    try {
      pathMovedHook(from, to);
    } catch (err) {
      console.warn('[zeph] path-moved hook failed', err);
    }
  }

  const persist = {
    isPersistent: (): boolean => persistent,

    hydrate(): Promise<void> {
      if (!hydration) hydration = load();
      return hydration;
    },

    /** Forgets the first load so the next `hydrate` loads again. */
    forgetHydration(): void {
      hydration = null;
    },

    async rehydrate(): Promise<void> {
      await settledHydration();
      hydration = null;
      index.clear();
      await persist.hydrate();
      await refreshLibraryFolders();
    },

    async ingestPaths(paths: string[], root?: string | null, force = false): Promise<number> {
      await persist.hydrate();
      if (root) index.addRoot(root);
      const merge = (docs: DocMeta[]) => (force ? index.upsert(docs) : index.ingest(docs));
      if (persistent) {
        try {
          const reply = await backendCommands.zephPersistIngest(paths, root ?? null, force);
          failures = 0;
          const count = merge(docsOf(reply));
          invalidateBooks(paths);
          return count;
        } catch (err) {
          noteBridgeFailure('ingest', err);
        }
      }
      const docs: DocMeta[] = [];
      for (const path of paths) {
        let text = '';
        try {
          text = await backendCommands.readFile(path);
        } catch (err) {
          console.warn('Zeph: read failed, indexing path-only', path, err);
        }
        docs.push(extractMeta(path, text));
      }
      return merge(docs);
    },

    async chartFolder(folder: string, confirm?: (found: number) => boolean | Promise<boolean>): Promise<ChartResult> {
      await persist.hydrate();
      const found = await backendCommands.zephDiscoverMd(folder);
      if (confirm && !(await confirm(found.length))) return { found: found.length, added: 0, cancelled: true };
      const end = beginLibraryProgress('ingest');
      try {
        const added = await persist.ingestPaths(found, folder);
        void persist.armWatcher();
        return { found: found.length, added };
      } finally {
        end();
      }
    },

    coveringRoot(path: string): string | null {
      for (const root of index.roots()) {
        const r = trimTrailingSeparators(root);
        if (path === r || liesUnder(path, r)) return root;
      }
      return null;
    },

    async library(ensure = false, device?: unknown): Promise<unknown> {
      if (!persistent) return null;
      try {
        return await backendCommands.zephLibrary(ensure, device ?? null);
      } catch (err) {
        console.warn('[zeph] library record unavailable (non-fatal)', err);
        return null;
      }
    },

    async touchLibrary(request: unknown): Promise<unknown> {
      if (!persistent) return null;
      try {
        return await backendCommands.zephLibraryTouch(request);
      } catch (err) {
        console.warn('[zeph] library touch failed (non-fatal)', err);
        return null;
      }
    },

    async autoIngestNewDoc(path: string): Promise<number> {
      await persist.hydrate();
      if (persist.coveringRoot(path) !== null) return persist.ingestPaths([path]);
      const folder = dirname(path);
      return persist.ingestPaths([path], folder || null);
    },

    async setMeta(path: string, change: MetaChange): Promise<DocMeta | undefined> {
      await needsBridge('Zeph: metadata writes need the persistence bridge');
      try {
        await ensureDocId(path);
      } catch (err) {
        console.error('[zeph] ensureDocId on setMeta failed:', err);
      }
      const reply = await backendCommands.zephPersistMeta(
        path,
        change.addTags ?? [],
        change.removeTags ?? [],
        change.category ?? null,
        change.confidence ?? null,
        change.addAliases ?? null,
        change.removeAliases ?? null,
      );
      const doc = record(reply).doc;
      if (doc === null || doc === undefined) return undefined;
      const meta = toDocMeta(doc);
      index.remove(path);
      index.ingest([meta]);
      return meta;
    },

    async removeFromIndex(paths: string[]): Promise<number> {
      await persist.hydrate();
      if (persistent) await backendCommands.zephPersistRemove(paths);
      index.removeMany(paths);
      return paths.length;
    },

    async unchartRoot(root: string): Promise<{ removed: number; roots: string[] }> {
      await needsBridge('Zeph: uncharting needs the persistence bridge');
      const reply = record(await backendCommands.zephUnchartRoot(root));
      const roots = texts(reply.roots);
      if (typeof reply.root === 'string' && reply.root !== '') {
        index.removeMany(texts(reply.removed_paths));
        index.setRoots(roots);
        void persist.armWatcher();
        await persist.refreshConcepts();
      }
      return { removed: Number(reply.removed ?? 0), roots };
    },

    async resetLibrary(mode: string): Promise<{ trashed: number }> {
      await settledHydration();
      const end = beginLibraryProgress('reset');
      try {
        const report = await backendCommands.zephResetLibrary(mode === 'trash-files');
        hydration = null;
        index.clear();
        index.setRoots([]);
        await persist.hydrate();
        await refreshLibraryFolders();
        void persist.armWatcher();
        return { trashed: report.trashed };
      } finally {
        end();
      }
    },

    async reindex(): Promise<{ docs: number; removed: number; roots: string[] }> {
      await needsBridge('Zeph: reindex needs the persistence bridge');
      const end = beginLibraryProgress('reindex');
      try {
        const reply = record(await backendCommands.zephPersistReindex());
        const docs = docsOf(reply);
        index.clear();
        index.ingest(docs);
        await persist.refreshConcepts();
        return { docs: docs.length, removed: Number(reply.removed ?? 0), roots: texts(reply.roots) };
      } finally {
        end();
      }
    },

    async archive(path: string): Promise<void> {
      await needsBridge('Zeph: archive needs the persistence bridge');
      await backendCommands.zephArchiveFile(path);
      index.remove(path);
    },

    async unarchive(path: string): Promise<DocMeta | null> {
      await needsBridge('Zeph: unarchive needs the persistence bridge');
      const docs = docsOf(await backendCommands.zephUnarchiveFile(path));
      index.ingest(docs);
      return docs[0] ?? null;
    },

    async createConceptDoc(name: string, fromPath: string): Promise<string> {
      await needsBridge('Zeph: creating a note needs the persistence bridge');
      const folder = index.meta(fromPath)?.folder ?? dirname(fromPath);
      const path = `${folder}/${safeFileName(name)}.md`;
      await backendCommands.ensureFile(path, `# ${name}\n\n`);
      await persist.autoIngestNewDoc(path);
      await persist.refreshConcepts();
      return path;
    },

    async armWatcher(): Promise<void> {
      if (!persistent) return;
      try {
        await watchRoots(() => index.roots());
      } catch (err) {
        console.warn('Zeph armWatcher failed', err);
      }
    },

    /** Stops the back end's root watcher (errors ignored), in turn with `armWatcher`. */
    async disarmWatcher(): Promise<void> {
      await watchRoots(() => []).catch(() => {});
    },

    async refreshConcepts(): Promise<void> {
      if (!persistent) return;
      try {
        index.setConcepts(list<ConceptEntry>(await backendCommands.zephConcepts()));
      } catch (err) {
        noteBridgeFailure('concepts', err);
      }
    },

    async refreshTensions(): Promise<void> {
      if (!persistent) return;
      try {
        const reply = record(await backendCommands.zephTension({ op: 'list' }));
        index.setTensions(list<TensionEntry>(reply.tensions));
      } catch (err) {
        noteBridgeFailure('tensions', err);
      }
    },

    async markTension(a: string, b: string, kind: string): Promise<void> {
      await needsBridge('Zeph: tensions need the persistence bridge');
      await backendCommands.zephTension({ op: 'mark', a, b, kind });
      await persist.refreshTensions();
    },

    async resolveTension(id: string): Promise<void> {
      await needsBridge('Zeph: tensions need the persistence bridge');
      await backendCommands.zephTension({ op: 'resolve', id });
    },

    async deleteTension(id: string): Promise<void> {
      await needsBridge('Zeph: tensions need the persistence bridge');
      await backendCommands.zephTension({ op: 'delete', id });
    },

    // ----- renames, moves and moved roots -----

    setPathMovedHook(hook: PathMovedHook | null): void {
      pathMovedHook = hook;
    },

    async reindexOnStartup(): Promise<void> {
      await persist.hydrate();
      if (!persistent || index.count() === 0) return;
      try {
        await persist.relocateMissingRoots();
        await persist.reindex();
      } catch (err) {
        console.warn('Zeph: startup background reindex failed (keeping hydrated index)', err);
      }
    },

    async renameDoc(path: string, newName: string): Promise<string> {
      await needsBridge('Zeph: rename needs the persistence bridge');
      const name = newName.trim();
      if (name === '' || /[/\\]/.test(name)) throw new Error('Zeph: invalid file name');
      const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
      const dir = path.slice(0, cut + 1);
      const ext = FINAL_EXTENSION.exec(path.slice(cut + 1))?.[0] ?? '.md';
      const target = FINAL_EXTENSION.test(name) ? dir + name : dir + name + ext;
      if (target === path) return path;
      await backendCommands.renamePath(path, target);
      await persist.applyMove(path, target);
      return target;
    },

    async applyMove(from: string, to: string): Promise<void> {
      await persist.hydrate();
      const f = trimTrailingSeparators(from);
      const t = trimTrailingSeparators(to);
      if (f === '' || f === t) return;
      callPathMoved(f, t);
      const aliasesOf = (path: string) => backendCommands.zephAliases(path).catch(() => [] as string[]);
      const old = index.meta(f);
      if (old) {
        const aliases = await aliasesOf(f);
        await persist.removeFromIndex([f]);
        await persist.ingestPaths([t]);
        if (old.tags.length > 0) await persist.setMeta(t, { addTags: old.tags });
        if (old.category) await persist.setMeta(t, { category: old.category });
        const moved = index.meta(t);
        const newStem = fileStem(t).toLowerCase();
        const newTitle = moved?.title.toLowerCase();
        const candidates = [...aliases, fileStem(f), ...(old.title ? [old.title] : [])].filter((alias) => {
          const lower = alias.toLowerCase();
          return alias !== '' && lower !== newStem && lower !== newTitle;
        });
        if (candidates.length > 0) await persist.setMeta(t, { addAliases: candidates });
        return;
      }
      const under = index.paths().filter((p) => liesUnder(p, f));
      if (under.length > 0) {
        const moves = await Promise.all(
          under.map(async (p) => {
            const meta = index.meta(p)!;
            return {
              to: t + p.slice(f.length),
              tags: meta.tags,
              category: meta.category,
              aliases: await aliasesOf(p),
            };
          }),
        );
        await persist.removeFromIndex(under);
        await persist.ingestPaths(moves.map((m) => m.to));
        for (const m of moves) {
          if (m.tags.length > 0) await persist.setMeta(m.to, { addTags: m.tags });
          if (m.category) await persist.setMeta(m.to, { category: m.category });
          if (m.aliases.length > 0) await persist.setMeta(m.to, { addAliases: m.aliases });
        }
      }
      await refreshLibraryFolders();
    },

    async renameFolder(folder: string, newName: string): Promise<string> {
      await needsBridge('Zeph: rename needs the persistence bridge');
      const name = newName.trim();
      if (name === '' || /[/\\]/.test(name)) throw new Error('Zeph: invalid folder name');
      const r = trimTrailingSeparators(folder);
      const cut = Math.max(r.lastIndexOf('/'), r.lastIndexOf('\\'));
      const target = r.slice(0, cut + 1) + name;
      if (target === r) return r;
      if (index.roots().some((root) => trimTrailingSeparators(root) === r)) return persist.renameRoot(r, target);
      await backendCommands.renamePath(r, target);
      await persist.applyMove(r, target);
      return target;
    },

    async renameRoot(root: string, to: string): Promise<string> {
      await needsBridge('Zeph: rename needs the persistence bridge');
      await persist.disarmWatcher();
      try {
        await backendCommands.renamePath(root, to);
      } catch (err) {
        void persist.armWatcher();
        throw err;
      }
      await persist.relinkRoot(root, to);
      return to;
    },

    async relinkRoot(from: string, to: string): Promise<void> {
      await backendCommands.zephRelinkRoot(from, to);
      hydration = null;
      index.clear();
      index.setRoots([]);
      index.setRootOffline(from, false);
      await persist.hydrate();
      callPathMoved(trimTrailingSeparators(from), trimTrailingSeparators(to));
      await refreshLibraryFolders();
      void persist.armWatcher();
      await persist.refreshConcepts();
    },

    async relocateMissingRoots(): Promise<void> {
      for (const root of index.roots()) {
        const present = await backendCommands.pathExists(root).catch(() => false);
        if (present) {
          index.setRootOffline(root, false);
          continue;
        }
        const moved = await persist.findMovedRoot(root);
        if (moved !== null) {
          console.error(`[zeph] root moved outside the app: ${root} → ${moved} (relinked)`);
          await persist.relinkRoot(root, moved);
        } else {
          console.error(`[zeph] root not found on this device: ${root} (index kept; Locate… to relink)`);
          index.setRootOffline(root, true);
        }
      }
    },

    async findMovedRoot(root: string): Promise<string | null> {
      try {
        const { matches } = await backendCommands.zephLocateRoot(trimTrailingSeparators(root), null);
        return matches.length === 1 && typeof matches[0] === 'string' ? matches[0] : null;
      } catch (err) {
        console.warn('Zeph locate_root failed', err);
        return null;
      }
    },

    async rootCandidateRatio(root: string, candidate: string): Promise<number> {
      try {
        const { ratio } = await backendCommands.zephLocateRoot(
          trimTrailingSeparators(root),
          trimTrailingSeparators(candidate),
        );
        return ratio;
      } catch {
        return 0;
      }
    },
  };

  const liveSync = createLiveSync(persist);
  return { ...persist, startLiveSync: liveSync.start, stopLiveSync: liveSync.stop };
}

export type ZephPersist = ReturnType<typeof createZephPersist>;

/** The one gateway of the running front end. */
export const zephPersist: ZephPersist = createZephPersist();

export function setPathMovedHook(hook: PathMovedHook | null): void {
  zephPersist.setPathMovedHook(hook);
}
