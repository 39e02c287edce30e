// The client of the cloud service's REST endpoints: one error type for every failed call,
// the authenticated JSON call, the endpoint table, the per-document sync transfers and the
// library file's transfers through the back end's blob commands.

import { invoke } from '../../core/channel/ipc';
import type { BlobReply } from '../../core/channel/commandTypes';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { platformHeaders } from './cloudDevice';
import { cloudTransport } from './cloudTransport';

export class CloudError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
  ) {
    super(`${status} ${code}`);
    this.name = 'CloudError';
  }
}

export const isCloudError = (err: unknown): err is CloudError => err instanceof CloudError;

export const LIBRARY_BLOB_LIMIT = 104_857_600;

export interface CloudDoc {
  id: string;
  slug: string;
  status: 'private' | 'unlisted' | 'published';
  title?: string;
}

export interface ManifestEntry {
  path: string;
  sha: string;
  doc_id?: string;
}

export async function cloudFetch(url: string, init: RequestInit = {}): Promise<Response> {
  try {
    return await cloudTransport()(url, init);
  } catch {
    throw new CloudError(0, 'network');
  }
}

async function token(): Promise<string> {
  const { getAccessToken } = await import('./cloudAuth');
  const t = await getAccessToken();
  if (!t) throw new CloudError(401, 'not_signed_in');
  return t;
}

