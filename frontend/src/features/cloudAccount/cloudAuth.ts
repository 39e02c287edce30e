// The one link to the cloud account: the sign-in client of the run (its session kept in the
// credential store through the back end's secret commands), the account operations and the
// wording of their errors. It carries the sign-in library, so other modules load it lazily.

import { createClient, type Session, type SupabaseClient } from '@supabase/supabase-js';
import { invoke } from '../../core/channel/ipc';
import { CLOUD_BASE, OAUTH_PROVIDERS, SUPABASE_ANON_KEY, SUPABASE_URL } from '../../core/host/cloudConfig';
import { cloudTransport } from './cloudTransport';

export const NETWORK_MSG = "Can't reach Kova Cloud — check your internet connection.";
export const SESSION_KEY = 'session';
export const VERIFIER_KEY = 'session-code-verifier';
const UNSET_ANON_KEY = 'unset';

export interface AuthResult {
  error?: string;
  code?: string;
}

// ----- credential-store adapter -----

const secretCache = new Map<string, string>();
// The text of the last read failure told, so a store that stays away (no Secret Service) is
// reported once, not at every token refresh; a read that works again resets it.
let lastGetFailure: string | null = null;

function tellGetFailure(err: unknown): void {
  const text = err instanceof Error ? err.message : String(err);
  if (text === lastGetFailure) return;
  lastGetFailure = text;
  const line = `[cloud] keychain get failed — treating as signed out: ${text}`;
  console.warn(line);
  void invoke('agent_log', { kind: 'warning', msg: line }).catch(() => {});
}

export const keychainStorage = {
  async getItem(key: string): Promise<string | null> {
    const cached = secretCache.get(key);
    if (cached !== undefined) return cached;
    try {
      const value = await invoke('cloud_secret_get', { account: key });
      lastGetFailure = null;
      if (value !== null) secretCache.set(key, value);
      return value;
    } catch (err) {
      tellGetFailure(err);
      return null;
    }
  },
  async setItem(key: string, value: string): Promise<void> {
    secretCache.set(key, value);
    try {
      await invoke('cloud_secret_set', { account: key, value });
    } catch (err) {
      console.error('[cloud] keychain set failed — session will not survive restart:', err);
    }
  },
  async removeItem(key: string): Promise<void> {
    secretCache.delete(key);
    try {
      await invoke('cloud_secret_delete', { account: key });
    } catch (err) {
      console.warn('[cloud] keychain delete failed:', err);
    }
  },
};

/** Tests start each case with an empty cache, as a new run would. */
export function forgetCachedSecrets(): void {
  secretCache.clear();
  lastGetFailure = null;
}

// ----- the sign-in client -----

export type AuthEventName =
  'INITIAL_SESSION' | 'SIGNED_IN' | 'SIGNED_OUT' | 'TOKEN_REFRESHED' | 'PASSWORD_RECOVERY' | 'USER_UPDATED' | string;
type AuthListener = (event: AuthEventName, session: Session | null) => void;

let client: SupabaseClient | null = null;
const authListeners = new Set<AuthListener>();

function emitAuthEvent(event: AuthEventName, session: Session | null): void {
  for (const listener of [...authListeners]) {
    try {
      listener(event, session);
    } catch (err) {
      console.error('[cloud] auth listener failed', err);
    }
  }
}

export function cloudAuth(): SupabaseClient {
  if (client) return client;
  // An installation without the project's public key still gets a client (the library refuses
  // an empty one): a local or self-hosted service may not ask for it, the hosted one answers
  // with its own refusal, which the account page shows.
  client = createClient(SUPABASE_URL, SUPABASE_ANON_KEY || UNSET_ANON_KEY, {
    global: { fetch: (input, init) => cloudTransport()(input, init) },
    auth: {
      storage: keychainStorage,
      storageKey: SESSION_KEY,
      flowType: 'pkce',
      autoRefreshToken: true,
      persistSession: true,
      detectSessionInUrl: false,
    },
  });
  client.auth.onAuthStateChange((event, session) => emitAuthEvent(event, session));
  return client;
}

