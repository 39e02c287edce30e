// The back end's commands: for each name, the argument object it is sent and
// the JSON reply it answers with. An optional argument is a required key whose
// value may be null: the native side receives JSON, where a key holding
// `undefined` would silently disappear.

/** The argument object of a command that takes none. */
export type NoArgs = Record<string, never>;

/** A JSON string whose content is itself a JSON document (the library engine's reply). */
export type EngineReplyText = string;

export interface DirEntryInfo {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
  /** Whole seconds since 1970-01-01 UTC. */
  created: number;
}

export interface GrepMatch {
  path: string;
  /** Counted from 1. */
  line: number;
  text: string;
}

/** The unsaved text of one tab, kept by the back end until the tab is saved or closed. */
export interface UnsavedText {
  tabId: string;
  /** The tab's place in the strip. */
  position: number;
  /** Empty for a new document. */
  path: string;
  name: string;
  text: string;
  /** SHA-256 of what the tab's file held when last read or written; absent when unknown. */
  diskSha256?: string;
}

export interface OpenedFile {
  path: string;
  content: string;
}

export interface CloudConfigValues {
  baseUrl: string;
  authUrl: string;
  anonKey: string;
  signingKey: string;
}

export interface InstallChannelInfo {
  id: string;
  canSelfUpdate: boolean;
  shouldCheck: boolean;
}

export interface CrashExcerpt {
  crashed_version: string | null;
  excerpt: string;
}

export interface DiagnosticsReport {
  os: string;
  body: string;
}

export interface BlobReply {
  status: number;
  body: string;
  /** Lower-case header name to value. */
  headers: Record<string, string>;
}

interface Command<Args, Reply> {
  args: Args;
  reply: Reply;
}

export interface BackendCommands {
  // Application shell
  agent_log: Command<{ kind: string; msg: string }, null>;
  agent_ready: Command<NoArgs, null>;
  agent_reply: Command<{ conn: number; msg: string }, null>;
  kova_notify: Command<{ title: string; body: string }, null>;
  set_immersive: Command<{ on: boolean }, null>;
  set_system_bars_light: Command<{ light: boolean }, null>;
  open_default_apps_settings: Command<NoArgs, 'settings-opened' | 'registered'>;
  detect_last_crash: Command<NoArgs, CrashExcerpt | null>;
  report_diagnostics: Command<NoArgs, DiagnosticsReport>;
  install_channel: Command<NoArgs, InstallChannelInfo>;
  cloud_config: Command<NoArgs, CloudConfigValues>;

  // Document files, search and watching
  read_file: Command<{ path: string }, string>;
  write_file: Command<{ path: string; content: string }, null>;
  write_file_unless_changed: Command<{ path: string; content: string; expectedSha256: string }, boolean>;
  read_file_b64: Command<{ path: string }, string>;
  write_file_b64: Command<{ path: string; b64: string }, null>;
  path_exists: Command<{ path: string }, boolean>;
  ensure_file: Command<{ path: string; content: string }, boolean>;
  create_dir: Command<{ path: string }, boolean>;
  canonicalize_path: Command<{ path: string }, string>;
  rename_path: Command<{ from: string; to: string }, null>;
  trash_path: Command<{ path: string }, null>;
  /** Refuses a path below the root that is not a synced document, or that meets a link. */
  sync_write_document: Command<{ root: string; relative: string; content: string }, null>;
  sync_move_document: Command<{ from: string; root: string; relative: string }, null>;
  open_file_dialog: Command<NoArgs, OpenedFile | null>;
  save_file_dialog: Command<{ defaultName: string }, string | null>;
  get_initial_file: Command<NoArgs, string | null>;
  keep_unsaved_text: Command<
    { tabId: string; position: number; path: string; name: string; text: string; diskSha256?: string | null },
    null
  >;
  drop_unsaved_text: Command<{ tabId: string }, null>;
  list_unsaved_texts: Command<NoArgs, UnsavedText[]>;
  watch_file: Command<{ path: string }, null>;
  unwatch_file: Command<NoArgs, null>;
  zeph_watch_roots: Command<{ roots: string[] }, null>;
  list_dir: Command<{ path: string }, DirEntryInfo[]>;
  list_md_tree: Command<{ path: string }, DirEntryInfo[]>;
  zeph_grep_content: Command<{ paths: string[]; query: string; ignoreCase: boolean }, GrepMatch[]>;
  zeph_discover_md: Command<{ root: string }, string[]>;

