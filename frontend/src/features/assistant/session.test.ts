import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { type FakeHttpServer, type RecordedRequest, sse, startFakeHttpServer } from '../../test/fakeHttpServer';
import { createConversationStore } from './conversations';
import { type HttpFetch, setHttpClient } from './http';
import type { AssistantMemory } from './memory';
import {
  AssistantSession,
  type ChatMessage,
  HISTORY_BUDGET,
  MALFORMED_FENCE_FEEDBACK,
  providerMessages,
  type SessionHost,
} from './session';

let server: FakeHttpServer;
let script: string[] = [];
beforeAll(async () => {
  server = await startFakeHttpServer();
  setHttpClient(globalThis.fetch as unknown as HttpFetch);
  server.route('/v1/chat/completions', () => {
    const text = script.shift() ?? 'no more';
    return {
      headers: { 'content-type': 'text/event-stream' },
      pieces: [sse({ choices: [{ delta: { content: text } }] })],
    };
  });
});
afterAll(async () => {
  setHttpClient(null);
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
  script = [];
});

const fence = (command: string, args: Record<string, unknown> = {}) =>
  `\`\`\`kova-action\n${JSON.stringify({ command, args })}\n\`\`\``;

function makeHost(keys: Record<string, string> = {}) {
  const files = new Map<string, string>();
  const executed: [string, unknown][] = [];
  const memory = {
    memoryPromptSection: async () => '',
    count: () => 0,
    inventory: async () => ({ stars: [], profile: '' }),
    runMemoryTool: async (c: { command: string }) => ({ command: c.command, ok: true, output: 'ok' }),
  } as unknown as AssistantMemory;
  const host: SessionHost = {
    activeDocument: () => null,
    activeTabKind: () => null,
    execute: async (id, args) => {
      executed.push([id, args]);
      if (id === 'kova.core.getDocContent') throw new Error('no document tab');
      return `ran ${id}`;
    },
    library: { hydrate: async () => {}, index: { related: () => [] } },
    listCommands: () => [
      { id: 'kova.zeph.search', title: 'Search', access: 'read' },
      { id: 'kova.core.save', title: 'File: Save', access: 'write-file' },
    ],
    settings: { get: async (_k, fallback) => fallback, set: async () => {} },
    memory,
    conversations: createConversationStore({
      dataDir: async () => '/data',
      createDir: async () => true,
      listDir: async () => [...files.keys()].map((path) => ({ name: path.split('/').pop()!, path, is_dir: false })),
      readFile: async (p) => files.get(p) ?? Promise.reject(new Error('missing')),
      writeFile: async (p, t) => void files.set(p, t),
      trashPath: async (p) => void files.delete(p),
    }),
    getKey: async (name) => keys[name] ?? '',
    agentLog: () => {},
    validate: async () => ({ ok: true, report: 'VALID' }),
    inLibrary: async () => true,
    confirmOutsideRead: async () => false,
  };
  return { host, files, executed };
}

async function compatSession(confirm = vi.fn(async () => true), keys: Record<string, string> = {}) {
  const made = makeHost(keys);
  const session = new AssistantSession(made.host, confirm);
  await session.ready;
  session.setConfig({ providerId: 'openai-compat', baseUrl: server.base });
  return { session, confirm, ...made };
}

const shown = (s: AssistantSession) =>
  s
    .getMessages()
    .filter((m) => !m.tool)
    .map((m) => [m.role, m.content]);
const systemOf = (r: RecordedRequest) =>
  (JSON.parse(r.body) as { messages: { content: string }[] }).messages[0].content;

