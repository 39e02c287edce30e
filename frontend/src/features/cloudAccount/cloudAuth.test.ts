// @vitest-environment happy-dom
// The sign-in client against the local fake of the hosted sign-in project, with the session in
// a fake credential store, and the shell's HTTP client for the lost-connection wording.

import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { startCloudAccountService, type FakeCloudService } from '../../../../tests/e2e/fakes/cloudAccountService.mjs';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { setCloudTransport } from './cloudTransport';
import { installDiskShell, type DiskShell } from './testing/diskShell';
import {
  completeSignInCallback,
  FOREIGN_CALLBACK,
  finishOAuth,
  forgetCachedSecrets,
  getAccessToken,
  getSession,
  humanAuthError,
  NETWORK_MSG,
  onCloudAuthChange,
  resetCloudAuthForTests,
  signInPassword,
  signOut,
  signUpPassword,
  startOAuth,
} from './cloudAuth';
import { deviceId, platformName } from './cloudDevice';

let cloud: FakeCloudService;
let shell: DiskShell;
const nodeFetch = (input: string | URL | Request, init?: RequestInit) => fetch(input, init);

beforeAll(async () => {
  cloud = await startCloudAccountService();
  applyCloudConfig({ baseUrl: cloud.url, authUrl: cloud.url, anonKey: 'anon', signingKey: '' });
});
afterAll(async () => {
  resetCloudAuthForTests();
  setCloudTransport(null);
  await cloud.close();
  shell?.remove();
});
beforeEach(() => {
  resetCloudAuthForTests();
  forgetCachedSecrets();
  shell?.remove();
  shell = installDiskShell();
  setCloudTransport(nodeFetch);
  cloud.state.unreachable = false;
});

