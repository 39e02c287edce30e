// Published documents in tabs of their own: whatever names a document becomes a slug, the
// document opens from the cloud cache at once (revalidated in the background) or from the
// network, its wiki links follow the author's link map, and it can become a local draft.

import { CLOUD_BASE, CLOUD_SITE_HOST } from '../../core/host/cloudConfig';
import { hostServices, notifications } from '../../core/host/hostServices';
import { shellFetch } from '../../core/channel/shellFetch';
import { useAppStore } from '../../core/store/appStore';
import { cloudCache } from './cloudCache';
import { signedReadHeaders } from './publicReads';
import { stripRawHtml } from './stripRawHtml';

export const CLOUD_DOC_PREFIX = 'kova-cloud://';
export const LOADING_PLACEHOLDER = '*Loading from Kova Cloud…*';

const SLUG = '[A-Za-z0-9_-]{1,64}';
const SLUG_IN_PAGE_ADDRESS = new RegExp(`(?:^|/)p/(${SLUG})(?=[/?#]|$)`);
const SLUG_IN_DEEP_LINK = new RegExp(`^kova://open\\?slug=(${SLUG})(?=[&#]|$)`);
const BARE_SLUG = new RegExp(`^${SLUG}$`);

/** The slug a link, deep link, page address or bare slug names; null when none. */
export function parseCloudSlug(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  return (
    SLUG_IN_PAGE_ADDRESS.exec(trimmed)?.[1] ??
    SLUG_IN_DEEP_LINK.exec(trimmed)?.[1] ??
    (BARE_SLUG.test(trimmed) ? trimmed : null)
  );
}

/** The slug of a cloud document tab's path, else null. */
export function cloudSlugOfPath(path: string | null | undefined): string | null {
  return path?.startsWith(CLOUD_DOC_PREFIX) ? path.slice(CLOUD_DOC_PREFIX.length) : null;
}

/** A handle that may go into a request path or a file name. */
export const isValidHandle = (handle: string) => /^[A-Za-z0-9_-]+$/.test(handle);

export const publicAddress = (slug: string) => `${CLOUD_SITE_HOST}/p/${slug}`;

export function notifyDiscover(body: string): void {
  void notifications.notify({ title: 'Kova Discover', body });
}

const handles = new Map<string, string>();
const linkMaps = new Map<string, Record<string, string>>();
const linkRequests = new Map<string, Promise<Record<string, string> | null>>();

export const handleForSlug = (slug: string): string | null => handles.get(slug) ?? null;

function rememberHandle(slug: string, handle: string | null, prefetch: boolean): void {
  if (!handle) return;
  handles.set(slug, handle);
  if (prefetch) void fetchAuthorLinks(handle);
}

/** The author's map from wiki-link targets to slugs; null when it cannot be read now. */
export function fetchAuthorLinks(handle: string): Promise<Record<string, string> | null> {
  const held = linkMaps.get(handle);
  if (held) return Promise.resolve(held);
  const pending = linkRequests.get(handle);
  if (pending) return pending;
  const request = (async () => {
    try {
      const reply = await shellFetch(`${CLOUD_BASE}/api/authors/${encodeURIComponent(handle)}/links`);
      if (!reply.ok) {
        reply.discard();
        return null;
      }
      const body = (await reply.json()) as { links?: unknown } | null;
      const links =
        body?.links && typeof body.links === 'object' && !Array.isArray(body.links)
          ? (body.links as Record<string, string>)
          : {};
      linkMaps.set(handle, links);
      return links;
    } catch {
      return null;
    } finally {
      linkRequests.delete(handle);
    }
  })();
  linkRequests.set(handle, request);
  return request;
}

const notice = (message: string, slug: string) => `> ⚠ ${message}\n\n\`${publicAddress(slug)}\``;

const store = () => useAppStore.getState();
const tabExists = (tabId: string) => store().tabs.some((t) => t.id === tabId);

function showInTab(tabId: string, text: string, name?: string): void {
  if (!tabExists(tabId)) return;
  store().updateDocTabMarkdown(tabId, text);
  if (name !== undefined) store().setTabName(tabId, name);
}

const rawPath = (slug: string) => `/api/p/${slug}/raw`;

interface DocReply {
  body: string;
  title: string;
  handle: string | null;
  etag: string | null;
}

async function readReply(slug: string, reply: Awaited<ReturnType<typeof shellFetch>>): Promise<DocReply> {
  const body = await reply.text();
  const header = reply.headers.get('x-doc-title');
  const title = header ? decodeURIComponent(header) : '';
  return {
    body,
    title: title || slug,
    handle: reply.headers.get('x-author-handle') || null,
    etag: reply.headers.get('etag'),
  };
}

