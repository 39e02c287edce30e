// A scriptable stand-in for the back end's library and file commands, on the
// fake shell: a small file system, an engine that charts roots and keeps user
// tags, categories and aliases per path, and the event bridge for watcher
// events. Any command can be made to fail or answer otherwise for a while.

import { createHash } from 'node:crypto';
import { installFakeBridge, installFakeShell, type FakeBridge, type RecordedCall } from './fakeShell';
import { extractMeta } from '../features/library/docMeta';

interface UserMeta {
  tags: string[];
  category: string | null;
  aliases: string[];
}

type Handler = (args: Record<string, unknown>) => unknown;

const isMarkdown = (path: string) => /\.(md|kovamd|markdown)$/i.test(path);
const under = (path: string, folder: string) => path.startsWith(folder.replace(/\/+$/, '') + '/');
const dirOf = (path: string) => path.slice(0, path.lastIndexOf('/'));

export class FakeZephBackend {
  files = new Map<string, string>();
  dirs = new Set<string>();
  roots: string[] = [];
  charted = new Set<string>();
  user = new Map<string, UserMeta>();
  watched: string[][] = [];
  documentsFolder: string | null = '/home/u/Documents';
  homeFolder = '/home/u';
  bridge: FakeBridge;
  calls: RecordedCall[];
  private overrides = new Map<string, { handler: Handler; times: number }[]>();

  constructor() {
    this.calls = installFakeShell((call) => this.answer(call)).calls;
    this.bridge = installFakeBridge();
  }

  /** Adds files (and their folders). */
  write(files: Record<string, string>): this {
    for (const [path, text] of Object.entries(files)) {
      this.files.set(path, text);
      for (let d = dirOf(path); d.length > 1; d = dirOf(d)) this.dirs.add(d);
    }
    return this;
  }

  /** Makes `cmd` answer with `handler` (or fail with `error` when given a text) for the next `times` calls. */
  on(cmd: string, handler: Handler | string, times = Infinity): this {
    const h: Handler =
      typeof handler === 'string'
        ? () => {
            throw new Error(handler);
          }
        : handler;
    const list = this.overrides.get(cmd) ?? [];
    list.push({ handler: h, times });
    this.overrides.set(cmd, list);
    return this;
  }

  fail(cmd: string, error: string, times = Infinity): this {
    return this.on(cmd, error, times);
  }

  /** The commands called, in order, optionally only those named. */
  called(...cmds: string[]): RecordedCall[] {
    return cmds.length === 0 ? this.calls : this.calls.filter((c) => cmds.includes(c.cmd));
  }

  /** The engine's record of a charted document. */
  entry(path: string) {
    const meta = extractMeta(path, this.files.get(path) ?? '');
    const user = this.user.get(path);
    const tags = [...meta.tags];
    for (const tag of user?.tags ?? []) if (!tags.includes(tag)) tags.push(tag);
    return {
      path,
      title: meta.title,
      folder: meta.folder,
      tags,
      category: user?.category ?? meta.category,
      links: [],
      confidence: null,
    };
  }

  private chartedDocs() {
    return [...this.charted].sort().map((p) => this.entry(p));
  }

  private answer(call: RecordedCall): unknown {
    const list = this.overrides.get(call.cmd);
    const override = list?.find((o) => o.times > 0);
    if (override) {
      override.times -= 1;
      return override.handler(call.args);
    }
    const handler = this.commands[call.cmd];
    if (!handler) throw new Error(`fake back end: no command ${call.cmd}`);
    return handler(call.args);
  }

  private json = (value: unknown) => JSON.stringify(value);

