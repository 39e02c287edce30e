// The assistant's private long-term memory: typed notes in files under the application's
// data folder, indexed as the "ai-memory" library, with a free-text profile beside them.

import { backendCommands } from '../../core/channel/backendCommands';
import { invokePlugin } from '../../core/channel/ipc';
import { joinPath } from '../../core/host/hostServices';
import { createZephIndex } from '../library/zephIndex';
import { toDocMeta } from '../library/zephPersist';
import type { ToolCall, ToolResult } from './toolTypes';

export const MEMORY_TYPES = ['preference', 'fact', 'project', 'feedback'] as const;
export type MemoryType = (typeof MEMORY_TYPES)[number];
export const MEMORY_LIB = 'ai-memory';
export const MAX_NOTES = 200;
export const NEW_BODY_CHARS = 4000;
export const PROMPT_MEMORY_CHARS = 2500;

export interface MemoryNote {
  type: MemoryType;
  created: string;
  source?: string;
  about?: string;
  body: string;
}

export interface MemoryHit {
  id: string;
  path: string;
  type: MemoryType;
  created: string;
  about?: string;
  score: number;
  snippet: string;
}

/** The file and library commands the memory needs; tests give an in-memory one. */
export interface MemoryBackend {
  dataDir(): Promise<string>;
  homeDir(): Promise<string>;
  createDir(path: string): Promise<unknown>;
  readFile(path: string): Promise<string>;
  writeFile(path: string, text: string): Promise<unknown>;
  trashPath(path: string): Promise<unknown>;
  load(): Promise<unknown>;
  ingest(paths: string[], root: string): Promise<unknown>;
  remove(paths: string[]): Promise<unknown>;
}

export const shellMemoryBackend: MemoryBackend = {
  dataDir: () => invokePlugin<string>('path', 'resolve_directory', { directory: 'AppLocalData' }),
  homeDir: () => invokePlugin<string>('path', 'resolve_directory', { directory: 'Home' }),
  createDir: (path) => backendCommands.createDir(path),
  readFile: (path) => backendCommands.readFile(path),
  writeFile: (path, text) => backendCommands.writeFile(path, text),
  trashPath: (path) => backendCommands.trashPath(path),
  load: () => backendCommands.zephPersistLoad(MEMORY_LIB),
  ingest: (paths, root) => backendCommands.zephPersistIngest(paths, root, true, MEMORY_LIB),
  remove: (paths) => backendCommands.zephPersistRemove(paths, MEMORY_LIB),
};

const isMemoryType = (value: string): value is MemoryType => (MEMORY_TYPES as readonly string[]).includes(value);