async function jsonOf(response: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const errorField = (body: Record<string, unknown>): string | null =>
  typeof body.error === 'string' && body.error ? body.error : null;

export async function cloudRequest<T = unknown>(
  path: string,
  options: { method?: string; body?: string } = {},
): Promise<T> {
  const bearer = await token();
  const headers: Record<string, string> = { Authorization: `Bearer ${bearer}` };
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await cloudFetch(CLOUD_BASE + path, {
    method: options.method ?? 'GET',
    headers,
    body: options.body,
  });
  if (response.status < 200 || response.status > 299) {
    throw new CloudError(response.status, errorField(await jsonOf(response)) ?? 'unknown');
  }
  const text = await response.text();
  try {
    return JSON.parse(text) as T;
  } catch {
    return {} as T;
  }
}

const NETWORK_TEXT = /error sending request|timed out|dns|connect/i;

export async function blobCommand(
  name: 'cloud_blob_download' | 'cloud_blob_upload',
  args: Record<string, unknown>,
): Promise<BlobReply> {
  try {
    return (await invoke(name as 'cloud_blob_download', args as never)) as BlobReply;
  } catch (err) {
    const text = err instanceof Error ? err.message : String(err);
    throw new CloudError(0, NETWORK_TEXT.test(text) ? 'network' : 'blob_transfer_failed');
  }
}

const seg = encodeURIComponent;
const send = (method: string, body?: unknown) => ({
  method,
  body: body === undefined ? undefined : JSON.stringify(body),
});

function positiveNumber(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : null;
}

export const cloudApi = {
  listDocs: () => cloudRequest<{ docs: CloudDoc[] }>('/api/docs'),
  upload: (content: string, title: string) => cloudRequest<CloudDoc>('/api/docs', send('POST', { content, title })),
  update: (id: string, content: string, title: string) =>
    cloudRequest<CloudDoc>(`/api/docs/${seg(id)}`, send('PUT', { content, title })),
  publish: (id: string, zeph?: { tags: string[]; category: string | null; links: string[] }) =>
    cloudRequest<{ slug: string }>(
      `/api/docs/${seg(id)}/publish`,
      send('POST', zeph ? { attest: true, zeph } : { attest: true }),
    ),
  unpublish: (id: string) => cloudRequest<CloudDoc>(`/api/docs/${seg(id)}/unpublish`, send('POST')),
  deleteDoc: (id: string) => cloudRequest(`/api/docs/${seg(id)}`, send('DELETE')),
  quota: () => cloudRequest<{ pct?: number; used?: number; quota?: number }>('/api/me/quota'),
  deletionStatus: () => cloudRequest<{ scheduled_at: string | null }>('/api/me/deletion'),
  requestDeletion: () => cloudRequest<{ scheduled_at: string | null }>('/api/me/deletion', send('POST')),
  cancelDeletion: () => cloudRequest('/api/me/deletion', send('DELETE')),
  starCharted: (slug: string) => cloudRequest<{ charted: boolean }>(`/api/p/${seg(slug)}/chart`),
  chartStar: (slug: string) => cloudRequest<{ charted: boolean }>(`/api/p/${seg(slug)}/chart`, send('POST')),
  unchartStar: (slug: string) => cloudRequest<{ charted: boolean }>(`/api/p/${seg(slug)}/chart`, send('DELETE')),
  myChart: () => cloudRequest('/api/me/chart'),
  gravity: () =>
    cloudRequest<{ galaxy_charted_by?: number; stars?: { slug: string; title: string; charted_by: number }[] }>(
      '/api/me/gravity',
    ),
  gravityLabels: (labels: { label: string; kind: 'tag' | 'constellation'; count: number }[]) =>
    cloudRequest('/api/gravity/labels', send('POST', { labels })),
  gravityField: () =>
    cloudRequest<{ clusters?: { id: string; label: string; tier: number; muted: boolean }[] }>('/api/gravity/field'),
  gravityMute: (id: string, muted: boolean) => cloudRequest('/api/gravity/mute', send('POST', { id, muted })),
  gravitySeed: (text: string) => cloudRequest('/api/gravity/seed', send('POST', { text })),
  gravityNearby: () => cloudRequest('/api/gravity/nearby'),
  listAccess: (docId: string) =>
    cloudRequest<{ items: { handle: string; display_name: string | null }[] }>(`/api/docs/${seg(docId)}/access`),
  grantAccess: (docId: string, handle: string) =>
    cloudRequest(`/api/docs/${seg(docId)}/access`, send('POST', { handle })),
  revokeAccess: (docId: string, handle: string) =>
    cloudRequest(`/api/docs/${seg(docId)}/access`, send('DELETE', { handle })),
  createCollection: (title: string, chapters: string[]) =>
    cloudRequest<{ id: string }>('/api/collections', send('POST', { title, chapters })),
  updateCollection: (id: string, title: string, chapters: string[]) =>
    cloudRequest(`/api/collections/${seg(id)}`, send('PUT', { title, chapters })),
  syncDocsManifest: () => cloudRequest<{ docs?: ManifestEntry[] }>('/api/sync/docs'),
  syncDocDelete: (key: string) => cloudRequest(`/api/sync/docs/${seg(key)}`, send('DELETE')),
  syncReset: () => cloudRequest<{ generation: number }>('/api/sync/reset', send('POST')),

  async syncDocGet(key: string): Promise<{ bytes: Uint8Array; sha: string } | null> {
    const bearer = await token();
    const response = await cloudFetch(`${CLOUD_BASE}/api/sync/docs/${seg(key)}`, {
      headers: { Authorization: `Bearer ${bearer}` },
    });
    if (response.status === 404) return null;
    if (!response.ok) throw new CloudError(response.status, 'sync_doc_get_failed');
    return { bytes: new Uint8Array(await response.arrayBuffer()), sha: response.headers.get('x-doc-sha') ?? '' };
  },

  async syncDocPut(
    key: string,
    path: string,
    bytes: Uint8Array,
    baseSha: string | null,
    device: string,
    docId: string | null,
  ): Promise<{ sha: string } | { conflict: true; currentSha: string }> {
    const bearer = await token();
    const headers: Record<string, string> = {
      Authorization: `Bearer ${bearer}`,
      'Content-Type': 'application/octet-stream',
      'X-Device-Id': device,
    };
    if (baseSha) headers['X-Base-Sha'] = baseSha;
    if (docId) headers['X-Doc-Id'] = docId;
    const response = await cloudFetch(`${CLOUD_BASE}/api/sync/docs/${seg(key)}?path=${seg(path)}`, {
      method: 'PUT',
      headers,
      body: bytes.slice(),
    });
    const body = await jsonOf(response);
    if (response.status === 409) return { conflict: true, currentSha: String(body.current_sha ?? '') };
    if (!response.ok) throw new CloudError(response.status, errorField(body) ?? 'sync_doc_put_failed');
    return { sha: String(body.sha ?? '') };
  },

  async syncDocMove(
    fromPath: string,
    toPath: string,
    docId: string,
    baseSha: string,
    device: string,
  ): Promise<Record<string, unknown>> {
    const bearer = await token();
    const response = await cloudFetch(`${CLOUD_BASE}/api/sync/docs/move`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${bearer}`, 'Content-Type': 'application/json', 'X-Device-Id': device },
      body: JSON.stringify({ from_path: fromPath, to_path: toPath, doc_id: docId, base_sha: baseSha }),
    });
    const body = await jsonOf(response);
    if (response.status === 404 || response.status === 409)
      return { error: errorField(body) ?? String(response.status) };
    if (!response.ok) throw new CloudError(response.status, 'sync_doc_move_failed');
    return body;
  },

  async syncGetToFile(dest: string, device?: string): Promise<{ generation: number; sha?: string }> {
    const bearer = await token();
    const headers: Record<string, string> = { Authorization: `Bearer ${bearer}`, ...(await platformHeaders()) };
    if (device) headers['X-Device-Id'] = device;
    const reply = await blobCommand('cloud_blob_download', { url: `${CLOUD_BASE}/api/sync/blob`, headers, dest });
    const generation = positiveNumber(reply.headers['x-sync-generation']) ?? 1;
    if (reply.status === 404) return { generation };
    if (reply.status < 200 || reply.status > 299) throw new CloudError(reply.status, 'sync_get_failed');
    return { sha: reply.headers['x-blob-sha'] ?? '', generation };
  },

  async syncPutFile(
    path: string,
    baseSha: string | null,
    device: string,
    generation = 1,
  ): Promise<
    | { sha: string; generation: number }
    | { conflict: true; currentSha: string }
    | { generationBehind: true; generation: number }
  > {
    const bearer = await token();
    const headers: Record<string, string> = {
      Authorization: `Bearer ${bearer}`,
      'Content-Type': 'application/octet-stream',
      'X-Device-Id': device,
      'X-Sync-Generation': String(generation),
      ...(await platformHeaders()),
    };
    if (baseSha) headers['X-Base-Sha'] = baseSha;
    const reply = await blobCommand('cloud_blob_upload', {
      url: `${CLOUD_BASE}/api/sync/blob`,
      headers,
      path,
      limitBytes: LIBRARY_BLOB_LIMIT,
    });
    let body: Record<string, unknown> = {};
    try {
      const parsed: unknown = JSON.parse(reply.body);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) body = parsed as Record<string, unknown>;
    } catch {
      body = {};
    }
    if (reply.status === 409 && body.error === 'generation_behind') {
      const g = Number(body.generation);
      return { generationBehind: true, generation: Number.isFinite(g) ? g : 0 };
    }
    if (reply.status === 409) {
      return { conflict: true, currentSha: typeof body.current_sha === 'string' ? body.current_sha : '' };
    }
    if (reply.status < 200 || reply.status > 299) {
      throw new CloudError(reply.status, typeof body.error === 'string' ? body.error : 'sync_put_failed');
    }
    return {
      sha: typeof body.sha === 'string' ? body.sha : '',
      generation: positiveNumber(body.generation) ?? generation,
    };
  },
};

export type CloudApi = typeof cloudApi;
