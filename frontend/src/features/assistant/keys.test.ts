import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { type FakeHttpServer, startFakeHttpServer } from '../../test/fakeHttpServer';
import { installFakeShell } from '../../test/fakeShell';
import { type HttpFetch, setHttpClient } from './http';
import {
  accountClaims,
  freshChatGptTokens,
  pkceChallenge,
  randomUrlToken,
  signInChatGpt,
  tokensFromResponse,
} from './keys';
import { setServiceAddresses } from './serviceAddresses';

let server: FakeHttpServer;
beforeAll(async () => {
  server = await startFakeHttpServer();
  setHttpClient(globalThis.fetch as unknown as HttpFetch);
  setServiceAddresses({ openaiAuth: server.base });
  vi.stubEnv('VITE_KOVA_CHATGPT_CLIENT_ID', 'app_TESTCLIENT0000000000000000');
});
afterAll(async () => {
  vi.unstubAllEnvs();
  setHttpClient(null);
  setServiceAddresses(null);
  await server.close();
});

const jwt = (payload: unknown) => `h.${btoa(JSON.stringify(payload)).replace(/=+$/, '')}.s`;

function shell(capture: (authorizeUrl: string) => string, taken: number[] = []) {
  const secrets = new Map<string, string>();
  let opened = '';
  const fake = installFakeShell(({ cmd, args }) => {
    if (cmd === 'oauth_bind') return (args.ports as number[]).find((p) => !taken.includes(p));
    if (cmd === 'oauth_capture') return new Promise((r) => setTimeout(() => r(capture(opened)), 10));
    if (cmd === 'cloud_secret_get') return secrets.get(String(args.account)) ?? null;
    if (cmd === 'cloud_secret_set') secrets.set(String(args.account), String(args.value));
    return null;
  });
  const services = {
    openUrl: async (url: string) => {
      opened = url;
    },
  };
  return { secrets, services, fake, opened: () => opened };
}

describe('the ChatGPT sign-in', () => {
  it('binds the first free port, sends S256 PKCE, exchanges the code and stores the tokens', async () => {
    const access = jwt({ 'https://api.openai.com/auth': { chatgpt_account_id: 'acc-1', chatgpt_plan_type: 'plus' } });
    server.route('/oauth/token', {
      headers: { 'content-type': 'application/json' },
      pieces: [JSON.stringify({ access_token: access, refresh_token: 'r', expires_in: 100 })],
    });
    const s = shell((url) => `code=abc&state=${new URL(url).searchParams.get('state')}`, [1455]);
    const tokens = await signInChatGpt(s.services);
    expect(tokens).toMatchObject({ accessToken: access, refreshToken: 'r', accountId: 'acc-1', plan: 'plus' });
    const authorize = new URL(s.opened());
    expect(authorize.searchParams.get('redirect_uri')).toBe('http://localhost:8080/auth/callback');
    expect(authorize.searchParams.get('code_challenge_method')).toBe('S256');
    // The capture is told the state, so that a forged redirect without it does not end the wait.
    const captureCall = s.fake.calls.find((c) => c.cmd === 'oauth_capture');
    expect(captureCall?.args).toEqual({ timeoutSecs: 300, state: authorize.searchParams.get('state') });
    const form = new URLSearchParams(server.requests.at(-1)!.body);
    expect(form.get('grant_type')).toBe('authorization_code');
    expect(await pkceChallenge(form.get('code_verifier')!)).toBe(authorize.searchParams.get('code_challenge'));
    expect(JSON.parse(s.secrets.get('kova-ai/chatgpt-oauth')!).accountId).toBe('acc-1');
  });

  it.each([
    ['error=access_denied&state=x', 'sign-in was denied (access_denied)'],
    ['code=abc&state=other', 'sign-in state mismatch — please try again'],
  ])('fails on %j and stores nothing', async (query, message) => {
    const s = shell(() => query);
    await expect(signInChatGpt(s.services)).rejects.toThrow(message);
    expect(s.secrets.size).toBe(0);
  });

  it('makes url tokens of the right length', () => {
    expect(randomUrlToken(32)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(randomUrlToken(64)).toHaveLength(86);
  });
});

describe('tokens', () => {
  it('keeps the old refresh token and expires in an hour when the reply names neither', () => {
    const t = tokensFromResponse({ access_token: 'not-a-jwt' }, 'old');
    expect(t.refreshToken).toBe('old');
    expect(t.expiresAt - Date.now()).toBeGreaterThan(3_590_000);
    expect(accountClaims('not-a-jwt')).toEqual({ accountId: '' });
    expect(() => tokensFromResponse({}, '')).toThrow('token response has no access_token');
  });

  it.each([
    [59_000, true],
    [61_000, false],
  ])('tokens that expire in %i ms are refreshed: %s', async (inMs, refreshed) => {
    server.route('/oauth/token', {
      headers: { 'content-type': 'application/json' },
      pieces: ['{"access_token":"fresh"}'],
    });
    const s = shell(() => '');
    s.secrets.set(
      'kova-ai/chatgpt-oauth',
      JSON.stringify({ accessToken: 'stored', refreshToken: 'r', accountId: '', expiresAt: Date.now() + inMs }),
    );
    expect((await freshChatGptTokens())!.accessToken).toBe(refreshed ? 'fresh' : 'stored');
  });

  it('counts a stored value that is not JSON as signed out', async () => {
    const s = shell(() => '');
    s.secrets.set('kova-ai/chatgpt-oauth', 'garbage');
    expect(await freshChatGptTokens()).toBeNull();
  });
});
