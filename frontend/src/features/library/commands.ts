// The library plugin's commands: thin, validated steps over the index, the
// persistence facade and a few back-end commands. Each checks its arguments,
// asks where a step is destructive or surprising, and answers a small plain
// record that a person or the assistant can read.

import { backendCommands } from '../../core/channel/backendCommands';
import { appConfirm, type ConfirmOptions } from '../../core/host/confirm';
import type { PluginContext } from '../../core/plugins/pluginHost';
import type { Command } from '../../core/registries/registries';
import { trimTrailingSeparators } from '../../core/paths/paths';
import { confirmLargeChart } from './chartConsent';
import { awaitCloudSyncIdle, cloudUserId, resetCloudAfterLocalReset } from '../../core/seams';
import { basename, dirname } from './docMeta';
import { getLibraryProgress, refreshLibraryFolders } from './libraryStatus';
import { rankContentMatches, searchLibraryContent, setLibrarySearchOpen, toggleLibrarySearch } from './librarySearch';
import { zephStore, type ZephIndex } from './zephIndex';
import { zephPersist, type ZephPersist } from './zephPersist';

export type Args = unknown;

/** The argument as text by the standard conversion, or undefined when absent. */
export function argText(args: Args, key: string): string | undefined {
  if (args === null || typeof args !== 'object' || !(key in args)) return undefined;
  return String((args as Record<string, unknown>)[key]);
}

const rawArg = (args: Args, key: string): unknown =>
  args !== null && typeof args === 'object' ? (args as Record<string, unknown>)[key] : undefined;

const forced = (args: Args) => argText(args, 'force') === 'true';

/** The folder and name joined with the folder's own separator. */
export function joinUnder(folder: string, name: string): string {
  const base = trimTrailingSeparators(folder);
  return base + (base.includes('\\') ? '\\' : '/') + name;
}

const NON_LOCAL = /^(content:|file:|kova-cloud:|kova-author:)/;

export const isNonLocalPath = (path: string) => NON_LOCAL.test(path);

export interface CommandDeps {
  context: PluginContext;
  index?: ZephIndex;
  persist?: ZephPersist;
  confirm?: (options: ConfirmOptions) => Promise<boolean>;
  /** The command of the local star map, registered between openView and docInfo. */
  open3d: Command;
}

/** Asks with an extra button; answers 'yes', 'no' or 'extra'. */
async function askWithExtra(
  confirm: (options: ConfirmOptions) => Promise<boolean>,
  options: ConfirmOptions,
  extraLabel: string,
  doneLabel: string,
  danger = false,
): Promise<'yes' | 'no' | 'extra'> {
  let extraChosen = false;
  const yes = await confirm({
    ...options,
    extra: { label: extraLabel, doneLabel, danger, run: () => (extraChosen = true) },
  });
  if (extraChosen) return 'extra';
  return yes ? 'yes' : 'no';
}

async function countFiles(folder: string): Promise<number> {
  let entries;
  try {
    entries = await backendCommands.listDir(folder);
  } catch {
    return 0;
  }
  let count = 0;
  for (const entry of entries) count += entry.is_dir ? await countFiles(entry.path) : 1;
  return count;
}