describe('the history budget', () => {
  const msg = (i: number, over: Partial<ChatMessage> = {}): ChatMessage => ({
    id: `m${i}`,
    role: i % 2 ? 'assistant' : 'user',
    content: String(i % 10).repeat(1000),
    ...over,
  });

  it('sends the newest 120000 characters and a note for the messages trimmed', () => {
    const sent = providerMessages(
      Array.from({ length: 200 }, (_, i) => msg(i)),
      199,
    );
    expect(sent).toHaveLength(121);
    expect(sent[0].content).toContain('[80 earlier messages in this conversation were trimmed');
    expect(sent.slice(1).reduce((n, m) => n + m.content.length, 0)).toBe(HISTORY_BUDGET);
  });

  it('always keeps the newest message, and compacts only what lies before the turn', () => {
    expect(providerMessages([msg(0, { content: 'x'.repeat(200_000) })], 0)).toHaveLength(1);
    const tool = msg(1, { role: 'user', tool: true, content: `Tool results:\n### a\n${'r'.repeat(500)}` });
    const [old, current] = providerMessages([tool, { ...tool, id: 'm2' }], 1);
    expect(old.content).toContain('chars omitted');
    expect(current.content).toBe(tool.content);
  });

  it('leaves out the reply being written and blank messages', () => {
    const reply = msg(3, { content: 'partial' });
    expect(providerMessages([msg(0), msg(1, { content: '  ' }), reply], 0, reply)).toHaveLength(1);
  });
});

describe('a request with tool calls', () => {
  it('streams the answer, confirms and runs a write, feeds the result back and saves the chat without tool traffic', async () => {
    const { session, confirm, executed, files } = await compatSession();
    script = [`Saving now.\n${fence('kova.core.save', { folder: 'x' })}\n`, 'Saved it.'];
    await session.send('  please save my note  ');
    expect(confirm).toHaveBeenCalledWith({ command: 'kova.core.save', args: { folder: 'x' } });
    expect(executed.filter(([id]) => id === 'kova.core.save')).toEqual([['kova.core.save', { folder: 'x' }]]);
    const tool = session.getMessages().find((m) => m.tool)!;
    expect(tool.content).toBe('Tool results:\n### kova.core.save\nran kova.core.save');
    expect(shown(session).at(-1)).toEqual(['assistant', 'Saved it.']);
    const second = JSON.parse(server.requests[1].body) as { messages: { role: string; content: string }[] };
    expect(second.messages.at(-1)).toEqual({ role: 'user', content: tool.content });
    await session.saved();
    const saved = JSON.parse([...files.values()][0]) as { title: string; messages: unknown[] };
    expect(saved.title).toBe('please save my note');
    expect(saved.messages).toHaveLength(3);
    expect(session.isBusy()).toBe(false);
  });

  it('makes one closing call with the limit note after eight rounds of tools, and runs none of its calls', async () => {
    const { session, executed } = await compatSession();
    script = Array.from({ length: 9 }, () => fence('kova.zeph.search', { query: 'q' }));
    await session.send('find everything');
    expect(server.requests).toHaveLength(9);
    expect(systemOf(server.requests[8])).toContain('(Tool-call limit reached.');
    expect(executed.filter(([id]) => id === 'kova.zeph.search')).toHaveLength(8);
  });

  it('gives the malformed-fence feedback once, then takes a second malformed reply as the answer', async () => {
    const { session } = await compatSession();
    script = ['```kova-action\n{oops}\n```', '```kova-action\n{still oops}\n```'];
    await session.send('search something');
    expect(
      session
        .getMessages()
        .filter((m) => m.tool)
        .map((m) => m.content),
    ).toEqual([MALFORMED_FENCE_FEEDBACK]);
    expect(shown(session).at(-1)![1]).toContain('still oops');
  });

  it('a declined write comes back to the model as a failed result', async () => {
    const { session, executed } = await compatSession(vi.fn(async () => false));
    script = [fence('kova.core.save'), 'Fine.'];
    await session.send('save it');
    expect(session.getMessages().find((m) => m.tool)!.content).toContain('The user declined this write action');
    expect(executed.some(([id]) => id === 'kova.core.save')).toBe(false);
  });
});

