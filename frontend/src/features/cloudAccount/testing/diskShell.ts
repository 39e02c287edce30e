// For tests: the back end's file, library, secret and blob commands answered on a real
// temporary folder through node's file system, on the fake shell. The cloud's requests go to
// a local fake through the runtime's own fetch.

import {
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { installFakeBridge, installFakeShell, type RecordedCall } from '../../../test/fakeShell';

export interface DiskShell {
  home: string;
  calls: RecordedCall[];
  secrets: Map<string, string>;
  trashed: string[];
  merged: string[];
  /** Makes this folder the one the fake shell answers from (several devices take turns). */
  activate(): void;
  /** Makes a command fail with the given text (or answer through `answer`) from now on. */
  override(cmd: string, answer: ((args: Record<string, unknown>) => unknown) | null): void;
  read(path: string): string;
  write(path: string, text: string): void;
  exists(path: string): boolean;
  remove(): void;
}

/**
 * The folder that holds `relative` below `root`, made as the back end makes it: a link on the
 * way is refused. The kinds of document are left to the caller's checks.
 */
function parentBelowRoot(root: string, relative: string): string {
  mkdirSync(root, { recursive: true });
  const names = relative.split('/');
  let folder = root;
  for (const name of names.slice(0, -1)) {
    folder = join(folder, name);
    if (isLink(folder)) throw new Error(`refused: a link on the way to ${relative}`);
    if (!existsSync(folder)) mkdirSync(folder);
  }
  return folder;
}

function isLink(path: string): boolean {
  try {
    return lstatSync(path).isSymbolicLink();
  } catch {
    return false;
  }
}

function walk(folder: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(folder)) {
    if (name.startsWith('.')) continue;
    const full = join(folder, name);
    // as the back end's listing: links are neither followed nor listed
    const stat = lstatSync(full);
    if (stat.isDirectory()) out.push(...walk(full));
    else if (stat.isFile() && /\.(md|kovamd|markdown)$/i.test(name)) out.push(full);
  }
  return out.sort();
}

export function installDiskShell(): DiskShell {
  const home = mkdtempSync(join(tmpdir(), 'kova-cloud-'));
  const trash = join(home, '.trash');
  mkdirSync(join(home, 'Documents'), { recursive: true });
  const secrets = new Map<string, string>();
  const trashed: string[] = [];
  const merged: string[] = [];
  const overrides = new Map<string, (args: Record<string, unknown>) => unknown>();

  const handlers: Record<string, (a: Record<string, unknown>) => unknown> = {
    read_file: (a) => readFileSync(String(a.path), 'utf8'),
    write_file: (a) => {
      mkdirSync(dirname(String(a.path)), { recursive: true });
      writeFileSync(String(a.path), String(a.content));
      return null;
    },
    path_exists: (a) => existsSync(String(a.path)),
    create_dir: (a) => {
      const made = !existsSync(String(a.path));
      mkdirSync(String(a.path), { recursive: true });
      return made;
    },
    rename_path: (a) => {
      if (existsSync(String(a.to))) throw new Error(`destination already exists: ${String(a.to)}`);
      mkdirSync(dirname(String(a.to)), { recursive: true });
      renameSync(String(a.from), String(a.to));
      return null;
    },
    sync_write_document: (a) => {
      const dest = join(parentBelowRoot(String(a.root), String(a.relative)), String(a.relative).split('/').pop()!);
      if (isLink(dest)) throw new Error(`refused: a link at ${String(a.relative)}`);
      writeFileSync(dest, String(a.content));
      return null;
    },
    sync_move_document: (a) => {
      const dest = join(parentBelowRoot(String(a.root), String(a.relative)), String(a.relative).split('/').pop()!);
      if (existsSync(dest) || isLink(dest)) throw new Error(`destination already exists: ${String(a.relative)}`);
      renameSync(String(a.from), dest);
      return null;
    },
    trash_path: (a) => {
      mkdirSync(trash, { recursive: true });
      renameSync(String(a.path), join(trash, `${trashed.length}-${String(a.path).split('/').pop()}`));
      trashed.push(String(a.path));
      return null;
    },
    // as the back end's listing: a missing root lists nothing
    zeph_discover_md: (a) => (existsSync(String(a.root)) ? walk(String(a.root)) : []),
    zeph_adopt_root: (a) => {
      const lib = join(home, '.orrery', 'kova-md-zeph', 'memory.orrery');
      const envPath = `${lib}.env.json`;
      const env = existsSync(envPath) ? JSON.parse(readFileSync(envPath, 'utf8')) : {};
      env[String(a.name)] = String(a.abs);
      mkdirSync(dirname(envPath), { recursive: true });
      mkdirSync(String(a.abs), { recursive: true });
      writeFileSync(envPath, JSON.stringify(env));
      return null;
    },
    zeph_persist_merge: (a) => {
      merged.push(String(a.incoming));
      return '{"ok":true}';
    },
    cloud_secret_get: (a) => secrets.get(String(a.account)) ?? null,
    cloud_secret_set: (a) => {
      secrets.set(String(a.account), String(a.value));
      return null;
    },
    cloud_secret_delete: (a) => {
      secrets.delete(String(a.account));
      return null;
    },
    cloud_blob_download: async (a) => {
      const response = await fetch(String(a.url), { headers: a.headers as Record<string, string> });
      const bytes = Buffer.from(await response.arrayBuffer());
      const headers = Object.fromEntries(response.headers);
      if (!response.ok) return { status: response.status, body: bytes.toString('utf8'), headers };
      mkdirSync(dirname(String(a.dest)), { recursive: true });
      writeFileSync(String(a.dest), bytes);
      return { status: response.status, body: '', headers };
    },
    cloud_blob_upload: async (a) => {
      const bytes = readFileSync(String(a.path));
      if (typeof a.limitBytes === 'number' && bytes.length > a.limitBytes) {
        return {
          status: 413,
          body: '{"error":"blob_too_large"}',
          headers: { 'x-local-precheck': `size=${bytes.length} cap=${a.limitBytes}` },
        };
      }
      const response = await fetch(String(a.url), {
        method: 'PUT',
        headers: a.headers as Record<string, string>,
        body: bytes,
      });
      return { status: response.status, body: await response.text(), headers: Object.fromEntries(response.headers) };
    },
    'plugin:path|resolve_directory': (a) => (a.directory === 'Document' ? join(home, 'Documents') : home),
    'plugin:app|version': () => '1.4.11',
    kova_notify: () => null,
  };

  const calls: RecordedCall[] = [];
  const activate = () => {
    installFakeShell(async (call) => {
      calls.push(call);
      const handler = overrides.get(call.cmd) ?? handlers[call.cmd];
      if (!handler) throw new Error(`no fake for ${call.cmd}`);
      return handler(call.args);
    });
    installFakeBridge();
  };
  activate();

  return {
    home,
    calls,
    secrets,
    trashed,
    merged,
    activate,
    override(cmd, answer) {
      if (answer) overrides.set(cmd, answer);
      else overrides.delete(cmd);
    },
    read: (path) => readFileSync(path, 'utf8'),
    write: (path, text) => {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, text);
    },
    exists: (path) => existsSync(path),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}
