// Requests to outside services through the window shell's HTTP client: the
// head first, then the body in pieces, decoded as UTF-8 text.

import { invokePlugin } from './ipc';

export interface HttpReply {
  status: number;
  statusText: string;
  text: string;
}

export interface HttpOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  /** Read the body (default true); when false the body is dropped unread. */
  readBody?: boolean;
}

export const isSuccess = (status: number) => status >= 200 && status <= 299;

export async function httpRequest(url: string, options: HttpOptions = {}): Promise<HttpReply> {
  const clientConfig: Record<string, unknown> = { url, method: options.method ?? 'GET' };
  if (options.headers) clientConfig.headers = options.headers;
  if (options.body !== undefined) clientConfig.data = options.body;
  const rid = await invokePlugin<number>('http', 'fetch', { clientConfig });
  const head = await invokePlugin<{ status: number; statusText?: string; rid: number }>('http', 'fetch_send', {
    rid,
  });
  const reply = { status: head.status, statusText: head.statusText ?? '', text: '' };
  if (options.readBody === false) {
    invokePlugin('http', 'fetch_cancel_body', { rid: head.rid }).catch(() => {});
    return reply;
  }
  let body = '';
  for (;;) {
    const chunk = await invokePlugin<{ data: string; done: boolean }>('http', 'fetch_read_body', { rid: head.rid });
    if (chunk.data) body += atob(chunk.data);
    if (chunk.done) break;
  }
  reply.text = new TextDecoder().decode(Uint8Array.from(body, (c) => c.charCodeAt(0)));
  return reply;
}

/** GET of a JSON document; a status outside 2xx is the failure "HTTP <status>". */
export async function fetchJson(url: string): Promise<unknown> {
  const reply = await httpRequest(url);
  if (!isSuccess(reply.status)) throw new Error(`HTTP ${reply.status}`);
  return JSON.parse(reply.text);
}
