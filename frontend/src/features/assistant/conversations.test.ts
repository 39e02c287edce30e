import { describe, expect, it } from 'vitest';
import {
  type Conversation,
  conversationFileName,
  conversationTitle,
  createConversationStore,
  pastConversationSection,
  relatedConversations,
} from './conversations';

function store() {
  const files = new Map<string, string>();
  const trashed: string[] = [];
  const s = createConversationStore({
    dataDir: async () => '/data',
    createDir: async () => true,
    listDir: async () => [...files.keys()].map((path) => ({ name: path.split('/').pop()!, path, is_dir: false })),
    readFile: async (p) => files.get(p) ?? Promise.reject(new Error('missing')),
    writeFile: async (p, t) => void files.set(p, t),
    trashPath: async (p) => {
      trashed.push(p);
      files.delete(p);
    },
  });
  return { s, files, trashed };
}

const convo = (id: string, ts: number, ...contents: string[]): Conversation => ({
  id,
  ts,
  title: id,
  messages: contents.map((content, i) => ({ role: i % 2 ? 'assistant' : 'user', content })),
});

describe('conversation files', () => {
  it('keeps the newest 30: saving a 31st moves the oldest to the recycle bin', async () => {
    const { s, trashed } = store();
    for (let i = 1; i <= 30; i++) await s.save(convo(`c${i}`, i, 'hi'));
    const kept = await s.save(convo('c31', 31, 'hi'));
    expect(kept).toHaveLength(30);
    expect(kept[0].id).toBe('c31');
    expect(trashed).toEqual(['/data/kova-ai/conversations/c1.json']);
  });

  it('writes compact JSON with its keys in order, under a safe name', async () => {
    const { s, files } = store();
    await s.write(convo('c1/../x', 5, 'a'));
    expect([...files.keys()]).toEqual(['/data/kova-ai/conversations/c1____x.json']);
    expect([...files.values()][0]).toBe(
      '{"id":"c1/../x","ts":5,"title":"c1/../x","messages":[{"role":"user","content":"a"}]}',
    );
    expect(conversationFileName('///')).toBe('___.json');
    expect(conversationFileName('')).toBe('conversation.json');
  });

  it('titles a chat by its first user message, cut at 40 characters', () => {
    expect(conversationTitle([{ role: 'user', content: `  ${'a'.repeat(20)}\n\n${'b'.repeat(20)} ` }])).toBe(
      `${'a'.repeat(20)} ${'b'.repeat(19)}…`,
    );
    expect(conversationTitle([])).toBe('Conversation');
  });
});

describe('past conversations', () => {
  it('picks the two that share the most words, never the current one, without stop words', () => {
    const saved = [
      convo('a', 3, 'charts in teal', 'ok'),
      convo('b', 2, 'teal teal charts', 'sure'),
      convo('c', 1, 'the what how', 'x'),
      convo('cur', 4, 'teal charts teal'),
    ];
    expect(relatedConversations(saved, 'teal charts', 'cur').map((c) => c.id)).toEqual(['b', 'a']);
    expect(relatedConversations(saved, 'the how', 'cur')).toEqual([]);
    expect(pastConversationSection([convo('T', 1, 'q1', 'a1', 'q2', 'a2', 'q3')])).toBe(
      '# Relevant past-conversation memory (things you and the user have discussed before)\n\n## Past conversation: T\nMe: a1\nUser: q2\nMe: a2\nUser: q3',
    );
  });
});
