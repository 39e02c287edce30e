// Saved chats: one compact JSON file per conversation under the application's data folder,
// the newest 30 kept, and the past conversations that bear on a new request.

import { joinPath } from '../../core/host/hostServices';

export interface Conversation {
  id: string;
  ts: number;
  title: string;
  messages: { role: 'user' | 'assistant'; content: string }[];
}

export const MAX_CONVERSATIONS = 30;

export interface ConversationFiles {
  dataDir(): Promise<string>;
  createDir(path: string): Promise<unknown>;
  listDir(path: string): Promise<{ name: string; path: string; is_dir: boolean }[]>;
  readFile(path: string): Promise<string>;
  writeFile(path: string, text: string): Promise<unknown>;
  trashPath(path: string): Promise<unknown>;
}

export const conversationFileName = (id: string) => `${id.replace(/[^A-Za-z0-9_-]/g, '_') || 'conversation'}.json`;

export function conversationTitle(messages: Conversation['messages']): string {
  const first = messages.find((m) => m.role === 'user');
  const title = (first?.content ?? 'Conversation').replace(/\s+/g, ' ').trim();
  const chars = [...title];
  return chars.length > 40 ? `${chars.slice(0, 40).join('')}…` : title;
}

export function createConversationStore(files: ConversationFiles) {
  let folder: Promise<string> | null = null;
  const dir = () => {
    folder ??= (async () => {
      const f = joinPath(await files.dataDir(), 'kova-ai', 'conversations');
      await files.createDir(f);
      return f;
    })().catch((err: unknown) => {
      folder = null;
      throw err;
    });
    return folder;
  };

  const store = {
    async list(): Promise<Conversation[]> {
      let f: string;
      try {
        f = await dir();
      } catch {
        return [];
      }
      const entries = await files.listDir(f).catch(() => []);
      const out: Conversation[] = [];
      for (const e of entries) {
        if (e.is_dir || !e.name.endsWith('.json')) continue;
        try {
          const c = JSON.parse(await files.readFile(e.path)) as Conversation;
          if (c && typeof c.id === 'string' && Array.isArray(c.messages)) out.push(c);
        } catch {
          // an unreadable file is skipped
        }
      }
      return out.sort((a, b) => b.ts - a.ts);
    },
    async pathOf(id: string) {
      return joinPath(await dir(), conversationFileName(id));
    },
    async write(c: Conversation): Promise<void> {
      const text = JSON.stringify({ id: c.id, ts: c.ts, title: c.title, messages: c.messages });
      await files.writeFile(await store.pathOf(c.id), text);
    },
    /** Saves, then keeps the newest 30 files; answers the kept list. */
    async save(c: Conversation): Promise<Conversation[]> {
      await store.write(c);
      const all = await store.list();
      for (const old of all.slice(MAX_CONVERSATIONS)) await store.remove(old.id);
      return all.slice(0, MAX_CONVERSATIONS);
    },
    async remove(id: string): Promise<void> {
      try {
        await files.trashPath(await store.pathOf(id));
      } catch {
        // deletion failures are ignored
      }
    },
  };
  return store;
}

export type ConversationStore = ReturnType<typeof createConversationStore>;

const STOP_WORDS = new Set([
  'the',
  'a',
  'an',
  'is',
  'are',
  'to',
  'of',
  'and',
  'or',
  'in',
  'on',
  'for',
  'with',
  'what',
  'how',
]);
const CJK_STOP = new Set(['的', '了', '是', '我', '你', '吗', '在', '和', '有']);

export function conversationTokens(text: string): string[] {
  const lower = text.toLowerCase();
  const tokens = (lower.match(/[a-z0-9\u00c0-\u024f]{2,}/g) ?? []).filter((t) => !STOP_WORDS.has(t));
  for (const run of lower.match(/[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]+/gu) ?? []) {
    const chars = [...run];
    if (chars.length === 1) {
      if (!CJK_STOP.has(run)) tokens.push(run);
    } else for (let i = 0; i + 1 < chars.length; i++) tokens.push(chars[i] + chars[i + 1]);
  }
  return tokens;
}

export function relatedConversations(saved: Conversation[], request: string, currentId: string): Conversation[] {
  const wanted = new Set(conversationTokens(request));
  if (wanted.size === 0) return [];
  return saved
    .filter((c) => c.id !== currentId)
    .map((c) => ({
      c,
      score: conversationTokens(c.messages.map((m) => m.content).join(' ')).filter((t) => wanted.has(t)).length,
    }))
    .filter((s) => s.score > 0)
    .sort((a, b) => b.score - a.score)
    .slice(0, 2)
    .map((s) => s.c);
}

export function pastConversationSection(conversations: Conversation[]): string {
  if (conversations.length === 0) return '';
  const blocks = conversations.map(
    (c) =>
      `## Past conversation: ${c.title}\n${c.messages
        .slice(-4)
        .map((m) => `${m.role === 'user' ? 'User' : 'Me'}: ${m.content}`)
        .join('\n')}`,
  );
  return `# Relevant past-conversation memory (things you and the user have discussed before)\n\n${blocks.join('\n\n')}`;
}