describe('password sign-in', () => {
  test('a session goes into the credential store and gives the bearer token', async () => {
    expect(await signInPassword('ann@example.com', 'correct horse')).toEqual({});
    const token = await getAccessToken();
    expect(token).toMatch(/^at-/);
    expect(JSON.parse(shell.secrets.get('session')!).access_token).toBe(token);
    // a new run reads it back from the store
    resetCloudAuthForTests();
    forgetCachedSecrets();
    expect((await getSession())?.user.email).toBe('ann@example.com');
  });

  test('a wrong password gives the code invalid_credentials', async () => {
    const result = await signInPassword('ann@example.com', 'wrong');
    expect(result.code).toBe('invalid_credentials');
    expect(await getSession()).toBeNull();
  });

  test('an unreadable credential store counts as signed out, silently', async () => {
    shell.override('cloud_secret_get', () => {
      throw new Error('secret service unavailable');
    });
    expect(await getSession()).toBeNull();
  });

  test('a credential store that stays away is told once as a warning, and again once it has come back', async () => {
    let failing = true;
    shell.override('cloud_secret_get', () => {
      if (failing) throw new Error('The name org.freedesktop.secrets was not provided by any .service files');
      return null;
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error');
    try {
      // the client's token refresh reads the session again and again
      for (let i = 0; i < 4; i++) expect(await getSession()).toBeNull();
      failing = false;
      expect(await getSession()).toBeNull();
      failing = true;
      expect(await getSession()).toBeNull();
      const told = (kind: string) =>
        shell.calls.filter((c) => c.cmd === 'agent_log' && (c.args as { kind: string }).kind === kind);
      expect(told('warning').map((c) => (c.args as { msg: string }).msg)).toEqual([
        '[cloud] keychain get failed — treating as signed out: The name org.freedesktop.secrets was not provided by any .service files',
        '[cloud] keychain get failed — treating as signed out: The name org.freedesktop.secrets was not provided by any .service files',
      ]);
      const keychain = (spy: typeof warn) =>
        spy.mock.calls.filter((args) => String(args[0]).startsWith('[cloud] keychain get failed'));
      expect(keychain(warn)).toHaveLength(2);
      expect(keychain(error)).toHaveLength(0);
    } finally {
      warn.mockRestore();
      error.mockRestore();
    }
  });

  test('a store that refuses writes keeps the session for this run only', async () => {
    shell.override('cloud_secret_set', () => {
      throw new Error('locked');
    });
    expect(await signInPassword('ann@example.com', 'correct horse')).toEqual({});
    expect(await getAccessToken()).toMatch(/^at-/);
    resetCloudAuthForTests();
    forgetCachedSecrets();
    expect(await getSession()).toBeNull();
  });

  test('signing up with an e-mail that has an account says so', async () => {
    expect(await signUpPassword('ann@example.com', 'another pass')).toEqual({
      error: 'An account with this email already exists.',
      code: 'user_already_exists',
    });
  });
});

describe('lost connections', () => {
  test.each(['Failed to fetch', 'FAILED TO FETCH', 'NetworkError when attempting', 'error sending request for url'])(
    '%j reads as the network message',
    (message) => expect(humanAuthError(message)).toBe(NETWORK_MSG),
  );

  test('the shell reporting a failed name lookup reads as the network message', async () => {
    setCloudTransport(null);
    shell.override('plugin:http|fetch', () => 1);
    shell.override('plugin:http|fetch_send', () => {
      throw new Error('Could not resolve host: auth.example.invalid');
    });
    expect(await signInPassword('ann@example.com', 'correct horse')).toEqual({ error: NETWORK_MSG });
  });

  test('signing out while the service is unreachable still removes the local session', async () => {
    await signInPassword('ann@example.com', 'correct horse');
    const events: string[] = [];
    onCloudAuthChange((event) => events.push(event));
    cloud.state.unreachable = true;
    await signOut();
    expect(shell.secrets.has('session')).toBe(false);
    expect(await getSession()).toBeNull();
    expect(events).toContain('SIGNED_OUT');
  });
});

describe('sign-in through the browser', () => {
  test.each([
    ['kova://auth/callback?error=access_denied&error_description=User+said+no', 'Sign-in was cancelled.'],
    [
      'kova://auth/callback#error=server_error&error_code=otp_expired',
      'That sign-in link has expired. Click Sign in again in Kova MD to start a fresh one.',
    ],
    ['kova://auth/callback', 'That sign-in link carried no login code. Click Sign in again in Kova MD.'],
    ['kova://auth/callback?error=server_error', 'Sign-in failed. Please try signing in again from Kova MD.'],
    ['kova://auth/callback?error=server_error&error_description=+Bad+thing+', 'Sign-in failed: Bad thing'],
  ])('finishOAuth(%s)', async (link, error) => {
    expect(await finishOAuth(link)).toEqual({ error });
  });

  test('a callback is taken only for a sign-in this installation started, once', async () => {
    const code = cloud.state.issueAuthCode('ann@example.com');
    const link = `kova://auth/callback?code=${code}`;
    expect(await completeSignInCallback(link)).toEqual({ error: FOREIGN_CALLBACK });
    expect(await getSession()).toBeNull();

    const started = await startOAuth('github');
    expect(started.url).toContain('/auth/v1/authorize?provider=github');
    expect(shell.secrets.get('session-code-verifier')).toBeTruthy();
    expect(await completeSignInCallback(link)).toEqual({});
    expect((await getSession())?.user.email).toBe('ann@example.com');
    expect(await completeSignInCallback(link)).toEqual({ error: FOREIGN_CALLBACK });
  });

  test('a sign-in started before a restart completes with the verifier kept', async () => {
    await startOAuth('github');
    resetCloudAuthForTests();
    forgetCachedSecrets();
    const code = cloud.state.issueAuthCode('ann@example.com');
    expect(await completeSignInCallback(`kova://auth/callback?code=${code}`)).toEqual({});
    expect((await getSession())?.user.email).toBe('ann@example.com');
  });

  // Anyone can open a kova:// link; only the browser's own link, whose code goes with this
  // sign-in's verifier, may end the sign-in.
  test.each([
    ['a code the service does not know', 'kova://auth/callback?code=forged-123', 'invalid flow state'],
    ['a cancellation', 'kova://auth/callback?error=access_denied', 'Sign-in was cancelled.'],
    ['no code at all', 'kova://auth/callback', 'That sign-in link carried no login code.'],
  ])('%s is refused and the pending sign-in still completes', async (_name, forged, error) => {
    await startOAuth('github');
    const verifier = shell.secrets.get('session-code-verifier');
    expect((await completeSignInCallback(forged)).error).toContain(error);
    expect(await getSession()).toBeNull();
    expect(shell.secrets.get('session-code-verifier')).toBe(verifier);
    const code = cloud.state.issueAuthCode('ann@example.com');
    expect(await completeSignInCallback(`kova://auth/callback?code=${code}`)).toEqual({});
    expect((await getSession())?.user.email).toBe('ann@example.com');
    expect(shell.secrets.has('session-code-verifier')).toBe(false);
  });
});

describe('device services', () => {
  test.each([
    ['Mozilla/5.0 (Linux; Android 14) Win', 'android'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X)', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0)', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'linux'],
  ])('platformName(%s) = %s', (ua, platform) => expect(platformName(ua)).toBe(platform));

  test('the device identifier is made once and kept', () => {
    localStorage.removeItem('kova-cloud-device-id');
    const first = deviceId();
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(deviceId()).toBe(first);
  });
});