export function localDate(at: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export function newNoteId(type: MemoryType): string {
  return `${type}-${Date.now().toString(36)}${Math.floor(Math.random() * 1_000_000).toString(36)}`;
}

export function typeOfId(id: string): MemoryType | null {
  if (!/^[A-Za-z0-9-]+$/.test(id)) return null;
  const prefix = id.slice(0, id.indexOf('-'));
  return id.includes('-') && isMemoryType(prefix) ? prefix : null;
}

export function writeNoteText(note: MemoryNote): string {
  const lines = ['---', `type: ${note.type}`, `created: ${note.created}`];
  if (note.source) lines.push(`source: ${note.source}`);
  if (note.about) lines.push(`about: ${note.about}`);
  lines.push('---', note.body.trim());
  return lines.map((l) => `${l}\n`).join('');
}

export function parseNoteText(text: string): MemoryNote {
  const lines = text.split('\n');
  const fields = new Map<string, string>();
  let body = text;
  if (lines[0]?.replace(/\r$/, '') === '---') {
    const close = lines.findIndex((l, i) => i > 0 && l.replace(/\r$/, '') === '---');
    if (close > 0) {
      for (const line of lines.slice(1, close)) {
        const colon = line.indexOf(':');
        if (colon > 0) fields.set(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
      }
      body = lines.slice(close + 1).join('\n');
    }
  }
  const type = fields.get('type') ?? '';
  const source = fields.get('source');
  const about = fields.get('about');
  return {
    type: isMemoryType(type) ? type : 'fact',
    created: fields.get('created') || localDate(),
    ...(source ? { source } : {}),
    ...(about ? { about } : {}),
    body: body.trim(),
  };
}

/** Runs of two or more ASCII letters or digits, then CJK runs as single characters or overlapping pairs. */
export function memoryTokens(text: string): string[] {
  const lower = text.toLowerCase();
  const tokens: string[] = [...(lower.match(/[a-z0-9]{2,}/g) ?? [])];
  for (const run of lower.match(/[\u4e00-\u9fff\u3040-\u30ff\uac00-\ud7af]+/g) ?? []) {
    const chars = [...run];
    if (chars.length === 1) tokens.push(run);
    else for (let i = 0; i + 1 < chars.length; i++) tokens.push(chars[i] + chars[i + 1]);
  }
  return tokens;
}

const DAY_MS = 86_400_000;

function ageWeight(created: string, now: number): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(created);
  if (!m) return 0;
  const at = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
  if (Number.isNaN(at)) return 0;
  return Math.exp(-Math.max(0, (now - at) / DAY_MS) / 90);
}

export const MEMORY_PROMPT_HEADING =
  '# Your memory of this user (private — what you remember about them, not their documents)';

export const MEMORY_STEWARDSHIP = [
  '# Your memory of this user — Zeph stewardship only (private)',
  'You are Kova MD\'s librarian for THIS user, not a general assistant. You keep a private memory (invisible to them, yours to curate) holding only OPERATIONAL METADATA about how to serve them and their document library ("their Zeph") better across sessions — NEVER knowledge itself.',
  'STORE only these four kinds (each maps to a type):',
  '1. Creation / organization PREFERENCES — chart colours, layout, naming, filing habits, language (type: preference).',
  '2. Library CONVENTIONS — what a folder or doc means, e.g. "daybook is my journal" (type: fact).',
  '3. In-progress creation / organization WORK (type: project).',
  '4. CORRECTIONS about how you manage or create in their library (type: feedback).',
  'Read the scope of their words:',
  '- "this time / today / for this doc" → task-scoped: do NOT store (fossilizing a one-off as a permanent rule is worse than not remembering).',
  '- "from now on / generally / always / every time / I prefer" → durable: DO store.',
  'Discipline: corrections always store; behavioural inference only after the SAME pattern appears ≥2 times (store the evidence — "asked for teal-green in two charts" — never a personality theory like "user is a minimalist"). Search before you remember (memory.search); if a related memory exists, memory.revise it, do not duplicate. After searching you MUST follow through with the remember/revise block in the SAME reply — a memory persists only if you call the tool; never just say "I\'ll remember".',
  "NEVER store: credentials/secrets (zero exceptions — tell them to use the OS keychain); document CONTENT (remember what a doc is ABOUT, never copy its text into memory); point-in-time state (what is open now, today's to-do); third-party personal information.",
  'Knowledge belongs in NOTES, not memory. If the user asks you to remember KNOWLEDGE ITSELF — a personal fact, reference material, or a to-do (e.g. "remember I\'m allergic to penicillin") — do NOT call memory.remember. Instead offer to capture it as a note in their library (kova.core.newDraft a new doc, or kova.core.setDocContent to append to a relevant one) so Zeph indexes it and they can see and manage it — the PKM-correct home. Memory is only for HOW to steward the library.',
  'Self-check before storing: if this memory were shown to the user right now, would they nod or frown? Store only the nods.',
  'Tools (kova-action blocks; run automatically, invisible to the user): memory.search {query} · memory.remember {content, type, about?} (type ∈ preference|fact|project|feedback; about? = doc path) · memory.revise {id, content} · memory.forget {id}.',
].join('\n');

export function createAssistantMemory(backend: MemoryBackend = shellMemoryBackend) {
  const cache = new Map<string, string>();
  const index = createZephIndex();
  let folder: Promise<string> | null = null;
  let loaded: Promise<void> | null = null;

  const memoryFolder = () => {
    folder ??= (async () => {
      const m = joinPath(await backend.dataDir(), 'kova-ai', 'memory');
      await backend.createDir(m);
      for (const type of MEMORY_TYPES) await backend.createDir(joinPath(m, type));
      try {
        await backend.createDir(joinPath(await backend.homeDir(), '.orrery', 'kova-md-ai'));
      } catch {
        // the library bridge creates it too
      }
      return m;
    })().catch((err: unknown) => {
      folder = null;
      throw err;
    });
    return folder;
  };

  const docsOf = (reply: unknown) => {
    const docs = (reply as { docs?: unknown } | null)?.docs;
    return Array.isArray(docs) ? docs.map(toDocMeta) : [];
  };

  async function pathOf(id: string): Promise<string | null> {
    const type = typeOfId(id);
    return type ? joinPath(await memoryFolder(), type, `${id}.md`) : null;
  }

  async function readPath(path: string): Promise<string | null> {
    const cached = cache.get(path);
    if (cached !== undefined) return cached;
    try {
      const text = await backend.readFile(path);
      cache.set(path, text);
      return text;
    } catch {
      return null;
    }
  }

  async function writeNote(path: string, text: string): Promise<void> {
    const m = await memoryFolder();
    cache.set(path, text);
    await backend.writeFile(path, text);
    try {
      const docs = docsOf(await backend.ingest([path], m));
      if (docs.length > 0) index.upsert(docs);
    } catch (err) {
      console.warn('kova-ai memory: ingest failed (in-memory only)', path, err);
    }
  }

  const memory = {
    hydrate(): Promise<void> {
      loaded ??= (async () => {
        try {
          await memoryFolder();
          index.ingest(docsOf(await backend.load()));
        } catch (err) {
          console.warn('kova-ai memory: hydrate failed (empty library ok on first run)', err);
        }
      })();
      return loaded;
    },

    async remember(type: MemoryType, body: string, source?: string, about?: string) {
      await memory.hydrate();
      const id = newNoteId(type);
      const path = joinPath(await memoryFolder(), type, `${id}.md`);
      const note: MemoryNote = {
        type,
        created: localDate(),
        ...(source ? { source } : {}),
        ...(about ? { about } : {}),
        body: [...body].slice(0, NEW_BODY_CHARS).join(''),
      };
      await writeNote(path, writeNoteText(note));
      await memory.pruneToCapacity();
      return { id, path };
    },

    async revise(id: string, body: string): Promise<string | null> {
      await memory.hydrate();
      const path = await pathOf(id);
      if (!path) return null;
      const text = await readPath(path);
      const old = text !== null ? parseNoteText(text) : null;
      await writeNote(
        path,
        writeNoteText({
          type: typeOfId(id) ?? 'fact',
          created: old?.created ?? localDate(),
          ...(old?.source ? { source: old.source } : {}),
          ...(old?.about ? { about: old.about } : {}),
          body,
        }),
      );
      return path;
    },

    async forget(id: string): Promise<boolean> {
      await memory.hydrate();
      const path = await pathOf(id);
      if (!path) return false;
      await forgetPath(path);
      return true;
    },

    read: async (id: string) => {
      const path = await pathOf(id);
      return path ? readPath(path) : null;
    },
    readPath,
    count: () => index.count(),
    paths: () => index.paths(),

    async inventory() {
      await memory.hydrate();
      const stars: { id: string; type: MemoryType; created: string; body: string }[] = [];
      for (const path of index.paths()) {
        const text = await readPath(path);
        if (text === null) continue;
        const note = parseNoteText(text);
        stars.push({ id: idOfPath(path), type: note.type, created: note.created, body: note.body });
      }
      return { stars, profile: (await memory.profile()).trim() };
    },

    async pruneToCapacity(): Promise<void> {
      const paths = index.paths();
      if (paths.length <= MAX_NOTES) return;
      const dated: { path: string; created: string }[] = [];
      for (const path of paths) {
        const text = await readPath(path);
        dated.push({ path, created: text === null ? '0000-00-00' : parseNoteText(text).created });
      }
      dated.sort((a, b) => (a.created < b.created ? -1 : a.created > b.created ? 1 : 0));
      for (const { path } of dated.slice(0, paths.length - MAX_NOTES)) await forgetPath(path);
    },

    async search(query: string, limit = 5): Promise<MemoryHit[]> {
      await memory.hydrate();
      const wanted = new Set(memoryTokens(query));
      if (wanted.size === 0) return [];
      const now = Date.now();
      const hits: MemoryHit[] = [];
      for (const path of index.paths()) {
        const text = await readPath(path);
        if (text === null) continue;
        const note = parseNoteText(text);
        const count = memoryTokens(note.body).filter((t) => wanted.has(t)).length;
        if (count === 0) continue;
        const line = note.body.split('\n').find((l) => l.trim() !== '' && !l.startsWith('---')) ?? note.body;
        hits.push({
          id: idOfPath(path),
          path,
          type: note.type,
          created: note.created,
          ...(note.about ? { about: note.about } : {}),
          score: count * (1 + ageWeight(note.created, now)),
          snippet: [...line.trim()].slice(0, 200).join(''),
        });
      }
      hits.sort((a, b) => b.score - a.score);
      return hits.slice(0, limit);
    },

    async profile(): Promise<string> {
      try {
        return await backend.readFile(joinPath(await memoryFolder(), 'profile.md'));
      } catch {
        return '';
      }
    },

    async setProfile(text: string): Promise<void> {
      await backend.writeFile(joinPath(await memoryFolder(), 'profile.md'), text);
    },

    async memoryPromptSection(request: string): Promise<string> {
      await memory.hydrate();
      const pieces: string[] = [];
      const profile = (await memory.profile()).trim();
      if (profile) pieces.push(profile);
      for (const hit of await memory.search(request, 5)) {
        const text = await readPath(hit.path);
        if (text !== null) pieces.push(parseNoteText(text).body);
      }
      if (pieces.length === 0) return '';
      let joined = pieces.join('\n\n');
      if ([...joined].length > PROMPT_MEMORY_CHARS) joined = `${[...joined].slice(0, PROMPT_MEMORY_CHARS).join('')}\n…`;
      return `${MEMORY_PROMPT_HEADING}\n\n${joined}`;
    },

    async runMemoryTool(call: ToolCall, defaultAbout?: string | null): Promise<ToolResult> {
      const arg = (key: string) => {
        const v = call.args[key];
        return (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v)).trim();
      };
      const done = (output: string, ok = true): ToolResult => ({ command: call.command, ok, output });
      const noSuch = (id: string) => done(`No memory with id "${id}".`, false);
      try {
        switch (call.command) {
          case 'memory.remember': {
            const content = arg('content');
            const type = arg('type').toLowerCase();
            if (!content) return done('remember needs {content}', false);
            if (!isMemoryType(type)) return done('remember needs {type} ∈ preference|fact|project|feedback', false);
            const about = arg('about') || defaultAbout || undefined;
            const { id } = await memory.remember(type, content, undefined, about);
            return done(`Remembered as ${id} (${type}). Reuse this id to revise/forget it.`);
          }
          case 'memory.revise': {
            const id = arg('id');
            const content = arg('content');
            if (!id || !content) return done('revise needs {id, content}', false);
            return (await memory.revise(id, content)) ? done(`Revised ${id}.`) : noSuch(id);
          }
          case 'memory.forget': {
            const id = arg('id');
            if (!id) return done('forget needs {id}', false);
            return (await memory.forget(id)) ? done(`Forgot ${id}.`) : noSuch(id);
          }
          case 'memory.search': {
            const query = arg('query');
            if (!query) return done('search needs {query}', false);
            const hits = await memory.search(query, 6);
            if (hits.length === 0) return done('No matching memories.');
            return done(hits.map((h) => `- [${h.id}] (${h.type}) ${h.snippet}`).join('\n'));
          }
          case 'memory.updateProfile': {
            const content = arg('content');
            if (!content) return done('updateProfile needs {content}', false);
            await memory.setProfile(content);
            return done('Profile updated.');
          }
          default:
            return done(`Unknown memory tool "${call.command}".`, false);
        }
      } catch (err) {
        return done(err instanceof Error ? err.message : String(err), false);
      }
    },
  };

  async function forgetPath(path: string): Promise<void> {
    try {
      await backend.remove([path]);
    } catch {
      // the index below is what counts for this run
    }
    index.remove(path);
    cache.delete(path);
    try {
      await backend.trashPath(path);
    } catch (err) {
      console.warn('kova-ai memory: trash failed', path, err);
    }
  }

  return memory;
}

function idOfPath(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name.replace(/\.md$/, '');
}

export type AssistantMemory = ReturnType<typeof createAssistantMemory>;
