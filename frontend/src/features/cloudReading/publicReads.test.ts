import { createHmac } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { installFakeCloudShell } from '../../test/fakeCloudShell';
import { cloudPublicGet, platformOf, resetPublicReads, signedReadHeaders, signReadRequest } from './publicReads';

const KEY = 'ad88e6b115b3a1a787a0ec741b7a973a6115aefbfedff7f2ce0211b3e3ddc0ca';
const config = (signingKey: string) =>
  applyCloudConfig({ baseUrl: 'http://127.0.0.1:9', authUrl: 'http://127.0.0.1:9', anonKey: '', signingKey });

beforeEach(() => {
  resetPublicReads();
  config(KEY);
});
afterEach(() => config(KEY));

describe('signed reads', () => {
  it('signs seconds, the upper-cased method and the path, keyed by the text of the key', async () => {
    const now = 1_700_000_123_987;
    const header = await signReadRequest('get', '/api/p/abc/raw', now);
    const mac = createHmac('sha256', Buffer.from(KEY, 'utf8')).update('1700000123\nGET\n/api/p/abc/raw').digest('hex');
    expect(header).toBe(`v1.1700000123.${mac}`);
    expect(header).toMatch(/^v1\.\d+\.[0-9a-f]{64}$/);
  });

  it('adds the extra headers without changing the signature', async () => {
    installFakeCloudShell();
    const plain = await signedReadHeaders('GET', '/api/p/abc/raw');
    const withTag = await signedReadHeaders('GET', '/api/p/abc/raw', { 'If-None-Match': '"t1"' });
    expect(Object.keys(withTag)).toEqual(['X-Kova-Sig', 'User-Agent', 'If-None-Match']);
    expect(withTag['X-Kova-Sig'].split('.')[2]).toBe(plain['X-Kova-Sig'].split('.')[2]);
    expect(withTag['User-Agent']).toMatch(/^kova-md\/1\.4\.11 \((linux|macos|windows|android)\)$/);
  });

  it('says "dev" when the version cannot be read', async () => {
    const shell = installFakeCloudShell();
    shell.version = new Error('no app');
    expect((await signedReadHeaders('GET', '/api/discover/universe'))['User-Agent']).toMatch(/^kova-md\/dev \(/);
  });

  it('goes out unsigned, with the extra headers alone, when there is no key', async () => {
    installFakeCloudShell();
    config('');
    expect(await signedReadHeaders('GET', '/api/p/abc/raw', { 'If-None-Match': 'x' })).toEqual({
      'If-None-Match': 'x',
    });
  });

  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X) Win', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64)', 'windows'],
    ['Mozilla/5.0 (Linux; Android 14; Mac Win)', 'android'],
  ])('the platform of %s is %s', (agent, platform) => {
    expect(platformOf(agent)).toBe(platform);
  });
});

describe('public reads', () => {
  it('sends no extra headers and fails with the status number', async () => {
    const shell = installFakeCloudShell((r) =>
      r.url.endsWith('/ok') ? { status: 200, body: '{"docs":[1]}' } : { status: 404, body: 'gone' },
    );
    expect(await cloudPublicGet('/api/ok')).toEqual({ docs: [1] });
    await expect(cloudPublicGet('/api/missing')).rejects.toThrow(/^404$/);
    expect(shell.requests.map((r) => [r.url, r.headers])).toEqual([
      ['http://127.0.0.1:9/api/ok', {}],
      ['http://127.0.0.1:9/api/missing', {}],
    ]);
  });
});
