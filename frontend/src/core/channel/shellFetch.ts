// The window shell's HTTP client with the shape of the web fetch standard: the
// request is carried by the native side, so every header given (User-Agent
// included) is sent as it is, and the reply's headers are read by name.

import { base64ToBytes } from './base64';
import { invokePlugin } from './ipc';

export interface ShellRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface ShellResponse {
  status: number;
  ok: boolean;
  headers: { get(name: string): string | null };
  text(): Promise<string>;
  json(): Promise<unknown>;
  /** The body is not wanted: the shell lets go of the request. */
  discard(): void;
}

interface Head {
  status: number;
  rid: number;
  headers: [string, string][];
}

/** Sends the request; a transport failure rejects, any status is an answer. */
export async function shellFetch(url: string, request: ShellRequest = {}): Promise<ShellResponse> {
  const headers = Object.entries(request.headers ?? {});
  const rid = await invokePlugin<number>('http', 'fetch', {
    clientConfig: { url, method: request.method ?? 'GET', headers, data: request.body },
  });
  const head = await invokePlugin<Head>('http', 'fetch_send', { rid });
  const byName = new Map<string, string>();
  for (const [name, value] of head.headers ?? []) byName.set(name.toLowerCase(), value);
  let consumed = false;
  const text = async () => {
    if (consumed) throw new Error('the body was read already');
    consumed = true;
    const parts: Uint8Array[] = [];
    for (;;) {
      const chunk = await invokePlugin<{ data: string; done: boolean }>('http', 'fetch_read_body', { rid: head.rid });
      if (chunk.data) parts.push(base64ToBytes(chunk.data));
      if (chunk.done) break;
    }
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return new TextDecoder().decode(all);
  };
  return {
    status: head.status,
    ok: head.status >= 200 && head.status <= 299,
    headers: { get: (name) => byName.get(name.toLowerCase()) ?? null },
    text,
    json: async () => JSON.parse(await text()) as unknown,
    discard() {
      if (consumed) return;
      consumed = true;
      invokePlugin('http', 'fetch_cancel_body', { rid: head.rid }).catch(() => {});
    },
  };
}
