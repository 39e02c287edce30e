// Document sync: the Markdown documents under the library's roots kept the same on every
// device of one account. A three-way comparison of the local, cloud and last-exchanged hashes
// decides per document; document ids carry moves; remote deletions of many documents at once
// wait for the user; a document changed on both sides keeps the cloud version as a conflicted
// copy. Files are touched only through back-end commands.

import { invoke, invokePlugin } from '../../core/channel/ipc';
import { isMobile } from '../../core/store/appStore';
import { conflictedCopyName } from '../../core/paths/naming';
import { noteSyncedWrite } from '../../core/documents/diskBase';
import { mintDocId, readDocId, upsertDocId } from '../docIds';
import { cloudApi, CloudError, isCloudError } from './cloudApi';

export interface DocsSyncState {
  version: 1;
  base: Record<string, string>;
  roots: string[];
  ids?: Record<string, string>;
}

export interface DocsSyncCounters {
  pushed: number;
  pulled: number;
  conflicts: number;
  failed: number;
  skipped: number;
  removed?: number;
  deletedRemote?: number;
  moved?: number;
  minted?: number;
  pruned?: number;
  adoptedRoots?: string[];
  pulledPaths?: string[];
  movedPaths?: { from: string; to: string }[];
  warn?: 'quota_exceeded' | 'mass_delete_deferred';
  deferredRemovals?: number;
}

export type MassDeleteDecision = 'keep' | 'apply';

export const MAX_PUSH_BYTES = 10_485_760;
const WORKERS = 4;
const MAX_COPY_NAMES = 1000;
const SAVE_EVERY = 25;
const PREFIX = 'zeph://';

export const massDeleteThreshold = (tracked: number) => Math.max(3, Math.min(20, Math.floor(0.1 * tracked)));

const emptyState = (): DocsSyncState => ({ version: 1, base: {}, roots: [] });
export const docsSyncStatePath = (libraryPath: string, userId: string) => `${libraryPath}.docsync.${userId}.json`;
const trimSeparators = (folder: string) => folder.replace(/[\\/]+$/, '');

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new CloudError(0, 'no_subtle_crypto');
  const digest = new Uint8Array(await subtle.digest('SHA-256', bytes.slice()));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

const utf8 = (text: string) => new TextEncoder().encode(text);
const decodeText = (bytes: Uint8Array) => new TextDecoder('utf-8', { ignoreBOM: false }).decode(bytes);
export const docKey = (logicalPath: string) => sha256Hex(utf8(logicalPath));

export function rootOfLogicalPath(path: string): string {
  if (!path.startsWith(PREFIX)) return '';
  const rest = path.slice(PREFIX.length);
  const slash = rest.indexOf('/');
  return slash < 0 ? rest : rest.slice(0, slash);
}

const relativeOf = (path: string) => path.slice(PREFIX.length + rootOfLogicalPath(path).length + 1);

const badSegment = (s: string) => s === '' || s === '.' || s === '..' || s.includes('\0');

/**
 * A logical path names a file inside its root only when its root name and every segment of
 * its relative part are plain names: no empty segment, ".", ".." or NUL (a "/" or "\" splits
 * segments, so none can hold one). Anything else could reach outside the root's folder.
 */
export function isSafeLogicalPath(path: string): boolean {
  if (!path.startsWith(PREFIX)) return false;
  const root = rootOfLogicalPath(path);
  if (badSegment(root) || root.includes('\\')) return false;
  const rel = path.slice(PREFIX.length + root.length);
  if (!rel.startsWith('/')) return false;
  return rel
    .slice(1)
    .split(/[\\/]/)
    .every((s) => !badSegment(s));
}

const KEPT_EXTENSION = /^(md|kovamd|markdown)$/i;

/**
 * The documents the sync keeps are the ones a root's listing finds: Markdown files outside
 * hidden folders. Anything else a manifest names (".bashrc", a page, a launcher, a plugin's
 * code under ".kova") is never written, however the cloud came to list it.
 */