describe('requests that do not reach a model', () => {
  it('shows the key notice that points to a choosable provider, and saves the chat', async () => {
    const { host, files } = makeHost();
    const session = new AssistantSession(host);
    await session.ready;
    await session.send('hello');
    expect(shown(session)).toEqual([
      ['user', 'hello'],
      [
        'assistant',
        'To use KOVA AI, add your Claude (Anthropic) API key in Settings → KOVA AI. It stays in your OS keychain. Prefer local? Pick Ollama — no key needed.',
      ],
    ]);
    await session.saved();
    expect(files.size).toBe(1);
    expect(session.isBusy()).toBe(false);
  });

  it('ignores blank text and names an unknown provider', async () => {
    const { host } = makeHost();
    const session = new AssistantSession(host);
    await session.send('   ');
    expect(session.getMessages()).toEqual([]);
    session.setConfig({ providerId: 'nope' });
    await session.send('hi');
    expect(session.getMessages().at(-1)).toMatchObject({ error: true, content: '⚠ Unknown provider: nope' });
  });

  it('sends a self-hosted endpoint no key, even one stored earlier', async () => {
    const { session } = await compatSession(undefined, { 'openai-compat': 'sekret' });
    script = ['hi'];
    await session.send('hello');
    expect(server.requests[0].headers.authorization).toBeUndefined();
  });

  it('keeps "(stopped)" when stopped before the first piece', async () => {
    const { session } = await compatSession();
    server.route('/slow/v1/chat/completions', {
      headers: { 'content-type': 'text/event-stream' },
      pieces: ['', sse({ choices: [{ delta: { content: 'late' } }] })],
      pauseMs: 500,
    });
    session.setConfig({ baseUrl: `${server.base}/slow` });
    const done = session.send('hello');
    await new Promise((r) => setTimeout(r, 100));
    session.stop();
    await done;
    expect(shown(session).at(-1)).toEqual(['assistant', '(stopped)']);
    expect(session.getMessages().at(-1)!.error).toBeUndefined();
  });
});

describe('memory gardening', () => {
  function gardenHost(notes: number) {
    const made = makeHost();
    const ran: string[] = [];
    const logged: string[] = [];
    made.host.memory = {
      ...made.host.memory,
      count: () => notes,
      inventory: async () => ({
        stars: Array.from({ length: notes }, (_, i) => ({
          id: `fact-${i}`,
          type: 'fact',
          created: '2026-01-01',
          body: `b${i}`,
        })),
        profile: '',
      }),
      runMemoryTool: async (c: { command: string; args: Record<string, unknown> }) => {
        ran.push(`${c.command} ${String(c.args.id)}`);
        return { command: c.command, ok: true, output: 'ok' };
      },
    } as unknown as AssistantMemory;
    made.host.agentLog = (kind, msg) => logged.push(`${kind}: ${msg}`);
    return { ...made, ran, logged };
  }

  it('forgets at most 20 stars a pass and reports the cap for the rest', async () => {
    const { host, ran, logged } = gardenHost(13);
    const session = new AssistantSession(host);
    session.setConfig({ providerId: 'openai-compat', baseUrl: server.base });
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    script = [
      Array.from({ length: 25 }, (_, i) => fence('memory.forget', { id: `fact-${i}` })).join('\n'),
      'All tidy.',
    ];
    await session.gardenMemory();
    info.mockRestore();
    expect(ran).toHaveLength(20);
    expect(logged[0]).toBe('garden: pruned star {"id":"fact-0"}');
    const second = JSON.parse(server.requests[1].body) as { messages: { content: string }[] };
    expect(second.messages[1].content).toBe('Tidy your memory now.');
    expect(second.messages.at(-1)!.content.match(/gardening change cap reached this pass/g)).toHaveLength(5);
    expect(server.requests).toHaveLength(2);
  });

  it('ends at once with fewer than four notes', async () => {
    const { host } = gardenHost(3);
    const session = new AssistantSession(host);
    session.setConfig({ providerId: 'openai-compat', baseUrl: server.base });
    await session.gardenMemory();
    expect(server.requests).toHaveLength(0);
  });
});
