// The home page's cloud picks: the discover list of the cloud service,
// fetched through the window shell's HTTP client.

import { fetchJson } from './httpClient';
import { CLOUD_BASE } from '../seams';

export interface CloudPick {
  slug: string;
  title: string;
  handle: string;
}

export const PICKS_LIMIT = 4;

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
