// The reads and changes of the cloud reading side that need the signed-in user: the star
// chart, Nearby and the star-chart feed. The token comes from the cloud account through a
// seam; without one every call fails as "not_signed_in" before any request is made.

import { cloudAccessToken } from '../../core/seams';
import { CLOUD_BASE, SUPABASE_ANON_KEY, SUPABASE_URL } from '../../core/host/cloudConfig';
import { shellFetch } from '../../core/channel/shellFetch';

export class CloudError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
  ) {
    super(`${status} ${code}`);
    this.name = 'CloudError';
  }
}

async function tokenOrFail(): Promise<string> {
  const token = await cloudAccessToken().catch(() => null);
  if (!token) throw new CloudError(401, 'not_signed_in');
  return token;
}

async function cloudRequest<T>(method: string, path: string): Promise<T> {
  const token = await tokenOrFail();
  let reply;
  try {
    reply = await shellFetch(`${CLOUD_BASE}${path}`, { method, headers: { Authorization: `Bearer ${token}` } });
  } catch {
    throw new CloudError(0, 'network');
  }
  let body: unknown = null;
  try {
    body = await reply.json();
  } catch {
    // no JSON body
  }
  if (!reply.ok) {
    const code = (body as { error?: unknown } | null)?.error;
    throw new CloudError(reply.status, typeof code === 'string' ? code : 'unknown');
  }
  return body as T;
}

export interface ChartReply {
  galaxies: { handle: string; display_name?: string }[];
  stars: { slug: string; title: string; author_handle: string; category?: string }[];
}

export interface NearbyReply {
  empty: boolean;
  stars: { slug: string; title: string; handle: string; topic?: string }[];
  galaxies: { handle: string; author: string; topic?: string }[];
}

export interface ChartFeedRow {
  slug: string;
  title: string;
  author_handle: string;
  category?: string;
  published_at: string;
}

const slugPath = (slug: string) => `/api/p/${encodeURIComponent(slug)}/chart`;

export const cloudApi = {
  myChart: () => cloudRequest<ChartReply>('GET', '/api/me/chart'),
  gravityNearby: () => cloudRequest<NearbyReply>('GET', '/api/gravity/nearby'),
  starCharted: (slug: string) => cloudRequest<{ charted: boolean }>('GET', slugPath(slug)),
  chartStar: (slug: string) => cloudRequest<{ charted: boolean }>('POST', slugPath(slug)),
  unchartStar: (slug: string) => cloudRequest<{ charted: boolean }>('DELETE', slugPath(slug)),
};

/** One page of the signed-in user's star-chart feed (the hosted database's "my_feed"). */
export async function myFeed(limit: number, before: string | null): Promise<ChartFeedRow[]> {
  const token = await tokenOrFail();
  const reply = await shellFetch(`${SUPABASE_URL}/rest/v1/rpc/my_feed`, {
    method: 'POST',
    headers: {
      apikey: SUPABASE_ANON_KEY,
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify({ p_limit: limit, p_before: before }),
  });
  if (!reply.ok) {
    reply.discard();
    throw new CloudError(reply.status, 'unknown');
  }
  const rows = await reply.json();
  return Array.isArray(rows) ? (rows as ChartFeedRow[]) : [];
}
