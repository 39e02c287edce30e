import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { type FakeHttpServer, sse, startFakeHttpServer } from '../../test/fakeHttpServer';
import { installFakeShell } from '../../test/fakeShell';
import { MAX_TOKENS_NOTE } from './decoders';
import { type HttpFetch, setHttpClient } from './http';
import { ProviderError } from './providerError';
import { claudeWebSearchTool, compatBase, findProvider, type ProviderRequest } from './providers';
import { setServiceAddresses } from './serviceAddresses';

let server: FakeHttpServer;

beforeAll(async () => {
  server = await startFakeHttpServer();
  setHttpClient(globalThis.fetch as unknown as HttpFetch);
  setServiceAddresses({
    anthropic: server.base,
    openai: server.base,
    chatgpt: server.base,
    openaiAuth: server.base,
    gemini: server.base,
    ollama: server.base,
  });
});
afterAll(async () => {
  setHttpClient(null);
  setServiceAddresses(null);
  await server.close();
});
afterEach(() => {
  server.requests.length = 0;
});

const request = (over: Partial<ProviderRequest> = {}): ProviderRequest => ({
  model: 'm',
  system: 'sys',
  messages: [{ role: 'user', content: 'hi' }],
  ...over,
});

async function answer(id: string, key = 'k', over: Partial<ProviderRequest> = {}): Promise<string> {
  let text = '';
  for await (const piece of findProvider(id)!.stream(request(over), key)) text += piece;
  return text;
}

const SSE = { 'content-type': 'text/event-stream' };
const lastBody = () => JSON.parse(server.requests.at(-1)!.body) as Record<string, unknown>;

describe('Claude', () => {
  it('streams text, marks a web search with its results and ends with the max-tokens note', async () => {
    server.route('/v1/messages', {
      headers: SSE,
      pieces: [
        sse(
          { type: 'message_start' },
          {
            type: 'content_block_start',
            content_block: { type: 'server_tool_use', name: 'web_search', input: { query: 'kova' } },
          },
          { type: 'content_block_start', content_block: { type: 'web_search_tool_result', content: [{}] } },
        ),
        sse({ type: 'content_block_delta', delta: { type: 'text_delta', text: 'Hel' } }).slice(0, 20),
        sse({ type: 'content_block_delta', delta: { type: 'text_delta', text: 'Hel' } }).slice(20),
        sse({ type: 'content_block_delta', delta: { type: 'text_delta', text: 'lo' } }),
        sse({ type: 'message_delta', delta: { stop_reason: 'max_tokens' } }, '[DONE]'),
      ],
    });
    const text = await answer('claude', 'sk-ant-x', { webSearch: true, model: 'claude-haiku-4-5' });
    expect(text).toBe(`\n\n🔍 Searching the web: “kova”\n\n_Found 1 result._\n\nHello\n\n${MAX_TOKENS_NOTE}`);
    const req = server.requests.at(-1)!;
    expect(req.headers['x-api-key']).toBe('sk-ant-x');
    expect(req.headers['anthropic-version']).toBe('2023-06-01');
    expect(Object.keys(lastBody())).toEqual(['model', 'max_tokens', 'system', 'tools', 'messages', 'stream']);
    expect(lastBody().tools).toEqual([{ type: 'web_search_20250305', name: 'web_search' }]);
  });

  it('raises the stream error, the HTTP error with its excerpt, and the key error without a request', async () => {
    server.route('/v1/messages', { headers: SSE, pieces: [sse({ type: 'error', error: { message: 'overloaded' } })] });
    await expect(answer('claude')).rejects.toThrow('overloaded');
    server.route('/v1/messages', { status: 429, pieces: ['x'.repeat(400)] });
    const err = await answer('claude').catch((e: unknown) => e as ProviderError);
    expect(err).toMatchObject({ name: 'ProviderError', status: 429, message: `Claude API 429: ${'x'.repeat(300)}` });
    const before = server.requests.length;
    await expect(answer('claude', '')).rejects.toMatchObject({
      status: 401,
      message: 'Anthropic API key not set (add it in Settings)',
    });
    expect(server.requests.length).toBe(before);
  });

  it.each([
    ['claude-sonnet-5', 'web_search_20260209'],
    ['claude-opus-5', 'web_search_20260209'],
    ['claude-haiku-4-5', 'web_search_20250305'],
  ])('offers %s the web search tool %s', (model, type) => {
    expect(claudeWebSearchTool(model).type).toBe(type);
  });
});

