// One method per back-end command: plain arguments in, the command's argument
// object out (optional arguments sent as null so the key is never dropped),
// the reply decoded. Nothing is caught or retried; callers see the back end's
// error text unchanged.

import type { DirEntryInfo, EngineReplyText, GrepMatch, OpenedFile, UnsavedText } from './commandTypes';
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke } from './ipc';

export interface ResetReport {
  reset: boolean;
  trashed: number;
  backup: string;
}

export interface LocatedRoot {
  ratio: number;
  matches: unknown[];
}

const decode = (reply: EngineReplyText): unknown => JSON.parse(reply);

/** One member of a decoded engine reply, or the fallback when it is absent. */
function member<T>(decoded: unknown, key: string, fallback: T): T {
  const value = (decoded as Record<string, unknown> | null)?.[key] as T | null | undefined;
  return value ?? fallback;
}

export const backendCommands = {
  // Files, folders, dialogs and the window

  openFileDialog: (): Promise<OpenedFile | null> => invoke('open_file_dialog'),

  saveFileDialog: (defaultName: string): Promise<string | null> => invoke('save_file_dialog', { defaultName }),

  readFile: (path: string): Promise<string> => invoke('read_file', { path }),

  writeFile: (path: string, content: string): Promise<null> => invoke('write_file', { path, content }),

  /** Writes only while the file still holds the text whose SHA-256 is given (or is gone); false: it changed. */
  writeFileUnlessChanged: (path: string, content: string, expectedSha256: string): Promise<boolean> =>
    invoke('write_file_unless_changed', { path, content, expectedSha256 }),

  readFileBytes: async (path: string): Promise<Uint8Array> => base64ToBytes(await invoke('read_file_b64', { path })),

  writeFileBytes: (path: string, bytes: Uint8Array): Promise<null> =>
    invoke('write_file_b64', { path, b64: bytesToBase64(bytes) }),

  ensureFile: (path: string, content: string): Promise<boolean> => invoke('ensure_file', { path, content }),

  createDir: (path: string): Promise<boolean> => invoke('create_dir', { path }),

  pathExists: (path: string): Promise<boolean> => invoke('path_exists', { path }),

  canonicalizePath: (path: string): Promise<string> => invoke('canonicalize_path', { path }),

  renamePath: (from: string, to: string): Promise<null> => invoke('rename_path', { from, to }),

  trashPath: (path: string): Promise<null> => invoke('trash_path', { path }),

  listDir: (path: string): Promise<DirEntryInfo[]> => invoke('list_dir', { path }),

  listMdTree: (path: string): Promise<DirEntryInfo[]> => invoke('list_md_tree', { path }),

  watchFile: (path: string): Promise<null> => invoke('watch_file', { path }),

  unwatchFile: (): Promise<null> => invoke('unwatch_file'),

  getInitialFile: (): Promise<string | null> => invoke('get_initial_file'),

  keepUnsavedText: (entry: UnsavedText): Promise<null> => invoke('keep_unsaved_text', { ...entry }),

  dropUnsavedText: (tabId: string): Promise<null> => invoke('drop_unsaved_text', { tabId }),

  listUnsavedTexts: (): Promise<UnsavedText[]> => invoke('list_unsaved_texts'),

  openDefaultAppsSettings: (): Promise<'settings-opened' | 'registered'> => invoke('open_default_apps_settings'),

  // Library

  zephPersistLoad: async (lib?: string | null): Promise<unknown> =>
    decode(await invoke('zeph_persist_load', { lib: lib ?? null })),

  zephRoots: async (): Promise<unknown[]> => member(decode(await invoke('zeph_roots')), 'roots', []),

  zephProtected: async (): Promise<unknown[]> => member(decode(await invoke('zeph_protected')), 'docs', []),

  zephConcepts: async (): Promise<unknown[]> => member(decode(await invoke('zeph_concepts')), 'concepts', []),

  zephAliases: async (path: string): Promise<string[]> =>
    member(decode(await invoke('zeph_persist_aliases', { path })), 'aliases', []),

  zephResolve: async (targets: string[]): Promise<Record<string, string | null>> =>
    member(decode(await invoke('zeph_resolve_links', { targets })), 'resolved', {}),

  zephLocateRoot: async (root: string, candidate?: string | null): Promise<LocatedRoot> => {
    const reply = decode(await invoke('zeph_locate_root', { root, candidate: candidate ?? null }));
    return { ratio: member(reply, 'ratio', 0), matches: member(reply, 'matches', []) };
  },

  zephLibrary: async (ensure = false, device?: unknown): Promise<unknown> =>
    decode(await invoke('zeph_library', { ensure, device: device ?? null })),

  zephLibraryTouch: async (request: unknown): Promise<unknown> =>
    decode(await invoke('zeph_library_touch', { req: JSON.stringify(request) })),

  zephTension: async (request: unknown): Promise<unknown> =>
    decode(await invoke('zeph_tension', { req: JSON.stringify(request) })),

  zephPersistIngest: async (
    paths: string[],
    root?: string | null,
    force?: boolean | null,
    lib?: string | null,
  ): Promise<unknown> =>
    decode(
      await invoke('zeph_persist_ingest', {
        paths,
        root: root ?? null,
        force: force ?? false,
        lib: lib ?? null,
      }),
    ),

  zephPersistMeta: async (
    path: string,
    addTags: string[],
    removeTags: string[],
    category?: string | null,
    confidence?: number | null,
    addAliases?: string[] | null,
    removeAliases?: string[] | null,
  ): Promise<unknown> =>
    decode(
      await invoke('zeph_persist_meta', {
        path,
        addTags,
        removeTags,
        category: category ?? null,
        confidence: confidence ?? null,
        addAliases: addAliases ?? null,
        removeAliases: removeAliases ?? null,
      }),
    ),

  zephPersistRemove: async (paths: string[], lib?: string | null): Promise<unknown> =>
    decode(await invoke('zeph_persist_remove', { paths, lib: lib ?? null })),

  zephPersistReindex: async (lib?: string | null): Promise<unknown> =>
    decode(await invoke('zeph_persist_reindex', { lib: lib ?? null })),

  zephUnchartRoot: async (root: string, lib?: string | null): Promise<unknown> =>
    decode(await invoke('zeph_unchart_root', { root, lib: lib ?? null })),

  zephArchiveFile: async (path: string): Promise<unknown> => decode(await invoke('zeph_archive_file', { path })),

  zephUnarchiveFile: async (path: string): Promise<unknown> => decode(await invoke('zeph_unarchive_file', { path })),

  zephResetLibrary: async (trashFiles: boolean): Promise<ResetReport> =>
    decode(await invoke('zeph_reset_library', { trashFiles })) as ResetReport,

  zephRelinkRoot: (from: string, to: string): Promise<string> => invoke('zeph_relink_root', { from, to }),

  zephAdoptRoot: (name: string, abs: string): Promise<null> => invoke('zeph_adopt_root', { name, abs }),

  zephWatchRoots: (roots: string[]): Promise<null> => invoke('zeph_watch_roots', { roots }),

  zephDiscoverMd: (root: string): Promise<string[]> => invoke('zeph_discover_md', { root }),

  zephGrepContent: (paths: string[], query: string, ignoreCase: boolean): Promise<GrepMatch[]> =>
    invoke('zeph_grep_content', { paths, query, ignoreCase }),

  zephViz3d: (mode?: string | null, ego?: string | null, bg?: string | null): Promise<string> =>
    invoke('zeph_viz_3d', { mode: mode ?? null, ego: ego ?? null, bg: bg ?? null }),
};