  // Library and engine bridge
  zeph_persist_load: Command<{ lib: string | null }, EngineReplyText>;
  zeph_roots: Command<NoArgs, EngineReplyText>;
  zeph_protected: Command<NoArgs, EngineReplyText>;
  zeph_concepts: Command<NoArgs, EngineReplyText>;
  /** `device`: any JSON value, or null. */
  zeph_library: Command<{ ensure: boolean; device: unknown }, EngineReplyText>;
  zeph_library_touch: Command<{ req: string }, EngineReplyText>;
  zeph_tension: Command<{ req: string }, EngineReplyText>;
  zeph_persist_merge: Command<{ incoming: string }, EngineReplyText>;
  zeph_persist_ingest: Command<
    { paths: string[]; root: string | null; force: boolean | null; lib: string | null },
    EngineReplyText
  >;
  zeph_persist_meta: Command<
    {
      path: string;
      addTags: string[];
      removeTags: string[];
      category: string | null;
      confidence: number | null;
      addAliases: string[] | null;
      removeAliases: string[] | null;
    },
    EngineReplyText
  >;
  zeph_persist_aliases: Command<{ path: string }, EngineReplyText>;
  zeph_resolve_links: Command<{ targets: string[] }, EngineReplyText>;
  zeph_persist_remove: Command<{ paths: string[]; lib: string | null }, EngineReplyText>;
  zeph_unchart_root: Command<{ root: string; lib: string | null }, EngineReplyText>;
  zeph_persist_reindex: Command<{ lib: string | null }, EngineReplyText>;
  zeph_locate_root: Command<{ root: string; candidate: string | null }, EngineReplyText>;
  zeph_archive_file: Command<{ path: string }, EngineReplyText>;
  zeph_unarchive_file: Command<{ path: string }, EngineReplyText>;
  zeph_reset_library: Command<{ trashFiles: boolean }, EngineReplyText>;
  zeph_adopt_root: Command<{ name: string; abs: string }, null>;
  /** Replies with the re-pointed root's name. */
  zeph_relink_root: Command<{ from: string; to: string }, string>;
  /** Replies with the path of the written star-map page. */
  zeph_viz_3d: Command<{ mode: string | null; ego: string | null; bg: string | null }, string>;
  zeph_viz_assets: Command<NoArgs, { template: string; vendor: string }>;

  // Cloud storage, secrets and sign-in
  cloud_blob_download: Command<{ url: string; headers: Record<string, string>; dest: string }, BlobReply>;
  cloud_blob_upload: Command<
    { url: string; headers: Record<string, string>; path: string; limitBytes: number | null },
    BlobReply
  >;
  cloud_secret_get: Command<{ account: string }, string | null>;
  cloud_secret_set: Command<{ account: string; value: string }, null>;
  cloud_secret_delete: Command<{ account: string }, null>;
  /** Replies with the bound loopback port. */
  oauth_bind: Command<{ ports: number[] }, number>;
  /** Replies with the query of the captured sign-in redirect. */
  oauth_capture: Command<{ timeoutSecs: number; state?: string | null }, string>;
}

export type BackendCommandName = keyof BackendCommands;
export type BackendCommandArgs<C extends BackendCommandName> = BackendCommands[C]['args'];
export type BackendCommandReply<C extends BackendCommandName> = BackendCommands[C]['reply'];

/** A window-shell plugin command, "plugin:<plugin>|<command>". */
export type PluginCommandName = `plugin:${string}|${string}`;