describe('OpenAI Responses', () => {
  it('streams deltas with the search marker and ends an incomplete answer with its reason', async () => {
    server.route('/v1/responses', {
      headers: SSE,
      pieces: [
        sse(
          { type: 'response.output_item.added', item: { type: 'web_search_call', action: { query: 'q' } } },
          { type: 'response.output_text.delta', delta: 'Hi' },
          { type: 'response.incomplete', response: { incomplete_details: { reason: 'content_filter' } } },
        ),
      ],
    });
    const text = await answer('openai', 'sk-1', { maxTokens: 0 });
    expect(text).toBe('\n\n🔍 Searching the web: “q”\n\nHi\n\n_The response stopped early (content_filter)._');
    expect(server.requests.at(-1)!.headers.authorization).toBe('Bearer sk-1');
    expect(lastBody()).toEqual({
      model: 'm',
      instructions: 'sys',
      input: [{ role: 'user', content: 'hi' }],
      stream: true,
    });
  });

  it('raises a failed response with its message', async () => {
    server.route('/v1/responses', {
      headers: SSE,
      pieces: [sse({ type: 'response.failed', response: { error: { message: 'nope' } } })],
    });
    await expect(answer('openai')).rejects.toThrow('nope');
  });
});

describe('Gemini', () => {
  it('URL-encodes the model, joins parts and lists each grounding source once', async () => {
    const chunk = (text: string, uri: string) => ({
      candidates: [
        {
          content: { parts: [{ text }, {}] },
          groundingMetadata: { groundingChunks: [{ web: { uri, title: 'T' } }, { web: { uri: '' } }] },
        },
      ],
    });
    server.route('/v1beta/models/a%2Fb%3Ac:streamGenerateContent', {
      headers: SSE,
      pieces: [sse(chunk('A', 'https://x'), chunk('B', 'https://x'))],
    });
    const text = await answer('google', 'AIza', { model: 'a/b:c', maxTokens: 100 });
    expect(text).toBe('AB\n\n_Sources:_\n- [T](https://x)\n');
    expect(server.requests.at(-1)!.path).toBe('/v1beta/models/a%2Fb%3Ac:streamGenerateContent?alt=sse');
    expect(lastBody().generationConfig).toEqual({ maxOutputTokens: 100 });
  });
});

describe('Ollama', () => {
  it('reads NDJSON lines, the last one without a line break', async () => {
    server.route('/api/chat', {
      pieces: ['{"message":{"content":"a"}}\n{"message":', '{"content":"b"}}\n{"message":{"content":"c"}}'],
    });
    expect(await answer('ollama', '')).toBe('abc');
    expect(lastBody()).toMatchObject({ stream: true, think: false, options: { num_ctx: 16384 } });
    expect((lastBody().messages as unknown[])[0]).toEqual({ role: 'system', content: 'sys' });
  });
});