export function createZephCommands(deps: CommandDeps): Command[] {
  const { context, open3d } = deps;
  const index = deps.index ?? zephStore;
  const persist = deps.persist ?? zephPersist;
  const confirm = deps.confirm ?? appConfirm;
  const total = () => index.count();

  async function requireIndexedDoc(args: Args): Promise<string> {
    const doc = argText(args, 'doc');
    if (!doc) throw new Error('args required: {doc, …} — see kova.zeph.commands');
    await persist.hydrate();
    if (!index.meta(doc)) throw new Error(`not in index: ${doc}`);
    return doc;
  }

  const isRoot = (folder: string) => index.roots().some((r) => trimTrailingSeparators(r) === folder);

  const command = (c: Command): Command => c;

  const head: Command[] = [
    command({
      id: 'kova.zeph.library',
      title: 'Zeph: Library Identity & Accounts',
      access: 'read',
      params:
        "{}  → {library, accounts, devices, aliases, current:{signed_in, uid, relation:'signed_out'|'known'|'new_to_this_library'}}",
      runel:
        '[Zeph_Library:<id>] -> [Account:<uid>] ::mod(role="synced_with", first_seen, last_seen, rounds, last_generation)',
      async run() {
        const fetched = await persist.library(false);
        const summary = (fetched && typeof fetched === 'object' ? fetched : null) as Record<string, unknown> | null;
        const record = summary ?? { library: null, accounts: [], devices: [], aliases: [] };
        let uid: string | null = null;
        try {
          uid = await cloudUserId();
        } catch {
          uid = null;
        }
        const accounts = Array.isArray(record.accounts) ? (record.accounts as { uid?: unknown }[]) : [];
        const relation =
          uid === null ? 'signed_out' : accounts.some((a) => a?.uid === uid) ? 'known' : 'new_to_this_library';
        return { ...record, current: { signed_in: uid !== null, uid, relation } };
      },
    }),
    command({
      id: 'kova.zeph.move',
      title: 'Zeph: Move Document…',
      access: 'write-file',
      params: '{doc, dest?}  (dest = target folder; omitted → picker)',
      runel: '[doc:<doc>] -> [folder:<dest>] ::mod(action="moved", index="re-pointed")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        let dest = argText(args, 'dest');
        if (!dest) dest = (await context.workspace.pickFolder('Move document to…')) ?? undefined;
        if (!dest) return { moved: false, reason: 'cancelled' };
        const target = joinUnder(dest, basename(doc));
        if (target === doc) return { moved: false, reason: 'same location' };
        const meta = index.meta(doc);
        const tags = meta?.tags ?? [];
        const category = meta?.category ?? null;
        const aliases = await backendCommands.zephAliases(doc).catch(() => [] as string[]);
        await backendCommands.renamePath(doc, target);
        context.workspace.pathMoved(doc, target);
        await persist.removeFromIndex([doc]);
        await persist.ingestPaths([target]);
        if (tags.length > 0) await persist.setMeta(target, { addTags: tags });
        if (category) await persist.setMeta(target, { category });
        if (aliases.length > 0) await persist.setMeta(target, { addAliases: aliases });
        return { moved: true, from: doc, to: target };
      },
    }),
    command({
      id: 'kova.zeph.rename',
      title: 'Zeph: Rename Document…',
      access: 'write-file',
      params: '{doc, name?}  (name omitted → begin inline rename in the panel)',
      runel: '[doc:<doc>] -> [name:<name>] ::mod(action="renamed", index="re-pointed")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        const name = argText(args, 'name');
        if (name === undefined) {
          index.beginRename(doc);
          return { editing: true, doc };
        }
        const to = await persist.renameDoc(doc, name);
        return { renamed: true, from: doc, to };
      },
    }),
    command({
      id: 'kova.zeph.newFolder',
      title: 'Zeph: New Folder…',
      access: 'write-file',
      params: '{parent, name?}  (name omitted → inline input in the panel)',
      runel: '[folder:<parent>/<name>] -> [disk] ::mod(action="created")',
      async run(args) {
        const parent = argText(args, 'parent');
        if (!parent) throw new Error('newFolder requires {parent}');
        const name = argText(args, 'name');
        if (name === undefined) {
          index.beginCreateFolder(parent);
          return { editing: true, parent };
        }
        if (/[/\\]/.test(name)) throw new Error('folder name must not contain path separators');
        const path = joinUnder(parent, name);
        const created = await backendCommands.createDir(path);
        await refreshLibraryFolders();
        return { created, path };
      },
    }),
    command({
      id: 'kova.zeph.renameFolder',
      title: 'Zeph: Rename Folder…',
      access: 'write-file',
      params: '{folder, name?}  (name omitted → begin inline rename in the panel)',
      runel: '[folder:<folder>] -> [name:<name>] ::mod(action="renamed", index="re-pointed batch")',
      async run(args) {
        const folder = argText(args, 'folder');
        if (!folder) throw new Error('renameFolder requires {folder}');
        const name = argText(args, 'name');
        if (name === undefined) {
          index.beginRename(folder);
          return { editing: true, folder };
        }
        const to = await persist.renameFolder(folder, name);
        return { renamed: true, from: folder, to };
      },
    }),
    command({
      id: 'kova.zeph.locateRoot',
      title: 'Zeph: Locate Root Folder…',
      access: 'write-index',
      params: '{root, path?, force?}  (path omitted → folder picker; force skips the poor-match question)',
      runel: '[root:<root>] -> [folder:<path>] ::mod(action="relinked", index="kept")',
      async run(args) {
        const root = argText(args, 'root');
        if (!root) throw new Error('locateRoot requires {root}');
        let path = argText(args, 'path');
        if (path === undefined) path = (await context.workspace.pickFolder('Locate the folder for this library')) ?? '';
        if (!path) return { relinked: false };
        const ratio = await persist.rootCandidateRatio(root, path).catch(() => 0);
        if (ratio < 0.5 && !forced(args)) {
          const yes = await confirm({
            title: 'Different folder?',
            message: `Only ${Math.round(ratio * 100)}% of this library’s files are in the folder you picked. Link it anyway?`,
            confirmLabel: 'Link anyway',
            cancelLabel: 'Cancel',
          });
          if (!yes) return { relinked: false, ratio };
        }
        await persist.relinkRoot(root, path);
        return { relinked: true, from: root, to: path, ratio };
      },
    }),
    command({
      id: 'kova.zeph.deleteFolder',
      title: 'Zeph: Delete Folder (to Trash)…',
      access: 'write-file',
      params: '{folder, force?}  (force skips the confirmation dialog)',
      runel: '[folder:<folder>] -> [trash:system] ::mod(action="trashed", index="pruned", undo="system trash restore")',
      async run(args) {
        const folder = argText(args, 'folder');
        if (!folder) throw new Error('deleteFolder requires {folder}');
        const f = trimTrailingSeparators(folder);
        await persist.hydrate();
        if (isRoot(f)) throw new Error('cannot delete an indexed root folder — it anchors the library');
        const sep = f.includes('\\') ? '\\' : '/';
        // Trashing a folder above a root would take the root's documents with it.
        const holdsRoot = index.roots().some((r) => trimTrailingSeparators(r).startsWith(f + sep));
        if (holdsRoot)
          throw new Error('cannot delete a folder that holds an indexed root folder — it anchors the library');
        const count = await countFiles(f);
        if (count > 0 && !forced(args)) {
          const yes = await confirm({
            title: 'Delete Folder',
            message: `“${basename(f)}” still contains ${count === 1 ? '1 file' : `${count} files`}. Move the folder and everything inside it to the Trash?`,
            detail: f,
            confirmLabel: 'Move to Trash',
            danger: true,
          });
          if (!yes) return { deleted: false, reason: 'cancelled' };
        }
        const indexed = index.paths().filter((p) => p.startsWith(f + sep));
        await backendCommands.trashPath(f);
        if (indexed.length > 0) await persist.removeFromIndex(indexed);
        await refreshLibraryFolders();
        return { deleted: true, trashed: f, files: count, indexedRemoved: indexed.length };
      },
    }),
  ];

  const rest: Command[] = [
    command({
      id: 'kova.zeph.indexFolder',
      title: 'Zeph: Chart Folder (Index)…',
      access: 'write-index',
      params: '{path?, force?}',
      runel: '[doc:<each>] -> [folder:<dir>] ::mod(action="located_in")',
      async run(args) {
        const passed = argText(args, 'path');
        const folder =
          passed !== undefined ? passed : ((await context.workspace.pickFolder('Pick a folder to index')) ?? '');
        if (!folder) return { added: 0, total: total() };
        const result = await persist.chartFolder(folder, forced(args) ? undefined : confirmLargeChart(folder));
        if (result.cancelled) return { found: result.found, added: 0, cancelled: true, total: total() };
        return { found: result.found, added: result.added, total: total() };
      },
    }),
    command({
      id: 'kova.zeph.unchartFolder',
      title: 'Zeph: Unchart Folder (drop from index)',
      access: 'write-index',
      params: '{folder, force?}',
      runel: '[folder:<folder>] -> [unchartered] ::mod(action="unchartered", files="untouched")',
      async run(args) {
        const folder = argText(args, 'folder');
        if (!folder) return { unchartered: false, reason: 'no folder' };
        await persist.hydrate();
        const n = index.paths().filter((p) => p.startsWith(folder + '/')).length;
        if (!forced(args)) {
          const yes = await confirm({
            title: 'Unchart Folder',
            message: `Drop “${basename(folder)}” and its ${n} charted document${n === 1 ? '' : 's'} from Zeph?`,
            detail: `${folder}\n\nThe files stay on disk — only the index entries (and any tags you added there) are removed. Chart Folder re-adds them.`,
            confirmLabel: 'Unchart',
          });
          if (!yes) return { unchartered: false, reason: 'cancelled' };
        }
        const { removed, roots } = await persist.unchartRoot(folder);
        return { unchartered: folder, removed, roots, total: total() };
      },
    }),
    command({
      id: 'kova.zeph.status',
      title: 'Zeph: Index Status',
      access: 'read',
      async run() {
        await persist.hydrate();
        const busy = getLibraryProgress();
        return {
          docs: index.count(),
          tags: index.allTags().length,
          persistent: persist.isPersistent(),
          ...(busy ? { busy: { op: busy.op, done: busy.done, total: busy.total } } : {}),
        };
      },
    }),
    command({
      id: 'kova.zeph.listRoots',
      title: 'Zeph: List Indexed Roots',
      access: 'read',
      async run() {
        await persist.hydrate();
        const roots = index.roots();
        return roots.length > 0 ? roots.join('\n') : '(no indexed roots yet)';
      },
    }),
    command({
      id: 'kova.zeph.openView',
      title: 'Zeph: Open Document Manager',
      access: 'read',
      run: () => context.views.show('kova.zeph.view'),
    }),
    command({
      id: 'kova.zeph.toggleSearch',
      title: 'Zeph: Toggle Search',
      access: 'read',
      run() {
        context.views.show('kova.zeph.view');
        toggleLibrarySearch();
      },
    }),
    open3d,
    command({
      id: 'kova.zeph.docInfo',
      title: 'Zeph: Document Info',
      access: 'read',
      params: '{doc}',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        return { ...index.meta(doc), related: index.related(doc, 5) };
      },
    }),
    command({
      id: 'kova.zeph.related',
      title: 'Zeph: Related Documents',
      access: 'read',
      params: '{doc, limit?}',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        const text = argText(args, 'limit');
        const limit = text === undefined ? 10 : Number(text);
        if (!Number.isFinite(limit)) return [];
        return index.related(doc, limit);
      },
    }),
    command({
      id: 'kova.zeph.commands',
      title: 'Zeph: List Commands',
      access: 'read',
      run: () => context.commands.list(),
    }),
    command({
      id: 'kova.zeph.tag',
      title: 'Zeph: Tag Document',
      access: 'write-meta',
      params: '{doc, tag}',
      runel: '[doc:<doc>] -> [tag:<tag>] ::mod(action="tagged", source="user")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        const tag = argText(args, 'tag');
        if (!tag) throw new Error('args required: {doc, tag}');
        return persist.setMeta(doc, { addTags: [tag] });
      },
    }),
    command({
      id: 'kova.zeph.untag',
      title: 'Zeph: Untag Document',
      access: 'write-meta',
      params: '{doc, tag}',
      runel: '[doc:<doc>] -x> [tag:<tag>] ::mod(action="untagged", source="user")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        const tag = argText(args, 'tag');
        if (!tag) throw new Error('args required: {doc, tag}');
        return persist.setMeta(doc, { removeTags: [tag] });
      },
    }),
    command({
      id: 'kova.zeph.categorize',
      title: 'Zeph: Categorize Document',
      access: 'write-meta',
      params: '{doc, category}  ("" clears)',
      runel: '[doc:<doc>] -> [cat:<category>] ::mod(action="categorized", source="user")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        const category = argText(args, 'category');
        if (category === undefined) throw new Error('args required: {doc, category}');
        return persist.setMeta(doc, { category });
      },
    }),
    command({
      id: 'kova.zeph.tagRename',
      title: 'Zeph: Rename / Merge Tag',
      access: 'write-meta',
      params: '{from, to}  (to existing → merge)',
      runel: '[tag:<from>] -> [tag:<to>] ::mod(action="renamed", source="user")',
      async run(args) {
        const from = argText(args, 'from');
        const to = argText(args, 'to');
        if (!from || !to) throw new Error('args required: {from, to}');
        if (from === to) return { renamed: 0, reason: 'no-op' };
        await persist.hydrate();
        const docs = index.tagDocs(from);
        for (const doc of docs) await persist.setMeta(doc, { removeTags: [from], addTags: [to] });
        return { from, to, docs: docs.length };
      },
    }),
    command({
      id: 'kova.zeph.markTension',
      title: 'Zeph: Mark Tension Between Documents',
      access: 'write-meta',
      params: '{a, b, kind?}  (kind: contradicts|supersedes|questions|supports)',
      runel: '[a:<a>] -> [b:<b>] ::mod(action="in_tension", source="user")',
      async run(args) {
        const a = argText(args, 'a');
        const b = argText(args, 'b');
        if (!a || !b) throw new Error('args required: {a, b, kind?}');
        await persist.markTension(a, b, argText(args, 'kind') as string);
        return { marked: true, a, b };
      },
    }),
    command({
      id: 'kova.zeph.resolveTension',
      title: 'Zeph: Resolve Tension',
      access: 'write-meta',
      params: '{id}',
      runel: '[tension:<id>] -> [resolved] ::mod(action="resolved", source="user")',
      async run(args) {
        const id = argText(args, 'id');
        if (!id) throw new Error('args required: {id}');
        await persist.resolveTension(id);
        return { resolved: true, id };
      },
    }),
    command({
      id: 'kova.zeph.deleteTension',
      title: 'Zeph: Delete Tension',
      access: 'write-meta',
      params: '{id}',
      runel: '[tension:<id>] -> [deleted] ::mod(action="deleted", source="user")',
      async run(args) {
        const id = argText(args, 'id');
        if (!id) throw new Error('args required: {id}');
        await persist.deleteTension(id);
        return { deleted: true, id };
      },
    }),
    command({
      id: 'kova.zeph.removeFromIndex',
      title: 'Zeph: Remove From Index',
      access: 'write-index',
      params: '{doc}',
      runel: '[doc:<doc>] -> [deindexed] ::mod(action="deindexed", file="untouched")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        await persist.removeFromIndex([doc]);
        return { removed: 1, total: total() };
      },
    }),
    command({
      id: 'kova.zeph.reindex',
      title: 'Zeph: Rescan My Galaxy (Reindex)',
      access: 'write-index',
      runel: '[index] -> [rebuilt] ::mod(action="reindexed", preserves="user_meta")',
      run: () => persist.reindex(),
    }),
    command({
      id: 'kova.zeph.resetLibrary',
      title: 'Zeph: Reset Library (factory state)…',
      access: 'write-index',
      params: "{mode?: 'keep-files'|'trash-files', force?}  (force 跳确认,agent 调用方)",
      runel: '[library] -> [factory_state] ::mod(action="reset", undo=".pre-reset + system trash")',
      async run(args) {
        const passed = rawArg(args, 'mode');
        let mode = passed === 'trash-files' || passed === 'keep-files' ? passed : undefined;
        if (rawArg(args, 'force') !== 'true') {
          await persist.hydrate();
          const n = index.count();
          const answer = await askWithExtra(
            confirm,
            {
              title: 'Reset Library',
              message: `Reset your library to factory state? All ${n} indexed document${n === 1 ? '' : 's'}, tags, links and folders are uncharted.`,
              detail:
                'Keep Files: your notes stay on disk, only the index is cleared.\nMove to Trash: your note files also go to the system Trash (restorable there).',
              confirmFirst: true,
              confirmLabel: 'Reset (Keep Files)',
              cancelLabel: 'Cancel',
            },
            'Reset & Move Files to Trash',
            'Resetting…',
            true,
          );
          if (answer === 'no') return { reset: false, reason: 'cancelled' };
          mode = answer === 'extra' ? 'trash-files' : 'keep-files';
        }
        mode ??= 'keep-files';
        await awaitCloudSyncIdle();
        const { trashed } = await persist.resetLibrary(mode);
        await resetCloudAfterLocalReset();
        return { reset: true, mode, trashed };
      },
    }),
    command({
      id: 'kova.zeph.collapseAll',
      title: 'Zeph: Collapse All Folders',
      access: 'read',
      run() {
        index.collapseAllFolders();
        return { collapsed: true };
      },
    }),
    command({
      id: 'kova.zeph.chartDocument',
      title: 'Zeph: Chart This Document…',
      access: 'write-index',
      params: "{doc?, mode?: 'folder'|'doc'}  (doc omitted → active document; mode omitted → ask folder-vs-document)",
      runel: '[doc:<doc>] -> [zeph:charted] ::mod(action="charted", scope="folder|doc", gate="size consent")',
      async run(args) {
        const passed = rawArg(args, 'doc');
        const doc = typeof passed === 'string' && passed !== '' ? passed : context.workspace.activeDocument();
        if (!doc) throw new Error('no document — pass {doc} or open one');
        if (isNonLocalPath(doc)) return { charted: false, reason: 'not a local file', doc };
        await persist.hydrate();
        if (index.meta(doc)) return { charted: false, reason: 'already charted', doc };
        const folder = dirname(doc);
        const covering = persist.coveringRoot(doc);
        const passedMode = rawArg(args, 'mode');
        let mode = passedMode === 'folder' || passedMode === 'doc' ? passedMode : undefined;
        if (mode === undefined) {
          if (covering !== null || folder === '') mode = 'doc';
          else {
            const n = (await backendCommands.zephDiscoverMd(folder).catch(() => [] as string[])).length;
            const answer = await askWithExtra(
              confirm,
              {
                title: 'Chart into Zeph',
                message: `Chart “${basename(folder)}” (${n} document${n === 1 ? '' : 's'}) into Zeph?`,
                detail: `${folder}\n\nCharting the folder keeps this document connected to its neighbours (recommended).\n“Just this document” charts it alone — it sits under no folder, so rescans and live updates won’t cover it.`,
                confirmFirst: true,
                confirmLabel: `Chart folder (${n})`,
                cancelLabel: 'Cancel',
              },
              'Just this document',
              'Charting…',
            );
            if (answer === 'no') return { charted: false, reason: 'cancelled', doc };
            mode = answer === 'extra' ? 'doc' : 'folder';
          }
        }
        if (mode === 'folder' && folder !== '') {
          const result = await persist.chartFolder(folder, confirmLargeChart(folder));
          return { charted: !result.cancelled, mode: 'folder', folder, found: result.found, added: result.added };
        }
        const added = await persist.ingestPaths([doc], null);
        return { charted: true, mode: 'doc', doc, added };
      },
    }),
    command({
      id: 'kova.zeph.archive',
      title: 'Zeph: Delete Document (to Trash)',
      access: 'write-file',
      params: '{doc}',
      runel: '[doc:<doc>] -> [archived] ::mod(action="archived", trash="system", undo="kova.zeph.unarchive")',
      async run(args) {
        const doc = await requireIndexedDoc(args);
        if (!forced(args)) {
          const yes = await confirm({
            title: 'Delete Document',
            message: `Move “${basename(doc)}” to the system Trash? You can restore it from there.`,
            detail: doc,
            confirmLabel: 'Move to Trash',
            danger: true,
          });
          if (!yes) return { archived: false, reason: 'cancelled' };
        }
        await persist.archive(doc);
        return { archived: doc, undo: 'kova.zeph.unarchive', total: total() };
      },
    }),
    command({
      id: 'kova.zeph.unarchive',
      title: 'Zeph: Unarchive Document (restore from Trash)',
      access: 'write-file',
      params: '{doc}',
      runel: '[doc:<doc>] -> [restored] ::mod(action="unarchived", source="system_trash")',
      async run(args) {
        const doc = argText(args, 'doc');
        if (!doc) throw new Error('args required: {doc}');
        const restored = await persist.unarchive(doc);
        return { restored: restored?.path ?? null, total: total() };
      },
    }),
    command({
      id: 'kova.zeph.search',
      title: 'Zeph: Search Documents',
      access: 'read',
      params: '{query?}  (without args opens the search panel)',
      async run(args) {
        const query = argText(args, 'query');
        if (!query) {
          context.views.show('kova.zeph.view');
          setLibrarySearchOpen(true);
          return undefined;
        }
        await persist.hydrate();
        const matches = await searchLibraryContent(query, index);
        const { ranked, related } = rankContentMatches(matches, query, index);
        return {
          results: ranked.map((r) => ({ path: r.path, score: r.score, matches: r.matches.length })),
          related,
        };
      },
    }),
  ];
  return [...head, ...rest];
}

/** How many commands register in the first group (before the star-map listener). */
export const FIRST_COMMAND_GROUP = 7;
