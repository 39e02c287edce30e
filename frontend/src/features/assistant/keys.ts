// The assistant's secrets: API keys in the credential store, and the ChatGPT sign-in
// (authorization code with PKCE through the back end's loopback listener) with its tokens.

import { invoke, invokePlugin } from '../../core/channel/ipc';
import { httpFetch } from './http';
import { CHATGPT_AUTH_CLAIM, chatGptClientId, serviceAddresses } from './serviceAddresses';

export interface ChatGptTokens {
  accessToken: string;
  refreshToken: string;
  accountId: string;
  plan?: string;
  expiresAt: number;
}

export const CHATGPT_CALLBACK_PORTS = [1455, 8080, 8888, 9000, 3000, 5000];
const CHATGPT_KEY = 'chatgpt-oauth';
const REFRESH_MARGIN_MS = 60_000;

export const providerKeyAccount = (name: string) => `kova-ai/${name}`;

export async function getProviderKey(name: string): Promise<string> {
  try {
    return (await invoke('cloud_secret_get', { account: providerKeyAccount(name) })) ?? '';
  } catch {
    return '';
  }
}

export async function setProviderKey(name: string, value: string): Promise<void> {
  await invoke('cloud_secret_set', { account: providerKeyAccount(name), value });
}

export async function deleteProviderKey(name: string): Promise<void> {
  await invoke('cloud_secret_delete', { account: providerKeyAccount(name) });
}

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randomUrlToken(byteCount: number): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export function jwtPayload(token: string): Record<string, unknown> {
  try {
    const segment = token.split('.')[1];
    if (!segment) return {};
    let b64 = segment.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4) b64 += '=';
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const parsed: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function accountClaims(accessToken: string): { accountId: string; plan?: string } {
  const claim = jwtPayload(accessToken)[CHATGPT_AUTH_CLAIM];
  if (!claim || typeof claim !== 'object' || Array.isArray(claim)) return { accountId: '' };
  const c = claim as Record<string, unknown>;
  const id = c.chatgpt_account_id ?? c.account_id;
  const plan = c.chatgpt_plan_type;
  return { accountId: typeof id === 'string' ? id : '', ...(typeof plan === 'string' ? { plan } : {}) };
}

export function tokensFromResponse(reply: unknown, previousRefresh: string): ChatGptTokens {
  const r = (reply ?? {}) as Record<string, unknown>;
  if (typeof r.access_token !== 'string' || !r.access_token) throw new Error('token response has no access_token');
  const refresh = typeof r.refresh_token === 'string' && r.refresh_token ? r.refresh_token : previousRefresh;
  const expiresIn = typeof r.expires_in === 'number' ? r.expires_in : 3600;
  return {
    accessToken: r.access_token,
    refreshToken: refresh,
    ...accountClaims(r.access_token),
    expiresAt: Date.now() + expiresIn * 1000,
  };
}

export async function loadChatGptTokens(): Promise<ChatGptTokens | null> {
  const text = await getProviderKey(CHATGPT_KEY);
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as ChatGptTokens;
    return parsed && typeof parsed === 'object' && typeof parsed.accessToken === 'string' ? parsed : null;
  } catch {
    return null;
  }
}

export const saveChatGptTokens = (tokens: ChatGptTokens) => setProviderKey(CHATGPT_KEY, JSON.stringify(tokens));

export const signOutChatGpt = () => deleteProviderKey(CHATGPT_KEY);

const form = (fields: Record<string, string>) => new URLSearchParams(fields).toString();

async function excerpt(response: { text(): Promise<string> }): Promise<string> {
  try {
    return (await response.text()).slice(0, 200);
  } catch {
    return '';
  }
}

async function tokenRequest(fields: Record<string, string>, failure: string, previousRefresh: string) {
  const response = await httpFetch(`${serviceAddresses.openaiAuth}/oauth/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form(fields),
  });
  if (!response.ok) throw new Error(`${failure}: ${response.status} ${await excerpt(response)}`);
  const tokens = tokensFromResponse(await response.json(), previousRefresh);
  await saveChatGptTokens(tokens);
  return tokens;
}

export async function refreshChatGptTokens(tokens: ChatGptTokens): Promise<ChatGptTokens> {
  if (!tokens.refreshToken) throw new Error('no refresh token — sign in again');
  return tokenRequest(
    { grant_type: 'refresh_token', client_id: chatGptClientId(), refresh_token: tokens.refreshToken },
    'token refresh failed',
    tokens.refreshToken,
  );
}

export async function freshChatGptTokens(): Promise<ChatGptTokens | null> {
  const tokens = await loadChatGptTokens();
  if (!tokens) return null;
  if (Date.now() < tokens.expiresAt - REFRESH_MARGIN_MS) return tokens;
  return refreshChatGptTokens(tokens);
}

export interface SignInServices {
  openUrl(url: string): Promise<void>;
}

const defaultSignInServices: SignInServices = {
  openUrl: async (url) => {
    await invokePlugin('opener', 'open_url', { url });
  },
};

export async function signInChatGpt(services: SignInServices = defaultSignInServices): Promise<ChatGptTokens> {
  const clientId = chatGptClientId();
  if (!clientId) throw new Error('ChatGPT sign-in is not configured in this build');
  const port = await invoke('oauth_bind', { ports: CHATGPT_CALLBACK_PORTS });
  const redirectUri = `http://localhost:${port}/auth/callback`;
  const state = randomUrlToken(32);
  const verifier = randomUrlToken(64);
  const challenge = await pkceChallenge(verifier);
  const query = form({
    client_id: clientId,
    response_type: 'code',
    redirect_uri: redirectUri,
    scope: 'openid profile email offline_access',
    state,
    code_challenge: challenge,
    code_challenge_method: 'S256',
    id_token_add_organizations: 'true',
    codex_cli_simplified_flow: 'true',
    originator: 'kova',
  });
  // Only the redirect carrying this sign-in's state ends the capture; others on the machine can reach the port.
  const capture = invoke('oauth_capture', { timeoutSecs: 300, state });
  // The capture keeps waiting (and then closes its listener) if the browser never opens.
  capture.catch(() => {});
  await services.openUrl(`${serviceAddresses.openaiAuth}/oauth/authorize?${query}`);
  const params = new URLSearchParams(await capture);
  const error = params.get('error');
  if (error !== null) throw new Error(`sign-in was denied (${error})`);
  if (params.get('state') !== state) throw new Error('sign-in state mismatch — please try again');
  const code = params.get('code');
  if (!code) throw new Error('sign-in returned no authorization code');
  return tokenRequest(
    { grant_type: 'authorization_code', client_id: clientId, code, redirect_uri: redirectUri, code_verifier: verifier },
    'token exchange failed',
    '',
  );
}
