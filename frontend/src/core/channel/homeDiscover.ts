// The home page's cloud picks: the discover list of the cloud service,
// fetched through the window shell's HTTP client.

import { invokePlugin } from './ipc';
import { CLOUD_BASE } from '../seams';

export interface CloudPick {
  slug: string;
  title: string;
  handle: string;
}

export const PICKS_LIMIT = 4;

/** GET of a JSON document; a status outside 2xx is a failure. */
export async function fetchJson(url: string): Promise<unknown> {
  const rid = await invokePlugin<number>('http', 'fetch', { clientConfig: { url, method: 'GET' } });
  const head = await invokePlugin<{ status: number; rid: number }>('http', 'fetch_send', { rid });
  if (head.status < 200 || head.status > 299) {
    invokePlugin('http', 'fetch_cancel_body', { rid: head.rid }).catch(() => {});
    throw new Error(`HTTP ${head.status}`);
  }
  let body = '';
  for (;;) {
    const chunk = await invokePlugin<{ data: string; done: boolean }>('http', 'fetch_read_body', { rid: head.rid });
    if (chunk.data) body += atob(chunk.data);
    if (chunk.done) break;
  }
  return JSON.parse(new TextDecoder().decode(Uint8Array.from(body, (c) => c.charCodeAt(0))));
}

const picksFrom = (reply: unknown): CloudPick[] => {
  const docs = (reply as { docs?: unknown } | null)?.docs;
  return Array.isArray(docs) ? (docs as CloudPick[]).slice(0, PICKS_LIMIT) : [];
};

/** Featured picks; an empty or failing featured list falls back once to the plain list. */
export async function loadCloudPicks(get: (url: string) => Promise<unknown> = fetchJson): Promise<CloudPick[]> {
  const url = (query: string) => `${CLOUD_BASE}/api/discover?${query}`;
  try {
    const featured = picksFrom(await get(url(`featured=1&limit=${PICKS_LIMIT}`)));
    if (featured.length > 0) return featured;
  } catch {
    // fall back below
  }
  try {
    return picksFrom(await get(url(`limit=${PICKS_LIMIT}`)));
  } catch {
    return [];
  }
}
