import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type FakeHttpServer, startFakeHttpServer } from '../../test/fakeHttpServer';
import { keyShapeHint, testProviderConnection } from './connection';
import { type HttpFetch, setHttpClient } from './http';
import { setServiceAddresses } from './serviceAddresses';

let server: FakeHttpServer;
beforeAll(async () => {
  server = await startFakeHttpServer();
  setHttpClient(globalThis.fetch as unknown as HttpFetch);
  setServiceAddresses({ anthropic: server.base, openai: server.base, gemini: server.base });
});
afterAll(async () => {
  setHttpClient(null);
  setServiceAddresses(null);
  await server.close();
});

describe('testProviderConnection', () => {
  it.each([
    ['claude', 200, { ok: true, detail: '✓ Connected — key works' }],
    ['openai', 401, { ok: false, detail: '✗ Rejected (HTTP 401) — check the API key' }],
    ['claude', 500, { ok: false, detail: '✗ HTTP 500' }],
    ['openai-compat', 404, { ok: true, detail: '✓ Endpoint reachable (models list: HTTP 404)' }],
  ])('%s answering %i gives %j', async (id, status, result) => {
    server.route('/v1/models', { status, pieces: ['{}'] });
    expect(await testProviderConnection(id, 'k', server.base)).toEqual(result);
  });

  it('sends each provider its key header, and the endpoint a key only when there is one', async () => {
    server.route('/v1beta/models', { pieces: ['{}'] });
    await testProviderConnection('google', 'AIza1', '');
    expect(server.requests.at(-1)!.headers['x-goog-api-key']).toBe('AIza1');
    server.route('/v1/models', { pieces: ['{}'] });
    await testProviderConnection('openai-compat', '', `${server.base}/`);
    expect(server.requests.at(-1)!.headers.authorization).toBeUndefined();
  });

  it('reports an unreachable endpoint and an unknown provider', async () => {
    const down = await testProviderConnection('openai-compat', '', 'http://127.0.0.1:9');
    expect(down.ok).toBe(false);
    expect(down.detail.startsWith("✗ Can't reach the endpoint — ")).toBe(true);
    expect(await testProviderConnection('chatgpt', '', '')).toEqual({
      ok: false,
      detail: "No test for provider 'chatgpt'",
    });
  });
});

describe('keyShapeHint', () => {
  it.each([
    ['claude', 'sk-ant-abc', null],
    ['claude', 'abc', "Doesn't look like a sk-ant-… key — saved anyway"],
    ['search-tavily', 'x', "Doesn't look like a tvly-… key — saved anyway"],
    ['search-brave', 'x', null],
  ])('%s %s', (name, key, hint) => {
    expect(keyShapeHint(name, key)).toBe(hint);
  });
});