describe('OpenAI-compatible endpoint', () => {
  it('sends the key when one is given, and none otherwise', async () => {
    server.route('/v1/chat/completions', {
      headers: SSE,
      pieces: [sse({ choices: [{ delta: { content: 'ok' } }] }, '[DONE]')],
    });
    expect(await answer('openai-compat', 'local-key', { baseUrl: `${server.base}///` })).toBe('ok');
    expect(server.requests.at(-1)!.headers.authorization).toBe('Bearer local-key');
    await answer('openai-compat', '', { baseUrl: server.base });
    expect(server.requests.at(-1)!.headers.authorization).toBeUndefined();
  });

  it('reads a plain JSON reply once, and its error member as the failure', async () => {
    server.route('/v1/chat/completions', {
      headers: { 'content-type': 'application/json' },
      pieces: ['{"choices":[{"message":{"content":"whole"}}]}'],
    });
    expect(await answer('openai-compat', '', { baseUrl: server.base })).toBe('whole');
    server.route('/v1/chat/completions', {
      headers: { 'content-type': 'application/json' },
      pieces: ['{"error":{"message":"bad model"}}'],
    });
    await expect(answer('openai-compat', '', { baseUrl: server.base })).rejects.toThrow('bad model');
  });

  it('names the base when the endpoint cannot be reached', async () => {
    await expect(answer('openai-compat', '', { baseUrl: 'http://127.0.0.1:9' })).rejects.toThrow(
      /^Can't reach the endpoint at http:\/\/127\.0\.0\.1:9\. Check the endpoint URL/,
    );
  });

  it.each([
    ['', 'http://localhost:8000'],
    ['http://h:1//', 'http://h:1'],
    ['  http://h:2 ', 'http://h:2'],
  ])('uses the base %j as %s', (given, base) => {
    expect(compatBase(given)).toBe(base);
  });
});

describe('ChatGPT', () => {
  function secrets(initial: Record<string, string>) {
    const store = new Map(Object.entries(initial));
    installFakeShell(({ cmd, args }) => {
      if (cmd === 'cloud_secret_get') return store.get(String(args.account)) ?? null;
      if (cmd === 'cloud_secret_set') store.set(String(args.account), String(args.value));
      return null;
    });
    return store;
  }
  const tokens = (over = {}) =>
    JSON.stringify({
      accessToken: 'old',
      refreshToken: 'r1',
      accountId: 'acct',
      expiresAt: Date.now() + 3_600_000,
      ...over,
    });

  it('refreshes once after a 401 and sends the same body again with the new token', async () => {
    const store = secrets({ 'kova-ai/chatgpt-oauth': tokens() });
    let calls = 0;
    server.route('/backend-api/codex/responses', () =>
      ++calls === 1
        ? { status: 401, pieces: ['expired'] }
        : { headers: SSE, pieces: [sse({ type: 'response.output_text.delta', delta: 'yo' })] },
    );
    server.route('/oauth/token', {
      headers: { 'content-type': 'application/json' },
      pieces: ['{"access_token":"new"}'],
    });
    expect(await answer('chatgpt', '')).toBe('yo');
    const sent = server.requests.filter((r) => r.path === '/backend-api/codex/responses');
    expect(sent.map((r) => r.headers.authorization)).toEqual(['Bearer old', 'Bearer new']);
    expect(sent[0].body).toBe(sent[1].body);
    expect(sent[0].headers['chatgpt-account-id']).toBe('acct');
    expect(JSON.parse(store.get('kova-ai/chatgpt-oauth')!).refreshToken).toBe('r1');
  });

  it.each([
    [401, ' — if this persists'],
    [500, ''],
  ])('raises status %i with the 4xx suffix only for 4xx', async (status, suffix) => {
    secrets({ 'kova-ai/chatgpt-oauth': tokens() });
    server.route('/backend-api/codex/responses', { status, pieces: ['no'] });
    server.route('/oauth/token', {
      headers: { 'content-type': 'application/json' },
      pieces: ['{"access_token":"new"}'],
    });
    const err = (await answer('chatgpt', '').catch((e: unknown) => e)) as ProviderError;
    expect(err.status).toBe(status);
    expect(err.message.startsWith(`ChatGPT API ${status}: no${suffix}`)).toBe(true);
  });

  it('makes no request without stored tokens', async () => {
    secrets({});
    const before = server.requests.length;
    await expect(answer('chatgpt', '')).rejects.toMatchObject({
      status: 401,
      message: 'Not signed in to ChatGPT — use Sign in with ChatGPT in Settings.',
    });
    expect(server.requests.length).toBe(before);
  });
});