  private commands: Record<string, Handler> = {
    zeph_roots: () => this.json({ roots: [...this.roots].sort() }),
    zeph_persist_load: () => this.json({ docs: this.chartedDocs() }),
    zeph_tension: () => this.json({ tensions: [] }),
    zeph_concepts: () => this.json({ concepts: [] }),
    zeph_protected: () => this.json({ docs: [] }),
    zeph_library: () => this.json({ library: 'default', devices: [], accounts: [], aliases: {} }),
    zeph_persist_ingest: (args) => {
      const root = args.root as string | null;
      if (root && !this.roots.includes(root.replace(/\/+$/, ''))) this.roots.push(root.replace(/\/+$/, ''));
      const docs = [];
      for (const path of args.paths as string[]) {
        if (!this.files.has(path)) continue;
        this.charted.add(path);
        docs.push(this.entry(path));
      }
      return this.json({ docs, added: docs.length, skipped: 0 });
    },
    zeph_persist_meta: (args) => {
      const path = args.path as string;
      if (!this.charted.has(path)) return this.json({ doc: null });
      const user = this.user.get(path) ?? { tags: [], category: null, aliases: [] };
      for (const tag of args.addTags as string[]) if (!user.tags.includes(tag)) user.tags.push(tag);
      user.tags = user.tags.filter((t) => !(args.removeTags as string[]).includes(t));
      if (typeof args.category === 'string') user.category = args.category;
      for (const alias of (args.addAliases as string[] | null) ?? []) user.aliases.push(alias);
      this.user.set(path, user);
      return this.json({ doc: this.entry(path) });
    },
    zeph_persist_aliases: (args) => this.json({ aliases: this.user.get(args.path as string)?.aliases ?? [] }),
    zeph_persist_remove: (args) => {
      let removed = 0;
      for (const path of args.paths as string[]) {
        if (this.charted.delete(path)) removed += 1;
        this.user.delete(path);
      }
      return this.json({ removed });
    },
    zeph_unchart_root: (args) => {
      const root = (args.root as string).replace(/\/+$/, '');
      if (!this.roots.includes(root)) return this.json({ root: '', removed: 0, removed_paths: [], roots: this.roots });
      const gone = [...this.charted].filter((p) => under(p, root));
      for (const p of gone) this.charted.delete(p);
      this.roots = this.roots.filter((r) => r !== root);
      return this.json({ root, removed: gone.length, removed_paths: gone, roots: this.roots });
    },
    zeph_persist_reindex: () => {
      const before = this.charted.size;
      for (const p of [...this.charted]) if (!this.files.has(p)) this.charted.delete(p);
      for (const root of this.roots)
        for (const p of this.files.keys()) if (under(p, root) && isMarkdown(p)) this.charted.add(p);
      return this.json({ docs: this.chartedDocs(), added: 0, removed: before - this.charted.size, roots: this.roots });
    },
    zeph_discover_md: (args) =>
      [...this.files.keys()].filter((p) => under(p, args.root as string) && isMarkdown(p)).sort(),
    zeph_watch_roots: (args) => {
      this.watched.push(args.roots as string[]);
      return null;
    },
    zeph_relink_root: (args) => {
      const from = (args.from as string).replace(/\/+$/, '');
      const to = (args.to as string).replace(/\/+$/, '');
      if (!this.roots.includes(from)) throw new Error(`relink: no charted root at '${args.from}'`);
      this.roots = this.roots.map((r) => (r === from ? to : r));
      for (const p of [...this.charted]) {
        if (!under(p, from)) continue;
        this.charted.delete(p);
        this.charted.add(to + p.slice(from.length));
      }
      return 'root';
    },
    zeph_locate_root: () => this.json({ ratio: 0, matches: [] }),
    zeph_archive_file: (args) => {
      this.files.delete(args.path as string);
      this.charted.delete(args.path as string);
      return this.json({ removed: 1 });
    },
    read_file: (args) => {
      const text = this.files.get(args.path as string);
      if (text === undefined) throw new Error('No such file or directory (os error 2)');
      return text;
    },
    write_file: (args) => {
      this.files.set(args.path as string, args.content as string);
      return null;
    },
    write_file_unless_changed: (args) => {
      const now = this.files.get(args.path as string);
      if (now !== undefined && createHash('sha256').update(now).digest('hex') !== args.expectedSha256) return false;
      this.files.set(args.path as string, args.content as string);
      return true;
    },
    ensure_file: (args) => {
      if (this.files.has(args.path as string)) return false;
      this.write({ [args.path as string]: args.content as string });
      return true;
    },
    create_dir: (args) => {
      const existed = this.dirs.has(args.path as string);
      this.dirs.add(args.path as string);
      return !existed;
    },
    path_exists: (args) => this.files.has(args.path as string) || this.dirs.has(args.path as string),
    rename_path: (args) => this.move(args.from as string, args.to as string),
    list_dir: (args) => {
      const folder = (args.path as string).replace(/(.)\/+$/, '$1');
      if (!this.dirs.has(folder)) throw new Error('No such file or directory (os error 2)');
      const direct = (p: string) => dirOf(p) === folder;
      const name = (p: string) => p.slice(folder.length + 1);
      const entry = (p: string, isDir: boolean) => ({ name: name(p), path: p, is_dir: isDir, size: 0, created: 0 });
      const byName = (a: string, b: string) => name(a).toLowerCase().localeCompare(name(b).toLowerCase());
      const dirs = [...this.dirs].filter(direct).sort(byName);
      const files = [...this.files.keys()].filter(direct).sort(byName);
      return [...dirs.map((d) => entry(d, true)), ...files.map((f) => entry(f, false))].filter(
        (e) => !e.name.startsWith('.'),
      );
    },
    'plugin:path|resolve_directory': (args) => {
      if (args.directory === 'Document') {
        if (this.documentsFolder === null) throw new Error('unknown path');
        return this.documentsFolder;
      }
      if (args.directory === 'Home') return this.homeFolder;
      throw new Error('unknown path');
    },
  };

  /** Renames a file or folder in the fake file system (not in the engine). */
  move(from: string, to: string): null {
    if (this.files.has(to) || this.dirs.has(to)) throw new Error(`destination already exists: ${to}`);
    const text = this.files.get(from);
    if (text !== undefined) {
      this.files.delete(from);
      this.write({ [to]: text });
      return null;
    }
    if (!this.dirs.has(from)) throw new Error('No such file or directory (os error 2)');
    for (const d of [...this.dirs]) {
      if (d === from || under(d, from)) {
        this.dirs.delete(d);
        this.dirs.add(to + d.slice(from.length));
      }
    }
    for (const [p, t] of [...this.files]) {
      if (!under(p, from)) continue;
      this.files.delete(p);
      this.files.set(to + p.slice(from.length), t);
    }
    this.dirs.add(dirOf(to));
    return null;
  }
}