export function isSyncedDocumentPath(path: string): boolean {
  if (!isSafeLogicalPath(path)) return false;
  const segments = relativeOf(path).split(/[\\/]/);
  if (segments.some((s) => s.startsWith('.'))) return false;
  const name = segments[segments.length - 1];
  const dot = name.lastIndexOf('.');
  return dot > 0 && KEPT_EXTENSION.test(name.slice(dot + 1));
}

export function logicalPathOf(path: string, roots: Record<string, string>): string | null {
  const p = path.replace(/\\/g, '/');
  let best: { name: string; folder: string } | null = null;
  for (const [name, folder] of Object.entries(roots)) {
    const g = folder.replace(/\\/g, '/').replace(/\/+$/, '');
    if (p !== g && !p.startsWith(g + '/')) continue;
    if (!best || g.length > best.folder.length || (g.length === best.folder.length && name < best.name)) {
      best = { name, folder: g };
    }
  }
  if (!best) return null;
  const rest = p.slice(best.folder.length).replace(/^\/+/, '');
  return rest ? `${PREFIX}${best.name}/${rest}` : `${PREFIX}${best.name}`;
}

export { conflictedCopyName };

const ANY_ID = '0'.repeat(26);

/** Whether a text is `text` but for its document id. */
function sameBesidesId(text: string): (other: string) => boolean {
  const plain = (t: string) => upsertDocId(t, ANY_ID) ?? t;
  const mine = plain(text);
  return (other) => other === text || plain(other) === mine;
}

export async function readDocsSyncState(libraryPath: string, userId: string): Promise<DocsSyncState> {
  try {
    const parsed = JSON.parse(
      await invoke('read_file', { path: docsSyncStatePath(libraryPath, userId) }),
    ) as Partial<DocsSyncState>;
    if (parsed?.version === 1 && parsed.base && typeof parsed.base === 'object' && Array.isArray(parsed.roots)) {
      return parsed as DocsSyncState;
    }
  } catch {
    // a missing or unreadable state starts over
  }
  return emptyState();
}

async function writeDocsSyncState(libraryPath: string, userId: string, state: DocsSyncState): Promise<void> {
  try {
    await invoke('write_file', { path: docsSyncStatePath(libraryPath, userId), content: JSON.stringify(state) });
  } catch {
    // the next round decides again from the older state
  }
}

export async function clearDocsyncState(libraryPath: string, userId: string): Promise<void> {
  await writeDocsSyncState(libraryPath, userId, emptyState());
}

async function readRootMap(libraryPath: string): Promise<Record<string, string>> {
  try {
    const parsed: unknown = JSON.parse(await invoke('read_file', { path: `${libraryPath}.env.json` }));
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const roots: Record<string, string> = {};
    for (const [name, folder] of Object.entries(parsed as Record<string, unknown>)) {
      if (typeof folder === 'string') roots[name] = folder;
    }
    return roots;
  } catch {
    return {};
  }
}

const joinParts = (...parts: string[]) =>
  parts.map((p, i) => (i === 0 ? trimSeparators(p) : p.replace(/^[\\/]+|[\\/]+$/g, ''))).join('/');

export async function adoptedRootFolder(name: string, roots: Record<string, string>): Promise<string> {
  let base: string;
  if (isMobile) {
    base = joinParts(
      await invokePlugin<string>('path', 'resolve_directory', { directory: 'AppLocalData' }),
      'ZephRoots',
    );
  } else {
    let folder: string;
    try {
      folder = await invokePlugin<string>('path', 'resolve_directory', { directory: 'Document' });
    } catch {
      folder = await invokePlugin<string>('path', 'resolve_directory', { directory: 'Home' });
    }
    base = joinParts(folder, 'Kova');
  }
  const taken = new Set(Object.values(roots).map(trimSeparators));
  let candidate = joinParts(base, name);
  for (let i = 2; taken.has(trimSeparators(candidate)); i++) candidate = joinParts(base, `${name}-${i}`);
  return candidate;
}

