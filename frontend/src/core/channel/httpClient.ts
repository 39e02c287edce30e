// Requests to outside services through the window shell's HTTP client, the reply's body as
// UTF-8 text.

import { shellFetch } from './shellFetch';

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
  const reply = await shellFetch(url, { method: options.method, headers: options.headers, body: options.body });
  const head = { status: reply.status, statusText: reply.statusText };
  if (options.readBody === false) {
    reply.discard();
    return { ...head, text: '' };
  }
  return { ...head, text: await reply.text() };
}

/** GET of a JSON document; a status outside 2xx is the failure "HTTP <status>". */
export async function fetchJson(url: string): Promise<unknown> {
  const reply = await httpRequest(url);
  if (!isSuccess(reply.status)) throw new Error(`HTTP ${reply.status}`);
  return JSON.parse(reply.text);
}