/** Opens a published document in its tab; failures show in the tab or as a notification. */
export async function openCloudDoc(linkOrSlug: string, title?: string): Promise<void> {
  const slug = parseCloudSlug(linkOrSlug);
  if (!slug) {
    notifyDiscover('Not a Kova Cloud document link.');
    return;
  }
  const path = CLOUD_DOC_PREFIX + slug;
  const open = store().tabs.find((t) => t.kind === 'doc' && t.path === path);
  if (open) {
    store().addCloudDocTab(slug, open.name, open.rawMarkdown);
    return;
  }
  const cached = await cloudCache.get(slug);
  if (cached) {
    rememberHandle(slug, cached.entry.handle, true);
    const tabId = store().addCloudDocTab(slug, cached.entry.title || title || slug, cached.md);
    void revalidateCloudDoc(slug, tabId, cached.entry.etag);
    return;
  }
  const tabId = store().addCloudDocTab(slug, title || slug, LOADING_PLACEHOLDER);
  try {
    const reply = await shellFetch(CLOUD_BASE + rawPath(slug), {
      headers: await signedReadHeaders('GET', rawPath(slug)),
    });
    if (!reply.ok) {
      reply.discard();
      const message =
        reply.status === 404
          ? 'Document not found — it may be unpublished.'
          : reply.status === 429
            ? 'Reading limit reached for now. Try again in a few minutes.'
            : `Cloud error: ${reply.status}`;
      showInTab(tabId, notice(message, slug));
      return;
    }
    const doc = await readReply(slug, reply);
    rememberHandle(slug, doc.handle, true);
    showInTab(tabId, doc.body, doc.title);
    void cloudCache.put(slug, doc.body, { etag: doc.etag, title: doc.title, handle: doc.handle });
  } catch (err) {
    console.error('[discover] open failed:', err);
    showInTab(tabId, notice('Network error — is Kova Cloud reachable?', slug));
  }
}

/** Asks whether the cached text is still current; a newer text or a removal replaces it. */
export async function revalidateCloudDoc(slug: string, tabId: string, etag: string | null): Promise<void> {
  try {
    const extra: Record<string, string> = etag !== null ? { 'If-None-Match': etag } : {};
    const reply = await shellFetch(CLOUD_BASE + rawPath(slug), {
      headers: await signedReadHeaders('GET', rawPath(slug), extra),
    });
    if (reply.status === 304) {
      reply.discard();
      await cloudCache.touch(slug);
      return;
    }
    if (reply.status === 404) {
      reply.discard();
      await cloudCache.drop(slug);
      showInTab(tabId, notice('Document not found — it may be unpublished.', slug));
      return;
    }
    if (!reply.ok) {
      reply.discard();
      return;
    }
    const doc = await readReply(slug, reply);
    rememberHandle(slug, doc.handle, false);
    showInTab(tabId, doc.body, doc.title);
    await cloudCache.put(slug, doc.body, { etag: doc.etag, title: doc.title, handle: doc.handle });
  } catch {
    // the cached text stays on screen
  }
}

/** Follows a wiki link of a cloud document to the same author's published document. */
export async function openCloudWikilink(path: string, target: string): Promise<void> {
  const slug = cloudSlugOfPath(path);
  const handle = slug ? handleForSlug(slug) : null;
  if (!handle) {
    notifyDiscover('Galaxy unknown for this document — reopen it and try again.');
    return;
  }
  const links = await fetchAuthorLinks(handle);
  if (!links) {
    notifyDiscover('Kova Cloud unreachable — link resolution needs a connection.');
    return;
  }
  const targetSlug = Object.prototype.hasOwnProperty.call(links, target) ? links[target] : undefined;
  if (typeof targetSlug !== 'string' || !targetSlug) {
    notifyDiscover(`"${target}" isn't published in @${handle}.`);
    return;
  }
  await openCloudDoc(targetSlug, target);
}

/** The text a cloud document is saved with: no raw HTML of its author, and where it came from. */
export async function localCopyText(markdown: string, slug: string): Promise<string> {
  const clean = (await stripRawHtml(markdown)).replace(/\s+$/, '');
  return `${clean}\n\n<!-- saved from ${CLOUD_BASE}/p/${slug} -->\n`;
}

/** Turns the active cloud document into a local draft and saves it to the library. */
export async function saveCloudDocToZeph(): Promise<void> {
  const { tabs, activeTabId } = store();
  const tab = tabs.find((t) => t.id === activeTabId);
  const slug = tab?.kind === 'doc' ? cloudSlugOfPath(tab.path) : null;
  if (!tab || !slug) {
    notifyDiscover('Active tab is not a cloud document.');
    return;
  }
  store().convertCloudTabToLocalDraft(tab.id, await localCopyText(tab.rawMarkdown, slug));
  await hostServices().saveActiveDoc();
}

/** For tests: forget the handles and link maps of the run. */
export function resetCloudDocs(): void {
  handles.clear();
  linkMaps.clear();
  linkRequests.clear();
}
