// The assistant's HTTP client: the window shell's "http" plugin seen as a fetch-like call
// whose body streams piece by piece. Tests swap in another client (a local fake server).

import { invokePlugin } from '../../core/channel/ipc';
import { base64ToBytes } from '../../core/channel/base64';

export interface HttpInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
}

export interface HttpResponse {
  ok: boolean;
  status: number;
  headers: { get(name: string): string | null };
  body: ReadableStream<Uint8Array> | null;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

export type HttpFetch = (url: string, init?: HttpInit) => Promise<HttpResponse>;

export const REQUEST_CANCELLED = 'Request cancelled';
const BODYLESS = new Set([101, 103, 204, 205, 304]);

interface Head {
  status: number;
  headers: [string, string][];
  rid: number;
}

/** One exchange through the shell; a fired signal cancels it in the shell and fails the body. */
export const shellFetch: HttpFetch = async (url, init = {}) => {
  if (init.signal?.aborted) throw new Error(REQUEST_CANCELLED);
  const rid = await invokePlugin<number>('http', 'fetch', {
    clientConfig: {
      url,
      method: init.method ?? 'GET',
      headers: Object.entries(init.headers ?? {}),
      ...(init.body !== undefined ? { data: init.body } : {}),
    },
  });
  let cancelled = false;
  let failBody: ((err: Error) => void) | null = null;
  const onAbort = () => {
    cancelled = true;
    invokePlugin('http', 'fetch_cancel', { rid }).catch(() => {});
    failBody?.(new Error(REQUEST_CANCELLED));
  };
  init.signal?.addEventListener('abort', onAbort, { once: true });
  let head: Head;
  try {
    head = await invokePlugin<Head>('http', 'fetch_send', { rid });
  } catch (err) {
    init.signal?.removeEventListener('abort', onAbort);
    if (cancelled) throw new Error(REQUEST_CANCELLED, { cause: err });
    throw err;
  }
  const headers = new Map(head.headers.map(([name, value]) => [name.toLowerCase(), value]));
  const body = BODYLESS.has(head.status)
    ? null
    : new ReadableStream<Uint8Array>({
        start(controller) {
          failBody = (err) => {
            try {
              controller.error(err);
            } catch {
              // already closed
            }
          };
        },
        async pull(controller) {
          if (cancelled) throw new Error(REQUEST_CANCELLED);
          const chunk = await invokePlugin<{ data: string; done: boolean }>('http', 'fetch_read_body', {
            rid: head.rid,
          });
          if (cancelled) throw new Error(REQUEST_CANCELLED);
          if (chunk.done) {
            init.signal?.removeEventListener('abort', onAbort);
            controller.close();
          } else if (chunk.data) controller.enqueue(base64ToBytes(chunk.data));
        },
        cancel() {
          invokePlugin('http', 'fetch_cancel_body', { rid: head.rid }).catch(() => {});
        },
      });
  const text = async () => (body ? new Response(body).text() : '');
  return {
    ok: head.status >= 200 && head.status <= 299,
    status: head.status,
    headers: { get: (name) => headers.get(name.toLowerCase()) ?? null },
    body,
    text,
    json: async () => JSON.parse(await text()) as unknown,
  };
};

let client: HttpFetch = shellFetch;

export const httpFetch: HttpFetch = (url, init) => client(url, init);

/** For tests: another client, e.g. the test runner's own fetch against a local fake. */
export function setHttpClient(next: HttpFetch | null): void {
  client = next ?? shellFetch;
}
