// The settings page's connection test of a provider and the key-shape warning.

import { httpFetch } from './http';
import { compatBase } from './providers';
import { serviceAddresses } from './serviceAddresses';

export interface ConnectionResult {
  ok: boolean;
  detail: string;
}

const TEST_TIMEOUT_MS = 10_000;

const KEY_PREFIXES: Record<string, string> = {
  claude: 'sk-ant-',
  openai: 'sk-',
  google: 'AIza',
  'search-tavily': 'tvly-',
};

export function keyShapeHint(name: string, key: string): string | null {
  const prefix = KEY_PREFIXES[name];
  return prefix && !key.startsWith(prefix) ? `Doesn't look like a ${prefix}… key — saved anyway` : null;
}

export const keyPlaceholder = (name: string) => (KEY_PREFIXES[name] ? `${KEY_PREFIXES[name]}…` : 'Key');

export async function testProviderConnection(id: string, key: string, base: string): Promise<ConnectionResult> {
  let url: string;
  let headers: Record<string, string> = {};
  switch (id) {
    case 'claude':
      url = `${serviceAddresses.anthropic}/v1/models`;
      headers = { 'x-api-key': key, 'anthropic-version': '2023-06-01' };
      break;
    case 'openai':
      url = `${serviceAddresses.openai}/v1/models`;
      headers = { authorization: `Bearer ${key}` };
      break;
    case 'google':
      url = `${serviceAddresses.gemini}/v1beta/models`;
      headers = { 'x-goog-api-key': key };
      break;
    case 'ollama':
      url = `${serviceAddresses.ollama}/api/tags`;
      break;
    case 'openai-compat':
      url = `${compatBase(base)}/v1/models`;
      if (key) headers = { authorization: `Bearer ${key}` };
      break;
    default:
      return { ok: false, detail: `No test for provider '${id}'` };
  }
  const aborter = new AbortController();
  const timer = setTimeout(() => aborter.abort(), TEST_TIMEOUT_MS);
  try {
    const response = await httpFetch(url, { method: 'GET', headers, signal: aborter.signal });
    response.body?.cancel().catch(() => {});
    const s = response.status;
    const good = s >= 200 && s <= 299;
    if (id === 'openai-compat')
      return { ok: true, detail: good ? '✓ Connected' : `✓ Endpoint reachable (models list: HTTP ${s})` };
    if (good) return { ok: true, detail: '✓ Connected — key works' };
    if (s === 401 || s === 403) return { ok: false, detail: `✗ Rejected (HTTP ${s}) — check the API key` };
    return { ok: false, detail: `✗ HTTP ${s}` };
  } catch (err) {
    const message = aborter.signal.aborted ? 'timed out' : err instanceof Error ? err.message : String(err);
    return { ok: false, detail: `✗ Can't reach the endpoint — ${message.slice(0, 120)}` };
  } finally {
    clearTimeout(timer);
  }
}
