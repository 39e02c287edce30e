import { describe, expect, it, vi } from 'vitest';
import type { CommunityPluginEntry } from '../../core/plugins/localPluginTypes';
import {
  type CommunityEnvironment,
  fetchCommunityIndex,
  installCommunityPlugin,
  isSafePluginId,
  sha256Hex,
} from './community';

const SCRIPT = 'module.exports = { activate() {} };';

function environment(pages: Record<string, { status?: number; text: string }>, folder: string | null = '/lib') {
  const written = new Map<string, string>();
  const env: CommunityEnvironment = {
    indexUrl: 'https://index.test/community-plugins.json',
    zephFolder: () => folder,
    get: vi.fn(async (url: string) => {
      const page = pages[url] ?? { status: 404, text: '' };
      return { status: page.status ?? 200, statusText: page.status ? 'Not Found' : 'OK', text: page.text };
    }),
    ensureFile: vi.fn(async (path: string, content: string) => written.has(path) || written.set(path, content)),
    writeFile: vi.fn(async (path: string, content: string) => written.set(path, content)),
    reload: vi.fn(async () => {}),
    sha256Hex,
  };
  return { env, written };
}

const entry = (over: Partial<CommunityPluginEntry> = {}): CommunityPluginEntry => ({
  id: 'word-goal',
  name: 'Word goal',
  version: '1.0.0',
  download: { manifest: 'https://cdn.test/m.json', main: 'https://cdn.test/main.js' },
  ...over,
});
const pages = {
  'https://cdn.test/m.json': { text: JSON.stringify({ id: 'word-goal', name: 'Word goal', version: '1.0.0' }) },
  'https://cdn.test/main.js': { text: SCRIPT },
};

describe('the community index', () => {
  it('keeps only usable entries with plain ids, in index order', async () => {
    const plugins = [
      entry(),
      entry({ id: '../../.config/autostart' }),
      entry({ id: '..' }),
      { id: 'no-download', name: 'x', version: '1' },
      entry({ id: 'b.c_d-1' }),
    ];
    const { env } = environment({ 'https://index.test/community-plugins.json': { text: JSON.stringify({ plugins }) } });
    expect((await fetchCommunityIndex(env)).map((e) => e.id)).toEqual(['word-goal', 'b.c_d-1']);
  });

  it.each([
    [{ status: 404, text: '' }, '404 Not Found — https://index.test/community-plugins.json'],
    [{ text: '{nope' }, /^community index is not valid JSON: /],
    [{ text: '{"list": []}' }, 'community index has no `plugins` array'],
  ])('fails on %o', async (page, message) => {
    const { env } = environment({ 'https://index.test/community-plugins.json': page });
    await expect(fetchCommunityIndex(env)).rejects.toThrow(message);
  });

  it.each([
    ['a', true],
    ['.', false],
    ['..', false],
    ['a/b', false],
    ['a\\b', false],
    ['', false],
  ])('isSafePluginId(%o) = %s', (id, safe) => {
    expect(isSafePluginId(id)).toBe(safe);
  });
});

describe('installing a community plugin', () => {
  it('writes manifest.json and main.js into its folder and reloads', async () => {
    const { env, written } = environment(pages);
    await installCommunityPlugin(env, entry({ sha256: (await sha256Hex(SCRIPT)).toUpperCase() }));
    expect(written.get('/lib/.kova/plugins/word-goal/main.js')).toBe(SCRIPT);
    expect(JSON.parse(written.get('/lib/.kova/plugins/word-goal/manifest.json')!).id).toBe('word-goal');
    expect(env.reload).toHaveBeenCalled();
  });

  it.each([
    [
      'a script that does not match its SHA-256',
      entry({ sha256: '00'.repeat(32) }),
      pages,
      /does not match the index's SHA-256/,
    ],
    ['an id that would leave the plugins folder', entry({ id: '../x' }), pages, /is not a usable plugin id/],
    [
      'a manifest naming another id',
      entry(),
      { ...pages, 'https://cdn.test/m.json': { text: JSON.stringify({ id: 'other', name: 'n', version: '1' }) } },
      "manifest.id 'other' must equal the folder name 'word-goal'",
    ],
  ])('refuses %s and writes nothing', async (_name, given, served, message) => {
    const { env, written } = environment(served);
    await expect(installCommunityPlugin(env, given)).rejects.toThrow(message);
    expect(written.size).toBe(0);
  });

  it('needs a library folder', async () => {
    const { env } = environment(pages, null);
    await expect(installCommunityPlugin(env, entry())).rejects.toThrow(
      'Set your Zeph folder first (Settings → General) — plugins install into it.',
    );
  });
});
