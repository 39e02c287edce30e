// @vitest-environment happy-dom
// Library sync rounds against the local cloud fake, the library file in a temporary folder:
// pull, push, merge of a newer cloud library, generation resets and the corrupt streak.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { join } from 'node:path';
import { startCloudAccountService, type FakeCloudService } from '../../../../tests/e2e/fakes/cloudAccountService.mjs';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { setCloudTransport } from './cloudTransport';
import { installDiskShell, type DiskShell } from './testing/diskShell';
import {
  applyGenerationReset,
  cloudLooksCorrupt,
  lastSync,
  recordSyncOutcome,
  syncNow,
  syncProgress,
  SYNC_RECORDED_EVENT,
} from './librarySync';

vi.mock('./cloudAuth', () => ({
  getAccessToken: async () => 'test-token',
  getSession: async () => ({ user: { id: 'u1' } }),
}));
const persist = vi.hoisted(() => ({
  rehydrate: vi.fn(async () => {}),
  armWatcher: vi.fn(async () => {}),
  ingestPaths: vi.fn(async () => 0),
  resetLibrary: vi.fn(async () => ({ trashed: 0 })),
  touchLibrary: vi.fn(async () => null),
}));
vi.mock('../library/zephPersist', () => ({ zephPersist: persist }));

let cloud: FakeCloudService;
let shell: DiskShell;
let lib: string;

beforeAll(async () => {
  cloud = await startCloudAccountService();
  const account = [...cloud.state.accounts.values()][0];
  cloud.state.tokens.set('test-token', account.id);
  applyCloudConfig({ baseUrl: cloud.url, authUrl: cloud.url, anonKey: '', signingKey: '' });
});
afterAll(async () => {
  setCloudTransport(null);
  await cloud.close();
});
beforeEach(() => {
  shell = installDiskShell();
  setCloudTransport((input, init) => fetch(input, init));
  lib = join(shell.home, '.orrery', 'kova-md-zeph', 'memory.orrery');
  localStorage.clear();
  cloud.state.blob = null;
  cloud.state.generation = 1;
  vi.clearAllMocks();
});
afterEach(() => shell.remove());

describe('sync rounds', () => {
  test('neither side has a library: noop, not recorded, generation stored', async () => {
    const events = vi.fn();
    window.addEventListener(SYNC_RECORDED_EVENT, events);
    expect(await syncNow()).toMatchObject({ ok: true, action: 'noop' });
    window.removeEventListener(SYNC_RECORDED_EVENT, events);
    expect(events).not.toHaveBeenCalled();
    expect(lastSync()).toBeNull();
    expect(localStorage.getItem('kova-cloud-sync-gen:u1')).toBe('1');
    expect(syncProgress.get()).toEqual({ kind: 'idle' });
  });

  test('no local library and one in the cloud: pulled, then the library view refreshes', async () => {
    cloud.state.blob = { bytes: Buffer.from('cloud library'), sha: 'cafe' };
    expect(await syncNow()).toMatchObject({ ok: true, action: 'pulled', sha: 'cafe' });
    expect(shell.read(lib)).toBe('cloud library');
    expect(persist.rehydrate).toHaveBeenCalled();
    expect(lastSync()).toMatchObject({ ok: true, label: 'pulled', docs: 0 });
  });

  test('an unchanged library goes up whole every round', async () => {
    shell.write(lib, 'local library');
    const first = await syncNow();
    expect(first).toMatchObject({ ok: true, action: 'pushed' });
    expect(await syncNow()).toMatchObject({ ok: true, action: 'pushed' });
    expect(cloud.state.blob?.bytes.toString()).toBe('local library');
  });

  test('a newer cloud library is downloaded, merged and the result sent', async () => {
    shell.write(lib, 'this device');
    cloud.state.blob = { bytes: Buffer.from('other device'), sha: 'beef' };
    expect(await syncNow()).toMatchObject({ ok: true, action: 'merged' });
    expect(shell.merged).toEqual([join(shell.home, '.orrery', 'kova-md-zeph', 'incoming-remote.orrery')]);
    expect(shell.read(shell.merged[0])).toBe('other device');
    expect(cloud.state.blob?.bytes.toString()).toBe('this device');
  });

  test('a reset elsewhere stops rounds until it is adopted', async () => {
    shell.write(lib, 'old');
    cloud.state.generation = 4;
    expect(await syncNow()).toEqual({ ok: false, reason: 'generation_behind' });
    expect(localStorage.getItem('kova-cloud-sync-gen:u1:pending')).toBe('4');
    expect(lastSync()).toMatchObject({ ok: false, label: 'generation_behind' });

    const outcome = await applyGenerationReset();
    expect(persist.resetLibrary).toHaveBeenCalledWith('trash-files');
    expect(localStorage.getItem('kova-cloud-sync-gen:u1')).toBe('4');
    expect(localStorage.getItem('kova-cloud-sync-gen:u1:pending')).toBeNull();
    expect(outcome).toMatchObject({ ok: true, action: 'pushed' });
  });

  test('two damaged cloud libraries in a row make the cloud look corrupt; another failure clears it', async () => {
    shell.write(lib, 'mine');
    shell.override('zeph_persist_merge', () => {
      throw new Error('merge refused incoming: integrity check failed');
    });
    for (const round of [1, 2]) {
      cloud.state.blob = { bytes: Buffer.from(`damaged ${round}`), sha: `bad${round}` };
      expect(await syncNow()).toEqual({ ok: false, reason: 'remote_corrupt' });
    }
    expect(cloudLooksCorrupt()).toBe(true);
    shell.override('cloud_blob_upload', () => {
      throw new Error('error sending request: Could not connect to server');
    });
    expect(await syncNow()).toEqual({ ok: false, reason: 'network' });
    expect(cloudLooksCorrupt()).toBe(false);
  });

  test('a library over the size limit never leaves the device', async () => {
    shell.write(lib, 'big');
    shell.override('cloud_blob_upload', () => ({ status: 413, body: '{"error":"blob_too_large"}', headers: {} }));
    expect(await syncNow()).toEqual({ ok: false, reason: 'blob_too_large' });
    expect(cloud.state.blob).toBeNull();
  });

  test('a second round while one runs answers already-running and records nothing', async () => {
    shell.write(lib, 'x');
    const first = syncNow();
    expect(await syncNow()).toEqual({ ok: true, action: 'already-running' });
    await first;
  });

  test('the record counts pushed, pulled and conflicts, and removals', async () => {
    await recordSyncOutcome({
      ok: true,
      action: 'pushed',
      docs: { pushed: 2, pulled: 1, conflicts: 0, failed: 0, skipped: 0, removed: 3 },
    });
    const record = lastSync()!;
    expect(record).toMatchObject({ ok: true, label: 'pushed', docs: 3, removed: 3 });
    expect(record.deferred).toBeUndefined();
    expect(record.warn).toBeUndefined();
  });
});