/** Listens to the client's auth-state events (and to a sign-out forced while offline). */
export function onCloudAuthChange(listener: AuthListener): () => void {
  authListeners.add(listener);
  cloudAuth();
  return () => authListeners.delete(listener);
}

/** Drops the client; the next call creates a new one (tests and a changed configuration). */
export function resetCloudAuthForTests(): void {
  client?.auth.stopAutoRefresh().catch(() => {});
  client = null;
  authListeners.clear();
  pendingSignIn = false;
}

export async function getSession(): Promise<Session | null> {
  try {
    const { data } = await cloudAuth().auth.getSession();
    return data.session ?? null;
  } catch (err) {
    console.error('[cloud] reading the session failed:', err);
    return null;
  }
}

export async function getAccessToken(): Promise<string | null> {
  return (await getSession())?.access_token ?? null;
}

// ----- error wording -----

const NETWORK_WORDS = [
  'error sending request',
  'failed to fetch',
  'load failed',
  'networkerror',
  'network request failed',
];

export function humanAuthError(message: string): string {
  const lower = String(message).toLowerCase();
  return NETWORK_WORDS.some((w) => lower.includes(w)) ? NETWORK_MSG : message;
}

export function humanOAuthError(error: string, errorCode: string, description: string): string {
  const desc = description.replace(/\+/g, ' ').trim();
  const test = [error, errorCode, description].join(' ').toLowerCase();
  if (test.includes('expired'))
    return 'That sign-in link has expired. Click Sign in again in Kova MD to start a fresh one.';
  if (test.includes('access_denied') || test.includes('user_cancel')) return 'Sign-in was cancelled.';
  if (desc) return `Sign-in failed: ${desc}`;
  return 'Sign-in failed. Please try signing in again from Kova MD.';
}

interface ClientError {
  message: string;
  code?: string;
}

function mapped(error: ClientError | null | undefined, codes: string[] = []): AuthResult {
  if (!error) return {};
  const result: AuthResult = { error: humanAuthError(error.message) };
  if (error.code && codes.includes(error.code)) result.code = error.code;
  return result;
}

/** Runs one client call; a thrown failure (a lost connection among them) becomes its text. */
async function attempt(run: () => Promise<AuthResult>): Promise<AuthResult> {
  try {
    return await run();
  } catch (err) {
    return { error: humanAuthError(err instanceof Error ? err.message : String(err)) };
  }
}

// ----- account operations -----

export function signInPassword(email: string, password: string): Promise<AuthResult> {
  return attempt(async () => {
    const { error } = await cloudAuth().auth.signInWithPassword({ email, password });
    return mapped(error, ['invalid_credentials', 'email_not_confirmed']);
  });
}

export function signUpPassword(email: string, password: string): Promise<AuthResult> {
  return attempt(async () => {
    const { data, error } = await cloudAuth().auth.signUp({ email, password });
    if (error) return mapped(error, ['user_already_exists', 'weak_password']);
    const identities = data.user?.identities;
    if (data.user && (!identities || identities.length === 0)) {
      return { error: 'An account with this email already exists.', code: 'user_already_exists' };
    }
    return {};
  });
}

export function confirmSignupCode(email: string, code: string): Promise<AuthResult> {
  return attempt(async () => mapped((await cloudAuth().auth.verifyOtp({ email, token: code, type: 'signup' })).error));
}

export function resendSignupCode(email: string): Promise<AuthResult> {
  return attempt(async () => mapped((await cloudAuth().auth.resend({ type: 'signup', email })).error));
}

export function sendResetCode(email: string): Promise<AuthResult> {
  return attempt(async () => mapped((await cloudAuth().auth.resetPasswordForEmail(email)).error));
}

export function verifyResetCode(email: string, code: string): Promise<AuthResult> {
  return attempt(async () =>
    mapped((await cloudAuth().auth.verifyOtp({ email, token: code, type: 'recovery' })).error),
  );
}

export function updatePassword(password: string): Promise<AuthResult> {
  return attempt(async () => mapped((await cloudAuth().auth.updateUser({ password })).error));
}

