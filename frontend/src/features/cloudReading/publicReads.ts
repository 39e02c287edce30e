// Reads of the cloud service that need no account: the plain public read, and the signed
// read by which the service tells this program's reads of document texts and of the
// universe from other clients. Nothing here sends an access token.

import { APP_SIG_KEY, CLOUD_BASE } from '../../core/host/cloudConfig';
import { invokePlugin } from '../../core/channel/ipc';
import { shellFetch } from '../../core/channel/shellFetch';

/** GET of `CLOUD_BASE` + path with no extra headers; a status outside 2xx fails with the status number. */
export async function cloudPublicGet(path: string): Promise<unknown> {
  const reply = await shellFetch(`${CLOUD_BASE}${path}`);
  if (!reply.ok) {
    reply.discard();
    throw new Error(String(reply.status));
  }
  return reply.json();
}

const hex = (bytes: ArrayBuffer) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');

let keyFor: { text: string; key: Promise<CryptoKey> } | null = null;

// The key bytes are the 64-character text itself, not the 32 bytes its digits spell:
// that is what the service checks against.
function signingKey(): Promise<CryptoKey> {
  const text = APP_SIG_KEY;
  if (!keyFor || keyFor.text !== text) {
    const key = crypto.subtle.importKey(
      'raw',
      new TextEncoder().encode(text),
      { name: 'HMAC', hash: 'SHA-256' },
      false,
      ['sign'],
    );
    keyFor = { text, key };
    key.catch(() => {
      if (keyFor?.key === key) keyFor = null;
    });
  }
  return keyFor.key;
}

/** The message the MAC covers: seconds, method and path on three lines, no line feed at the end. */
export const signatureMessage = (seconds: number, method: string, path: string) =>
  `${seconds}\n${method.toUpperCase()}\n${path}`;

/** The "X-Kova-Sig" value for this moment: "v1.<seconds>.<mac>". */
export async function signReadRequest(method: string, path: string, now: number = Date.now()): Promise<string> {
  if (!/^[0-9a-fA-F]{64}$/.test(APP_SIG_KEY)) throw new Error('no signing key is configured');
  const seconds = Math.floor(now / 1000);
  const mac = await crypto.subtle.sign(
    'HMAC',
    await signingKey(),
    new TextEncoder().encode(signatureMessage(seconds, method, path)),
  );
  return `v1.${seconds}.${hex(mac)}`;
}

/** The platform word of a web view's user agent, first match wins. */
export function platformOf(userAgent: string): string {
  if (/android/i.test(userAgent)) return 'android';
  if (/mac/i.test(userAgent)) return 'macos';
  if (/win/i.test(userAgent)) return 'windows';
  return 'linux';
}

let userAgent: Promise<string> | null = null;

/** "kova-md/<version> (<platform>)", worked out once per run. */
export function cloudUserAgent(): Promise<string> {
  userAgent ??= invokePlugin<string>('app', 'version')
    .then(
      (v) => (typeof v === 'string' && v ? v : 'dev'),
      () => 'dev',
    )
    .then((version) => `kova-md/${version} (${platformOf(globalThis.navigator?.userAgent ?? '')})`);
  return userAgent;
}

/** Signature and user agent, then `extra` (which wins); `extra` alone when either cannot be made. */
export async function signedReadHeaders(
  method: string,
  path: string,
  extra: Record<string, string> = {},
): Promise<Record<string, string>> {
  try {
    const [sig, agent] = await Promise.all([signReadRequest(method, path), cloudUserAgent()]);
    return { 'X-Kova-Sig': sig, 'User-Agent': agent, ...extra };
  } catch {
    return { ...extra };
  }
}

/** For tests: forget what was worked out for the run. */
export function resetPublicReads(): void {
  keyFor = null;
  userAgent = null;
}
