// @vitest-environment happy-dom
// The cloud commands against the local cloud fake: argument checks, what goes up for a
// protected document and for drafts, error texts, and the account status while signed out.

import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { join } from 'node:path';
import { startCloudAccountService, type FakeCloudService } from '../../../../tests/e2e/fakes/cloudAccountService.mjs';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { useAppStore } from '../../core/store/appStore';
import { createTab } from '../../core/store/slices/tabsSlice';
import { CloudError } from './cloudApi';
import { cloudDocMap } from './cloudDocMap';
import { setCloudTransport } from './cloudTransport';
import { installDiskShell, type DiskShell } from './testing/diskShell';
import { cloudCommands, cloudErrorText, draftKey } from './cloudCommands';
import { zephStore } from '../library/zephIndex';

const auth = vi.hoisted(() => ({ token: 'test-token' as string | null }));
vi.mock('./cloudAuth', () => ({
  getAccessToken: async () => auth.token,
  getSession: async () => (auth.token ? { user: { id: 'u1' } } : null),
  signInPassword: vi.fn(async () => ({})),
  onCloudAuthChange: () => () => {},
}));

const confirm = vi.hoisted(() => ({ messages: [] as string[], answer: true }));
vi.mock('../../core/host/confirm', () => ({
  appConfirm: async (options: { message: string }) => {
    confirm.messages.push(options.message);
    return confirm.answer;
  },
}));

let cloud: FakeCloudService;
let shell: DiskShell;
const run = (id: string, arg?: unknown) =>
  cloudCommands()
    .find((c) => c.id === id)!
    .run(arg);
const notified = () => shell.calls.filter((c) => c.cmd === 'kova_notify').map((c) => c.args.body);

beforeAll(async () => {
  cloud = await startCloudAccountService();
  cloud.state.tokens.set('test-token', [...cloud.state.accounts.values()][0].id);
  applyCloudConfig({ baseUrl: cloud.url, authUrl: cloud.url, anonKey: '', signingKey: '' });
});
afterAll(async () => {
  setCloudTransport(null);
  await cloud.close();
  shell?.remove();
});
beforeEach(() => {
  shell?.remove();
  shell = installDiskShell();
  setCloudTransport((input, init) => fetch(input, init));
  auth.token = 'test-token';
  cloud.state.docs.clear();
  useAppStore.setState({ tabs: [], activeTabId: null });
});

function openTab(overrides: Parameters<typeof createTab>[2]) {
  const tab = createTab(null, 'doc', overrides);
  useAppStore.setState((s) => ({ tabs: [...s.tabs, tab], activeTabId: tab.id }));
  return tab;
}