// Set while a sign-in that this run started waits for its callback link.
let pendingSignIn = false;
// Counts sign-ins started and sign-outs, so a link answered late cannot bring back a verifier
// that a newer sign-in or a sign-out has replaced.
let signInEpoch = 0;

export async function startOAuth(provider: string): Promise<{ url?: string; error?: string }> {
  if (!OAUTH_PROVIDERS.includes(provider)) return { error: `Unknown sign-in provider: ${provider}` };
  try {
    const { data, error } = await cloudAuth().auth.signInWithOAuth({
      provider: provider as 'google' | 'github',
      options: { redirectTo: `${CLOUD_BASE}/auth/app-callback`, skipBrowserRedirect: true },
    });
    if (error) return { error: humanAuthError(error.message) };
    pendingSignIn = true;
    signInEpoch += 1;
    return data.url ? { url: data.url } : {};
  } catch (err) {
    return { error: humanAuthError(err instanceof Error ? err.message : String(err)) };
  }
}

function linkParams(link: string): (name: string) => string | null {
  const hashAt = link.indexOf('#');
  const beforeHash = hashAt < 0 ? link : link.slice(0, hashAt);
  const queryAt = beforeHash.indexOf('?');
  const query = new URLSearchParams(queryAt < 0 ? '' : beforeHash.slice(queryAt + 1));
  const fragment = new URLSearchParams(hashAt < 0 ? '' : link.slice(hashAt + 1));
  return (name) => query.get(name) ?? fragment.get(name);
}

export async function finishOAuth(link: string): Promise<AuthResult> {
  const param = linkParams(link);
  const error = param('error') ?? '';
  const errorCode = param('error_code') ?? '';
  if (error || errorCode) return { error: humanOAuthError(error, errorCode, param('error_description') ?? '') };
  const code = param('code');
  if (!code) return { error: 'That sign-in link carried no login code. Click Sign in again in Kova MD.' };
  return attempt(async () => mapped((await cloudAuth().auth.exchangeCodeForSession(code)).error));
}

export const FOREIGN_CALLBACK =
  'That sign-in link was not started in Kova MD on this device. Click Sign in again in Kova MD.';

/**
 * Completes a sign-in from the deep link. A link is taken only for a sign-in that this
 * installation started: one pending in this run, or one whose code verifier is still kept
 * from an earlier run (the browser may finish after a restart). Any other link is refused,
 * so that an outside link cannot plant a session.
 *
 * Only the link that signs in ends the pending sign-in. Its code is bound to the verifier, so
 * a link whose code does not go with it, or an error link that anyone can open, is refused
 * and the sign-in stays pending for the browser's own link; the client drops the verifier
 * after any exchange, so it is put back.
 */
export async function completeSignInCallback(link: string): Promise<AuthResult> {
  const epoch = signInEpoch;
  const verifier = await keychainStorage.getItem(VERIFIER_KEY);
  if (!pendingSignIn && verifier === null) return { error: FOREIGN_CALLBACK };
  const result = await finishOAuth(link);
  if (result.error) {
    const current = await keychainStorage.getItem(VERIFIER_KEY);
    if (verifier !== null && current === null && epoch === signInEpoch)
      await keychainStorage.setItem(VERIFIER_KEY, verifier);
    return result;
  }
  // One link per sign-in started: the next one for it is refused.
  pendingSignIn = false;
  await keychainStorage.removeItem(VERIFIER_KEY);
  return result;
}

/**
 * Signs out of every session of the account. When the service cannot be reached the local
 * session is removed anyway: the user asked to be signed out on this device.
 */
export async function signOut(): Promise<void> {
  pendingSignIn = false;
  signInEpoch += 1;
  let failed: boolean;
  try {
    failed = Boolean((await cloudAuth().auth.signOut()).error);
  } catch {
    failed = true;
  }
  if (!failed && (await keychainStorage.getItem(SESSION_KEY)) === null) return;
  await keychainStorage.removeItem(SESSION_KEY);
  await keychainStorage.removeItem(VERIFIER_KEY);
  emitAuthEvent('SIGNED_OUT', null);
}
