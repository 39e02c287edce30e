// @vitest-environment happy-dom
// The profile functions through the real sign-in client against the local fake's table and
// procedures.

import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { startCloudAccountService, type FakeCloudService } from '../../../../tests/e2e/fakes/cloudAccountService.mjs';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { setCloudTransport } from './cloudTransport';
import { installDiskShell, type DiskShell } from './testing/diskShell';
import { forgetCachedSecrets, resetCloudAuthForTests, signInPassword } from './cloudAuth';
import {
  cachedProfile,
  claimHandle,
  forgetProfile,
  getAccountStats,
  getProfile,
  HANDLE_RULE,
  updateProfile,
} from './profile';

let cloud: FakeCloudService;
let shell: DiskShell;

beforeAll(async () => {
  cloud = await startCloudAccountService({ accounts: { 'ann@example.com': 'pw-ann', 'bob@example.com': 'pw-bob' } });
  applyCloudConfig({ baseUrl: cloud.url, authUrl: cloud.url, anonKey: 'anon', signingKey: '' });
});
afterAll(async () => {
  resetCloudAuthForTests();
  setCloudTransport(null);
  await cloud.close();
  shell?.remove();
});
beforeEach(async () => {
  resetCloudAuthForTests();
  forgetCachedSecrets();
  forgetProfile();
  shell?.remove();
  shell = installDiskShell();
  setCloudTransport((input, init) => fetch(input, init));
  cloud.state.profiles.clear();
});

describe('profile', () => {
  test.each(['-ann', '_ann', 'a', 'a'.repeat(33)])('the handle %j is refused with the pattern text', async (handle) => {
    await signInPassword('ann@example.com', 'pw-ann');
    expect(await claimHandle(handle)).toEqual({ error: HANDLE_RULE });
  });

  test('a claimed handle is stored trimmed and lower-cased; a taken one is refused', async () => {
    await signInPassword('bob@example.com', 'pw-bob');
    expect(await claimHandle('  Ann_1 ', ' Bob ')).toEqual({});
    expect(await getProfile()).toMatchObject({ handle: 'ann_1', display_name: 'Bob' });
    resetCloudAuthForTests();
    forgetCachedSecrets();
    await signInPassword('ann@example.com', 'pw-ann');
    expect(await claimHandle('ann_1')).toEqual({ error: 'Handle taken — try another.' });
  });

  test('the profile is cached until forgotten; updates store nulls for empty fields', async () => {
    await signInPassword('ann@example.com', 'pw-ann');
    expect(await getProfile()).toBeNull();
    expect(cachedProfile()).toBeNull();
    await claimHandle('ann');
    const before = cloud.state.requests.length;
    expect(await getProfile()).toMatchObject({ handle: 'ann' });
    expect(await getProfile()).toMatchObject({ handle: 'ann' });
    expect(cloud.state.requests.length).toBe(before + 1);
    expect(await updateProfile({ display_name: null, bio: null })).toEqual({});
    expect(await getProfile()).toMatchObject({ display_name: null, bio: null });
  });

  test('signed out, nothing is asked and claims are refused', async () => {
    expect(await getProfile()).toBeNull();
    expect(await claimHandle('ann')).toEqual({ error: 'Not signed in.' });
  });

  test('account counts come from the three procedures', async () => {
    await signInPassword('ann@example.com', 'pw-ann');
    expect(await getAccountStats()).toEqual({ chartedBy: 1, galaxies: 0, stars: 0 });
  });
});