describe('cloud commands', () => {
  test('sign-in without both fields asks for them and sends nothing', async () => {
    const before = cloud.state.requests.length;
    expect(await run('kova.cloud.signIn', { email: 'ann@example.com', password: '' })).toBe('need {email, password}');
    expect(await run('kova.cloud.signIn')).toBe('need {email, password}');
    expect(cloud.state.requests.length).toBe(before);
  });

  test('uploading with no document tab open says so', async () => {
    openTab({ kind: 'canvas' } as never);
    expect(await run('kova.cloud.uploadCurrent')).toBe('upload-failed (see notification)');
    expect(notified()).toContain('No document open.');
    expect(await run('kova.cloud.publishCurrent')).toBeUndefined();
  });

  test('an unlocked read-protected document goes up only in its protected form', async () => {
    const file = join(shell.home, 'secret.md');
    const protectedForm = '---\nkova-protect: read\n---\n\n```kova-encrypted\nAAAA\n```\n';
    shell.write(file, protectedForm);
    openTab({
      path: file,
      name: 'secret.md',
      rawMarkdown: '# my plain secret\n',
      protectMode: 'read',
      protectUnlocked: true,
    });
    expect(await run('kova.cloud.uploadCurrent')).toMatch(/^uploaded /);
    const [doc] = [...cloud.state.docs.values()];
    expect(doc.content).not.toContain('my plain secret');
    expect(doc.content).toContain('kova-encrypted');
    expect(shell.read(file)).not.toContain('my plain secret');
  });

  test('two unsaved drafts of the same name get two cloud copies', async () => {
    const first = openTab({ path: '', name: 'Untitled.md', rawMarkdown: 'first draft' });
    await run('kova.cloud.uploadCurrent');
    const second = openTab({ path: '', name: 'Untitled.md', rawMarkdown: 'second draft' });
    await run('kova.cloud.uploadCurrent');
    expect(cloud.state.docs.size).toBe(2);
    expect(cloudDocMap.get(draftKey(first.id))?.id).not.toBe(cloudDocMap.get(draftKey(second.id))?.id);
    expect([...cloud.state.docs.values()].map((d) => d.content).sort()).toEqual(['first draft', 'second draft']);
  });

  test('a stale mapping is replaced by a new upload', async () => {
    const file = join(shell.home, 'n.md');
    shell.write(file, '---\nkova_id: 01J0000000000000000000000A\n---\nbody\n');
    openTab({ path: file, name: 'n.md', rawMarkdown: shell.read(file) });
    cloudDocMap.set(file, { id: 'gone', slug: 'old' });
    expect(await run('kova.cloud.uploadCurrent')).toMatch(/^uploaded /);
    expect(cloudDocMap.get(file)?.id).not.toBe('gone');
  });

  test('signed out, the account status says so and uploads ask to sign in', async () => {
    auth.token = null;
    expect(await run('kova.cloud.accountStatus')).toBe('{"signedIn":false}');
    openTab({ path: '', name: 'x.md', rawMarkdown: 'x' });
    expect(await run('kova.cloud.uploadCurrent')).toBe('upload-failed (see notification)');
    expect(notified()).toContain('Sign in first (Settings → Cloud).');
  });

  test('a book of three chapters, one never uploaded, publishes two and names the skipped one', async () => {
    const doc = (path: string, title: string) => ({
      path,
      title,
      folder: '/b',
      tags: [],
      category: null,
      links: [],
      confidence: null,
    });
    zephStore.clear();
    zephStore.ingest([doc('/b/Ch1.md', 'Ch1'), doc('/b/Ch2.md', 'Ch2'), doc('/b/Ch3.md', 'Ch3')]);
    cloudDocMap.set('/b/Ch1.md', { id: 'c1' });
    cloudDocMap.set('/b/Ch3.md', { id: 'c3' });
    confirm.messages.length = 0;
    const book = '---\nkind: book\n---\n- [[Ch1]]\n- [[Ch2]]\n- [[Ch3]]\n';
    openTab({ path: '/b/Book.md', name: 'Book.md', rawMarkdown: book });
    expect(await run('kova.cloud.publishCurrent')).toBe('book-published Book');
    expect(confirm.messages).toEqual(['Publish “Book” (2 chapters; skipping 1 unpublished) to Kova Cloud?']);
    expect(notified()).toContain('Book published · 2 chapters · skipped: Ch2');
    // a second time updates the same collection
    expect(await run('kova.cloud.publishCurrent')).toBe('book-published Book');
    expect(cloud.state.requests.filter((r) => r.path.startsWith('/api/collections')).map((r) => r.method)).toEqual([
      'POST',
      'PUT',
    ]);
    zephStore.clear();
  });

  test.each([
    [new CloudError(401, 'not_signed_in'), 'Sign in first (Settings → Cloud).'],
    [new CloudError(413, 'blob_too_large'), 'Storage quota exceeded.'],
    [new CloudError(500, 'unknown'), 'Cloud error: unknown'],
    [new Error('boom'), 'boom'],
  ])('cloudErrorText(%s)', (err, text) => expect(cloudErrorText(err)).toBe(text));
});