interface LocalEntry {
  sha: string;
  abs: string;
  text: string;
  id: string | null;
}

export type DocMove =
  | { op: 'remint'; path: string; id: string }
  | { op: 'move-remote'; id: string; from: string; to: string; baseSha: string }
  | { op: 'move-local'; id: string; from: string; to: string };

export interface MovePlanInput {
  local: Map<string, string>;
  remote: Map<string, string>;
  base: Record<string, string>;
  localIds: Map<string, string>;
  remoteIds: Map<string, string>;
  baseIds: Record<string, string>;
  excluded: (path: string) => boolean;
}

export function planDocMoves(input: MovePlanInput) {
  const L = new Map(input.local);
  const R = new Map(input.remote);
  const B = { ...input.base };
  const I = new Map<string, string>();
  const moves: DocMove[] = [];
  const groups = new Map<string, string[]>();
  for (const [path, id] of input.localIds) {
    const list = groups.get(id);
    if (list) list.push(path);
    else groups.set(id, [path]);
  }
  const basePathOf = new Map<string, string>();
  for (const [path, id] of Object.entries(input.baseIds)) basePathOf.set(id, path);
  const remotePathOf = new Map<string, string>();
  for (const [path, id] of input.remoteIds) if (!input.excluded(path)) remotePathOf.set(id, path);

  for (const [id, paths] of groups) {
    const bp = basePathOf.get(id);
    let keep = paths[0];
    if (paths.length > 1) {
      keep = bp !== undefined && paths.includes(bp) ? bp : [...paths].sort()[0];
      for (const path of paths) if (path !== keep) moves.push({ op: 'remint', path, id });
    }
    I.set(keep, id);
    const rp = remotePathOf.get(id);
    if (rp === undefined || rp === keep) continue;
    const target = bp === rp ? keep : bp === keep ? rp : keep < rp ? keep : rp;
    if (target === keep) {
      const s = input.remote.get(rp);
      if (s !== undefined) {
        moves.push({ op: 'move-remote', id, from: rp, to: keep, baseSha: s });
        R.delete(rp);
        R.set(keep, s);
      }
    } else {
      const s = L.get(keep);
      if (s !== undefined) {
        moves.push({ op: 'move-local', id, from: keep, to: rp });
        L.delete(keep);
        L.set(rp, s);
        I.delete(keep);
        I.set(rp, id);
      }
    }
    if (bp !== undefined && bp !== target && bp in B) {
      B[target] = B[bp];
      delete B[bp];
    }
  }
  return { moves, L, R, B, I };
}

export type DocDecision =
  | { kind: 'adopt-base' | 'follow-delete' | 'push-delete' | 'pull' | 'drop-base'; path: string }
  | { kind: 'push'; path: string; base: string | null }
  | { kind: 'conflict'; path: string; remote: string };

export function decideDocActions(
  L: Map<string, string>,
  R: Map<string, string>,
  B: Record<string, string>,
  excluded: (path: string) => boolean,
): DocDecision[] {
  const seen = new Set<string>();
  const order = [...L.keys(), ...R.keys(), ...Object.keys(B)].filter((p) => !seen.has(p) && seen.add(p));
  const out: DocDecision[] = [];
  for (const path of order) {
    if (excluded(path)) continue;
    const l = L.get(path);
    const r = R.get(path);
    const b = Object.prototype.hasOwnProperty.call(B, path) ? B[path] : undefined;
    if (l !== undefined && r === l) out.push({ kind: 'adopt-base', path });
    else if (l !== undefined && r === undefined) {
      out.push(b === l ? { kind: 'follow-delete', path } : { kind: 'push', path, base: null });
    } else if (l === undefined && r !== undefined) {
      out.push({ kind: b === r ? 'push-delete' : 'pull', path });
    } else if (l !== undefined && r !== undefined) {
      if (b === l) out.push({ kind: 'pull', path });
      else if (b === r) out.push({ kind: 'push', path, base: b });
      else out.push({ kind: 'conflict', path, remote: r });
    } else if (b !== undefined) out.push({ kind: 'drop-base', path });
  }
  return out;
}

