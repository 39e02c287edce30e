// The window shell's HTTP client, the only way out of the page, in two shapes: `shellFetch`
// (headers read by name, the body read once or let go) and `fetchThroughShell`, a standard
// fetch() for libraries that want one. Every header given (User-Agent included) is sent as it
// is. Transport failures (name lookup, refused connection, TLS) come back from the shell in
// libcurl's own words; `fetchThroughShell` rejects them as "error sending request: …" so that
// every caller that recognises a lost connection by that phrase does so whatever the shell said.

import { base64ToBytes } from './base64';
import { invokePlugin } from './ipc';

export interface ShellRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface ShellResponse {
  status: number;
  statusText: string;
  ok: boolean;
  headers: { get(name: string): string | null };
  text(): Promise<string>;
  json(): Promise<unknown>;
  /** The body is not wanted: the shell lets go of the request. */
  discard(): void;
}

interface Head {
  status: number;
  statusText?: string;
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
    return new TextDecoder().decode(await readAll(head.rid));
  };
  return {
    status: head.status,
    statusText: head.statusText ?? '',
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

export type FetchLike = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export const TRANSPORT_PREFIX = 'error sending request: ';
const CANCELLED = 'Request cancelled';
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  const out: [string, string][] = [];
  new Headers(headers ?? {}).forEach((value, name) => out.push([name, value]));
  return out;
}

async function bodyText(body: BodyInit | null | undefined): Promise<number[] | string | undefined> {
  if (body === undefined || body === null) return undefined;
  if (typeof body === 'string') return body;
  if (body instanceof URLSearchParams) return body.toString();
  if (body instanceof Uint8Array) return Array.from(body);
  if (body instanceof ArrayBuffer) return Array.from(new Uint8Array(body));
  if (body instanceof Blob) return Array.from(new Uint8Array(await body.arrayBuffer()));
  throw new Error('unsupported request body');
}

async function readAll(rid: number): Promise<Uint8Array<ArrayBuffer>> {
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const chunk = await invokePlugin<{ data: string; done: boolean }>('http', 'fetch_read_body', { rid });
    if (chunk.data) {
      const bytes = base64ToBytes(chunk.data);
      parts.push(bytes);
      size += bytes.length;
    }
    if (chunk.done) break;
  }
  const all = new Uint8Array(new ArrayBuffer(size));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

const transportError = (why: unknown) => {
  const text = String(why instanceof Error ? why.message : why);
  return new TypeError(text === CANCELLED || text.startsWith(TRANSPORT_PREFIX) ? text : TRANSPORT_PREFIX + text);
};

/** A standard fetch() through the shell; the whole body is read before the response is handed out. */
export const fetchThroughShell: FetchLike = async (input, init = {}) => {
  const request = input instanceof Request ? input : null;
  const url = request ? request.url : String(input);
  const method = init.method ?? request?.method ?? 'GET';
  const headers = headerPairs(init.headers ?? request?.headers);
  const signal = init.signal ?? request?.signal;
  if (signal?.aborted) throw new Error(CANCELLED);
  const data = await bodyText(init.body ?? (request ? await request.arrayBuffer() : undefined));
  const clientConfig: Record<string, unknown> = { url, method, headers };
  if (data !== undefined) clientConfig.data = data;
  // A refused address (outside the http scope) is the shell's refusal, not a lost connection.
  const rid = await invokePlugin<number>('http', 'fetch', { clientConfig });
  const abort = () => void invokePlugin('http', 'fetch_cancel', { rid }).catch(() => {});
  signal?.addEventListener('abort', abort, { once: true });
  try {
    let head: ResponseHead;
    try {
      head = await invokePlugin<ResponseHead>('http', 'fetch_send', { rid });
    } catch (why) {
      throw transportError(why);
    }
    const bytes = NULL_BODY.has(head.status) ? null : await readAll(head.rid);
    return new Response(bytes, {
      status: head.status,
      statusText: head.statusText,
      headers: head.headers,
    });
  } finally {
    signal?.removeEventListener('abort', abort);
  }
};
