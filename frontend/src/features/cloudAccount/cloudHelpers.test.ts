// @vitest-environment happy-dom
// The small pieces: the map of uploaded documents, error classification of the REST client,
// the account page's texts and gravity labels.

import { beforeEach, describe, expect, test, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { installFakeShell } from '../../test/fakeShell';
import { cloudApi, CloudError } from './cloudApi';
import { createCloudDocMap, DOC_MAP_KEY, syncSavedDocToCloud } from './cloudDocMap';
import { setCloudTransport } from './cloudTransport';
import { statsLine, storagePct, syncProgressText, syncRecordText, timeAgoText } from './accountTexts';
import { buildGravityLabels, maybeSyncGravityLabels, setGravityLabelsEnabled } from './gravityLabels';
import { zephStore } from '../library/zephIndex';

const auth = vi.hoisted(() => ({ token: 'tok' as string | null }));
vi.mock('./cloudAuth', () => ({ getAccessToken: async () => auth.token }));

beforeEach(() => {
  localStorage.clear();
  auth.token = 'tok';
  applyCloudConfig({ baseUrl: 'https://cloud.test', authUrl: 'https://auth.test', anonKey: '', signingKey: '' });
});

describe('cloudDocMap', () => {
  test('reads the old form of plain ids and drops values it cannot read', () => {
    localStorage.setItem(
      DOC_MAP_KEY,
      JSON.stringify({ '/a.md': 'id-a', '/b.md': { id: 'id-b', slug: 's', status: 'published' }, '/c.md': 3 }),
    );
    const map = createCloudDocMap();
    expect(map.get('/a.md')).toEqual({ id: 'id-a', slug: '', status: 'unlisted' });
    expect(map.publishedPaths()).toEqual(['/b.md']);
    expect(map.get('/c.md')).toBeNull();
  });

  test('reconcile removes what the cloud no longer has and writes nothing when all match', () => {
    const map = createCloudDocMap();
    map.set('/a.md', { id: 'a', slug: 'sa', status: 'unlisted' });
    const listener = vi.fn();
    map.subscribe(listener);
    map.reconcile([{ id: 'a', slug: 'sa', status: 'unlisted' }]);
    expect(listener).not.toHaveBeenCalled();
    map.reconcile([]);
    expect(map.get('/a.md')).toBeNull();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(map.version).toBe(2);
  });
});

describe('the after-save hook', () => {
  test('a document never uploaded sends nothing; one deleted in the cloud loses its entry quietly', async () => {
    const calls: string[] = [];
    const shell = installFakeShell((call) => void calls.push(call.cmd));
    setCloudTransport(async (input) => {
      calls.push(String(input));
      return new Response('{"error":"not_found"}', { status: 404 });
    });
    const map = createCloudDocMap();
    syncSavedDocToCloud('/never.md', 'text', map);
    map.set('/gone.md', { id: 'g1' });
    syncSavedDocToCloud('/gone.md', 'text', map);
    await vi.waitFor(() => expect(map.get('/gone.md')).toBeNull());
    expect(calls).toEqual(['https://cloud.test/api/docs/g1']);
    expect(shell.calls.some((c) => c.cmd === 'kova_notify')).toBe(false);
  });
});

describe('cloudApi errors', () => {
  test('signed out: nothing is sent', async () => {
    auth.token = null;
    const transport = vi.fn();
    setCloudTransport(transport);
    await expect(cloudApi.listDocs()).rejects.toEqual(new CloudError(401, 'not_signed_in'));
    expect(transport).not.toHaveBeenCalled();
  });

  test.each([
    ['{"error":"quota_exceeded"}', 413, 'quota_exceeded'],
    ['<html>oops</html>', 502, 'unknown'],
  ])('a failure answer %s gives its code', async (body, status, code) => {
    setCloudTransport(async () => new Response(body, { status }));
    await expect(cloudApi.listDocs()).rejects.toEqual(new CloudError(status, code));
  });

  test('a transport failure is the network error', async () => {
    setCloudTransport(async () => {
      throw new TypeError('error sending request: Could not resolve host');
    });
    await expect(cloudApi.quota()).rejects.toEqual(new CloudError(0, 'network'));
  });

  test.each([
    [409, '{"error":"generation_behind","generation":4}', { generationBehind: true, generation: 4 }],
    [409, '{"current_sha":"abc"}', { conflict: true, currentSha: 'abc' }],
    [200, '{"sha":"s1"}', { sha: 's1', generation: 3 }],
  ])('syncPutFile answered %d %s', async (status, body, result) => {
    installFakeShell((call) => (call.cmd === 'cloud_blob_upload' ? { status, body, headers: {} } : '1.0'));
    expect(await cloudApi.syncPutFile('/lib', null, 'dev', 3)).toEqual(result);
  });

  test('syncGetToFile answered 404 gives the generation from the header, 1 without it', async () => {
    installFakeShell((call) =>
      call.cmd === 'cloud_blob_download' ? { status: 404, body: '', headers: { 'x-sync-generation': '3' } } : '1.0',
    );
    expect(await cloudApi.syncGetToFile('/lib', 'dev')).toEqual({ generation: 3 });
    installFakeShell((call) => (call.cmd === 'cloud_blob_download' ? { status: 404, body: '', headers: {} } : '1.0'));
    expect(await cloudApi.syncGetToFile('/lib', 'dev')).toEqual({ generation: 1 });
  });

  test.each([
    ['error sending request: dns error', 'network'],
    ['operation timed out', 'network'],
    ['disk full', 'blob_transfer_failed'],
  ])('a blob command failing with %j is %s', async (text, code) => {
    installFakeShell((call) => {
      if (call.cmd === 'cloud_blob_upload') throw new Error(text);
      return '1.0';
    });
    await expect(cloudApi.syncPutFile('/lib', null, 'dev')).rejects.toEqual(new CloudError(0, code));
  });
});

describe('account texts', () => {
  const now = 1_000_000_000;
  test.each([
    [{ at: now - 90_000, label: 'pushed', ok: true, docs: 1 }, 'Synced 1 doc · 1m ago'],
    [{ at: now - 5_000, label: 'pushed', ok: true }, 'Synced just now'],
    [{ at: now - 300_000, label: 'pushed', ok: true, docs: 3, removed: 2 }, 'Synced 3 docs · 2 removed · 5m ago'],
    [
      { at: now, label: 'pushed', ok: true, docs: 0, warn: 'mass_delete_deferred' },
      'Synced 0 docs · just now · needs attention',
    ],
    [{ at: now, label: 'network', ok: false }, 'Sync failed: no connection'],
    [{ at: now, label: 'strange_thing', ok: false }, 'Sync failed: strange_thing'],
    [null, 'Not synced yet'],
  ])('syncRecordText(%j)', (record, text) => expect(syncRecordText(record, now)).toBe(text));

  test('progress, ages, counts and storage', () => {
    expect(syncProgressText('Uploading library', 1_572_864, 12_582_912)).toBe('Uploading library… 1.5 MB / 12.0 MB');
    expect(syncProgressText('Uploading library', 3, 10)).toBe('Uploading library… 3 / 10');
    expect(syncProgressText('Starting', 0, 0)).toBe('Starting…');
    expect(timeAgoText(now - 7_200_000, now)).toBe('2h ago');
    expect(timeAgoText(now - 3 * 86_400_000, now)).toBe('3d ago');
    expect(statsLine({ chartedBy: 1, galaxies: 1, stars: 0 })).toBe('On 1 star chart · charting 1 galaxy · 0 stars');
    expect(statsLine({ chartedBy: 1, galaxies: 2, stars: 3 })).toBe('On 1 star chart · charting 2 galaxies · 3 stars');
    expect(storagePct({ used: 850, quota: 1000 })).toBe(85);
    expect(storagePct({ pct: 120 })).toBe(120);
    expect(storagePct({ used: 0, quota: 0 })).toBe(0);
  });
});

describe('gravity labels', () => {
  test('tags and categories share counts; folder names need two documents', () => {
    const docs: Record<string, { tags: string[]; category: string | null; folder: string }> = {
      '/n/a/1.md': { tags: ['alpha'], category: null, folder: '/n/a' },
      '/n/a/2.md': { tags: ['alpha', 'solo'], category: null, folder: '/n/a/' },
      '/n/b/3.md': { tags: [], category: 'alpha', folder: '/n/b' },
    };
    const index = { paths: () => Object.keys(docs).sort(), meta: (p: string) => docs[p] as never };
    expect(buildGravityLabels(index)).toEqual([
      { label: 'alpha', kind: 'tag', count: 3 },
      { label: 'solo', kind: 'tag', count: 1 },
      { label: 'a', kind: 'constellation', count: 2 },
    ]);
  });
});

describe('gravity label uploads', () => {
  test('at most daily unless forced, never while off or signed out, never for an empty library', async () => {
    const sent: unknown[] = [];
    setCloudTransport(async (_input, init) => {
      sent.push(JSON.parse(String(init?.body)));
      return new Response('{}', { status: 200 });
    });
    zephStore.clear();
    await maybeSyncGravityLabels(true);
    expect(sent).toHaveLength(0);
    expect(localStorage.getItem('kova-gravity-labels-at')).toBeNull();

    zephStore.ingest([
      { path: '/n/1.md', title: '1', folder: '/n', tags: ['alpha'], category: null, links: [], confidence: null },
    ]);
    await maybeSyncGravityLabels();
    expect(sent).toEqual([{ labels: [{ label: 'alpha', kind: 'tag', count: 1 }] }]);
    await maybeSyncGravityLabels();
    expect(sent).toHaveLength(1);
    await maybeSyncGravityLabels(true);
    expect(sent).toHaveLength(2);

    auth.token = null;
    await maybeSyncGravityLabels(true);
    auth.token = 'tok';
    setGravityLabelsEnabled(false);
    await maybeSyncGravityLabels(true);
    expect(sent).toHaveLength(2);
    setGravityLabelsEnabled(true);
    zephStore.clear();
  });
});