const fatal = (err: unknown) => isCloudError(err) && (err.status === 401 || err.status === 0);

export async function runDocsSync(
  libraryPath: string,
  device: string,
  userId: string,
  onProgress?: (done: number, total: number) => void,
  massDeleteDecision?: MassDeleteDecision,
): Promise<DocsSyncCounters> {
  // 1. Preparation.
  const state = await readDocsSyncState(libraryPath, userId);
  const counters: DocsSyncCounters = { pushed: 0, pulled: 0, conflicts: 0, failed: 0, skipped: 0 };
  const bump = (key: 'removed' | 'deletedRemote' | 'moved' | 'minted' | 'pruned') => {
    counters[key] = (counters[key] ?? 0) + 1;
  };
  const listPush = <K extends 'adoptedRoots' | 'pulledPaths' | 'movedPaths'>(
    key: K,
    value: NonNullable<DocsSyncCounters[K]>[number],
  ) => {
    ((counters[key] ??= []) as unknown[]).push(value);
  };
  const roots = await readRootMap(libraryPath);
  const manifest = await cloudApi.syncDocsManifest();
  const remote = new Map<string, string>();
  const remoteIds = new Map<string, string>();
  for (const entry of Array.isArray(manifest.docs) ? manifest.docs : []) {
    if (typeof entry?.path !== 'string' || !entry.path.startsWith(PREFIX) || typeof entry.sha !== 'string') continue;
    remote.set(entry.path, entry.sha);
    if (typeof entry.doc_id === 'string' && entry.doc_id) remoteIds.set(entry.path, entry.doc_id);
  }

  const setAside = new Set<string>();
  const setAsideRoots = new Set<string>();
  const detached = new Set<string>();
  const excluded = (path: string) =>
    setAside.has(path) ||
    setAsideRoots.has(rootOfLogicalPath(path)) ||
    detached.has(rootOfLogicalPath(path)) ||
    !isSyncedDocumentPath(path);

  // 2. Root adoption.
  const rootNames: string[] = [];
  for (const path of remote.keys()) {
    const name = rootOfLogicalPath(path);
    if (name && isSyncedDocumentPath(path) && !rootNames.includes(name)) rootNames.push(name);
  }
  for (const name of rootNames) {
    if (name in roots) continue;
    if (state.roots.includes(name)) {
      detached.add(name);
      continue;
    }
    const folder = await adoptedRootFolder(name, roots);
    await invoke('zeph_adopt_root', { name, abs: folder });
    roots[name] = folder;
    listPush('adoptedRoots', name);
  }
  // A cloud entry of a kind the sync does not keep is refused each round, and counted.
  for (const path of remote.keys()) {
    if (!isSafeLogicalPath(path) || isSyncedDocumentPath(path) || detached.has(rootOfLogicalPath(path))) continue;
    counters.failed += 1;
    console.error(`[cloud-sync] refused ${JSON.stringify(path)}: not a document the sync keeps`);
  }

  // 3. Local scan.
  const local = new Map<string, LocalEntry>();
  const shadowed = new Set<string>();
  for (const [name, folder] of Object.entries(roots)) {
    const f = trimSeparators(folder);
    let listed: string[];
    try {
      listed = await invoke('zeph_discover_md', { root: f });
    } catch {
      setAsideRoots.add(name);
      continue;
    }
    for (const file of listed) {
      const rel = file
        .slice(f.length)
        .replace(/^[\\/]+/, '')
        .replace(/\\/g, '/');
      if (!rel) continue;
      const candidate = `${PREFIX}${name}/${rel}`;
      const canonical = logicalPathOf(file, roots) ?? candidate;
      if (canonical !== candidate) {
        shadowed.add(candidate);
        continue;
      }
      if (local.has(canonical)) continue;
      try {
        const text = await invoke('read_file', { path: file });
        local.set(canonical, { sha: await sha256Hex(utf8(text)), abs: file, text, id: readDocId(text) });
      } catch (err) {
        if (isCloudError(err)) throw err;
        counters.failed += 1;
        setAside.add(canonical);
      }
    }
  }

  // 4. Pruning: a file of a nested root is known by the nested root's path only.
  const queue: (() => Promise<void>)[] = [];
  for (const path of shadowed) {
    remoteIds.delete(path);
    if (!remote.has(path)) continue;
    remote.delete(path);
    queue.push(async () => {
      await cloudApi.syncDocDelete(await docKey(path));
      bump('pruned');
    });
  }

  // 5. Minting ids for documents that are new on both sides.
  const stateIds: Record<string, string> = { ...(state.ids ?? {}) };
  for (const [path, entry] of local) {
    if (entry.id || path in state.base || remote.has(path)) continue;
    let next: string | null;
    try {
      next = upsertDocId(entry.text, stateIds[path] ?? mintDocId());
    } catch {
      next = null;
    }
    if (next === null || next === entry.text) continue;
    try {
      await invoke('write_file', { path: entry.abs, content: next });
    } catch {
      continue;
    }
    entry.text = next;
    entry.sha = await sha256Hex(utf8(next));
    entry.id = readDocId(next);
    bump('minted');
  }

  // 6. Planning moves.
  const localHashes = new Map([...local].map(([p, e]) => [p, e.sha]));
  const localIds = new Map<string, string>();
  for (const [p, e] of local) if (e.id) localIds.set(p, e.id);
  const plan = planDocMoves({
    local: localHashes,
    remote,
    base: state.base,
    localIds,
    remoteIds,
    baseIds: stateIds,
    excluded,
  });
  const { L, R, B, I } = plan;
  const forget = (path: string) => {
    L.delete(path);
    R.delete(path);
    delete B[path];
    I.delete(path);
  };

  // 7. Carrying out the moves.
  for (const move of plan.moves) {
    if (move.op === 'remint') {
      const entry = local.get(move.path);
      if (entry) {
        try {
          const next = upsertDocId(entry.text, mintDocId());
          if (next !== null && next !== entry.text) await invoke('write_file', { path: entry.abs, content: next });
        } catch {
          // the next round sees the copy again
        }
      }
      forget(move.path);
    } else if (move.op === 'move-remote') {
      try {
        const reply = await cloudApi.syncDocMove(move.from, move.to, move.id, move.baseSha, device);
        if (reply.error !== undefined) {
          forget(move.to);
          counters.failed += 1;
        } else bump('moved');
      } catch (err) {
        if (fatal(err)) throw err;
        forget(move.to);
        counters.failed += 1;
      }
    } else {
      const entry = local.get(move.from);
      const folder = roots[rootOfLogicalPath(move.to)];
      if (!entry || folder === undefined || !isSyncedDocumentPath(move.to)) {
        forget(move.to);
        continue;
      }
      const dest = `${trimSeparators(folder)}/${relativeOf(move.to)}`;
      try {
        await invoke('sync_move_document', {
          from: entry.abs,
          root: trimSeparators(folder),
          relative: relativeOf(move.to),
        });
        local.delete(move.from);
        local.set(move.to, { ...entry, abs: dest });
        listPush('movedPaths', { from: entry.abs, to: dest });
        bump('moved');
      } catch {
        forget(move.to);
        counters.failed += 1;
      }
    }
  }
  state.base = B;

  // 8. Decisions.
  const rootFolderOf = (path: string) => trimSeparators(roots[rootOfLogicalPath(path)]);
  const folderOf = (path: string) => `${rootFolderOf(path)}/${relativeOf(path)}`;
  // The back end writes below the root only, refusing a link on the way at the moment of writing.
  async function writeBelowRoot(path: string, root: string, relative: string, content: string): Promise<void> {
    try {
      await invoke('sync_write_document', { root, relative, content });
    } catch (err) {
      console.error(`[cloud-sync] not written ${JSON.stringify(path)}: ${String(err)}`);
      throw err;
    }
  }

  async function upload(path: string, entry: LocalEntry, base: string | null): Promise<void> {
    const bytes = utf8(entry.text);
    if (bytes.length > MAX_PUSH_BYTES) {
      counters.skipped += 1;
      return;
    }
    const reply = await cloudApi.syncDocPut(await docKey(path), path, bytes, base, device, entry.id);
    if ('conflict' in reply) return settleConflict(path, entry, reply.currentSha);
    state.base[path] = reply.sha;
    counters.pushed += 1;
  }

  async function download(path: string): Promise<void> {
    const got = await cloudApi.syncDocGet(await docKey(path));
    if (!got) return;
    if ((await sha256Hex(got.bytes)) !== got.sha) {
      counters.failed += 1;
      return;
    }
    const dest = folderOf(path);
    const text = decodeText(got.bytes);
    noteSyncedWrite(dest, text);
    await writeBelowRoot(path, rootFolderOf(path), relativeOf(path), text);
    state.base[path] = got.sha;
    // A pulled conflicted copy carries the id of the document it copies; the id stays with
    // the path that already holds it, so the next id pass re-mints the copy, not the original.
    const id = readDocId(text);
    if (id && !Object.entries(stateIds).some(([p, known]) => known === id && p !== path)) stateIds[path] = id;
    counters.pulled += 1;
    listPush('pulledPaths', dest);
  }

  /**
   * Keeps the cloud version beside the local file as a conflicted copy, here and in the cloud.
   * A name taken on either side is skipped (copies of copies are named after the original),
   * and a copy that already holds this very text is kept, not written again.
   */
  async function keepCloudCopy(path: string, entry: LocalEntry, cloudCopy: { bytes: Uint8Array; sha: string }) {
    const root = rootFolderOf(path);
    const text = decodeText(cloudCopy.bytes);
    // A copy of the same document that holds this text already, here or in the cloud, keeps it;
    // copies differ from their original in the document id alone.
    const original = conflictedCopyName(path, 1);
    const sibling = (p: string) => p !== path && conflictedCopyName(p, 1) === original;
    const same = sameBesidesId(text);
    if ([...local].some(([p, e]) => sibling(p) && (e.sha === cloudCopy.sha || same(e.text)))) return;
    if ([...remote].some(([p, sha]) => sibling(p) && sha === cloudCopy.sha)) return;
    for (let n = 1; n <= MAX_COPY_NAMES; n++) {
      const copy = conflictedCopyName(entry.abs, n);
      if (copy === entry.abs) continue;
      const copyPath = conflictedCopyName(path, n).replace(/\\/g, '/');
      const here = await invoke('path_exists', { path: copy });
      const there = remote.get(copyPath);
      if (there === cloudCopy.sha) return;
      if (here && same(await invoke('read_file', { path: copy }).catch(() => ''))) return;
      if (here || there !== undefined) continue;
      if (!copy.startsWith(`${root}/`)) throw new Error(`not below its root: ${copy}`);
      noteSyncedWrite(copy, text);
      await writeBelowRoot(path, root, copy.slice(root.length + 1), text);
      listPush('pulledPaths', copy);
      const put = await cloudApi.syncDocPut(await docKey(copyPath), copyPath, cloudCopy.bytes, null, device, null);
      if (!('conflict' in put)) state.base[copyPath] = put.sha;
      return;
    }
    throw new Error(`no free name for a conflicted copy of ${entry.abs}`);
  }

  async function settleConflict(path: string, entry: LocalEntry, remoteHash: string): Promise<void> {
    const cloudCopy = await cloudApi.syncDocGet(await docKey(path));
    if (cloudCopy && cloudCopy.sha === (await sha256Hex(utf8(entry.text)))) {
      // Both sides hold the same text after all: nothing to keep twice.
      state.base[path] = cloudCopy.sha;
      return;
    }
    // A cloud version that differs in its document id alone is no other version to keep.
    if (cloudCopy && !sameBesidesId(entry.text)(decodeText(cloudCopy.bytes)))
      await keepCloudCopy(path, entry, cloudCopy);
    const mine = await cloudApi.syncDocPut(
      await docKey(path),
      path,
      utf8(entry.text),
      cloudCopy?.sha || remoteHash,
      device,
      null,
    );
    if ('conflict' in mine) {
      counters.failed += 1;
      return;
    }
    state.base[path] = mine.sha;
    counters.conflicts += 1;
  }

  const followDeletes: string[] = [];
  for (const decision of decideDocActions(L, R, B, excluded)) {
    const { path } = decision;
    const entry = local.get(path);
    switch (decision.kind) {
      case 'adopt-base':
        state.base[path] = L.get(path)!;
        break;
      case 'drop-base':
        delete state.base[path];
        break;
      case 'follow-delete':
        followDeletes.push(path);
        break;
      case 'push':
        if (entry) queue.push(() => upload(path, entry, decision.base));
        break;
      case 'push-delete':
        queue.push(async () => {
          await cloudApi.syncDocDelete(await docKey(path));
          delete state.base[path];
          bump('deletedRemote');
        });
        break;
      case 'pull':
        queue.push(() => download(path));
        break;
      case 'conflict':
        if (entry) queue.push(() => settleConflict(path, entry, decision.remote));
        break;
    }
  }

  // 9. The mass-delete gate.
  const threshold = massDeleteThreshold(L.size);
  const tripped = followDeletes.length > threshold;
  if (tripped && massDeleteDecision === 'keep') {
    for (const path of followDeletes) {
      const entry = local.get(path);
      if (entry) queue.push(() => upload(path, entry, null));
    }
  } else if (tripped && massDeleteDecision !== 'apply') {
    counters.warn ??= 'mass_delete_deferred';
    counters.deferredRemovals = followDeletes.length;
    console.error(
      `[cloud-sync] ${followDeletes.length} remote deletions exceed the gate (threshold ${threshold}) — deferred, none applied`,
    );
  } else {
    for (const path of followDeletes) {
      const entry = local.get(path);
      queue.push(async () => {
        let exists: boolean;
        try {
          exists = entry ? await invoke('path_exists', { path: entry.abs }) : false;
        } catch {
          exists = false;
        }
        if (exists && entry) await invoke('trash_path', { path: entry.abs });
        delete state.base[path];
        bump('removed');
      });
    }
  }

  // 10. Running the queue.
  const total = queue.length;
  let next = 0;
  let completed = 0;
  let fatalError: unknown = null;
  onProgress?.(0, total);
  const save = () => {
    state.ids = stateIds;
    return writeDocsSyncState(libraryPath, userId, state);
  };
  async function worker(): Promise<void> {
    while (next < queue.length && fatalError === null) {
      const action = queue[next++];
      try {
        await action();
      } catch (err) {
        if (fatal(err)) {
          fatalError ??= err;
          return;
        }
        if (isCloudError(err) && err.code === 'quota_exceeded') {
          counters.warn = 'quota_exceeded';
          counters.failed += 1;
        } else if (isCloudError(err) && err.code === 'doc_too_large') counters.skipped += 1;
        else counters.failed += 1;
      }
      completed += 1;
      onProgress?.(completed, total);
      if (completed % SAVE_EVERY === 0) await save();
    }
  }
  await Promise.all(Array.from({ length: Math.min(WORKERS, total) }, worker));

  // 11. Finishing.
  const ids: Record<string, string> = Object.fromEntries(I);
  for (const [path, id] of Object.entries(stateIds)) {
    if (!(path in ids) && (L.has(path) || path in state.base)) ids[path] = id;
  }
  state.ids = ids;
  state.roots = [...state.roots, ...Object.keys(roots).filter((n) => !state.roots.includes(n))];
  await writeDocsSyncState(libraryPath, userId, state);
  if (fatalError !== null) throw fatalError;
  return counters;
}
