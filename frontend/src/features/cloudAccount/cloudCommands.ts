// The cloud account in the command registry: sign-in and out, sync, upload, publishing of
// documents and books, links, the access list and the account's state, plus the triggers
// that start a synchronisation round. Loaded lazily once at start.

import { invokePlugin } from '../../core/channel/ipc';
import { backendCommands } from '../../core/channel/backendCommands';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { appConfirm } from '../../core/host/confirm';
import { notifications } from '../../core/host/hostServices';
import { commandRegistry, type Command } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { ensureDocId } from '../docIds';
import { resolveRef } from '../library/books';
import { extractMeta } from '../library/docMeta';
import { zephStore } from '../library/zephIndex';
import { cloudApi, isCloudError } from './cloudApi';
import { cloudDocMap, titleOfPath } from './cloudDocMap';
import { onCloudAuthChange } from './cloudAuth';
import { getAccountStats, getProfile } from './profile';
import { maybeSyncGravityLabels } from './gravityLabels';
import {
  forgetLastSync,
  lastSync,
  syncNow,
  SYNC_RECORDED_EVENT,
  applyGenerationReset,
  mergeIntoNewGeneration,
} from './librarySync';

export interface CloudDocSource {
  path: string;
  content: string;
  title: string;
}

const notify = (body: string) => void notifications.notify({ title: 'Kova Cloud', body });
const BOOK_MAP_KEY = 'kova-cloud-book-map';

export function cloudErrorText(err: unknown): string {
  if (isCloudError(err)) {
    if (err.status === 401) return 'Sign in first (Settings → Cloud).';
    if (err.status === 413) return 'Storage quota exceeded.';
    return `Cloud error: ${err.code}`;
  }
  return err instanceof Error ? err.message : String(err);
}

function readBookMap(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(BOOK_MAP_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, string>) : {};
  } catch {
    return {};
  }
}

const writeClipboard = (text: string) => invokePlugin('clipboard-manager', 'write_text', { text }).catch(() => {});

/** Drafts are keyed by their tab, so that two drafts of the same name never share a cloud copy. */
export const draftKey = (tabId: string) => `draft:${tabId}`;

const PROTECTED_UNSAVED = 'Save this protected document before uploading it.';

/** The active document tab; a read-protected one goes up only in its protected form (its file). */
export async function activeCloudDoc(): Promise<CloudDocSource | null> {
  const s = useAppStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  if (!tab || tab.kind !== 'doc') return null;
  if (tab.protectMode === 'read') {
    if (!tab.path) {
      notify(PROTECTED_UNSAVED);
      return null;
    }
    return cloudDocFromPath(tab.path);
  }
  return {
    path: tab.path || draftKey(tab.id),
    content: tab.rawMarkdown,
    title: titleOfPath(tab.path || tab.name),
  };
}

export async function cloudDocFromPath(path: string): Promise<CloudDocSource | null> {
  const title = titleOfPath(path);
  const tab = useAppStore.getState().tabs.find((t) => t.kind === 'doc' && t.path === path);
  if (tab && tab.protectMode !== 'read') return { path, content: tab.rawMarkdown, title };
  try {
    return { path, content: await backendCommands.readFile(path), title };
  } catch {
    notify(`Can't read file: ${path}`);
    return null;
  }
}

export async function uploadCloudDoc(source: CloudDocSource): Promise<{ id: string; slug: string } | null> {
  let text = source.content;
  try {
    const ensured = await ensureDocId(source.path);
    if (ensured.content !== null && ensured.content !== text) text = ensured.content;
  } catch (err) {
    console.error('[cloud] ensureDocId failed (publishing without id):', err);
  }
  const entry = cloudDocMap.get(source.path);
  try {
    const doc = entry ? await cloudApi.update(entry.id, text, source.title) : await cloudApi.upload(text, source.title);
    cloudDocMap.set(source.path, { id: doc.id, slug: doc.slug, status: doc.status });
    return { id: doc.id, slug: doc.slug };
  } catch (err) {
    if (entry && isCloudError(err) && err.status === 404) {
      cloudDocMap.remove(source.path);
      try {
        const doc = await cloudApi.upload(text, source.title);
        cloudDocMap.set(source.path, { id: doc.id, slug: doc.slug, status: doc.status });
        return { id: doc.id, slug: doc.slug };
      } catch (again) {
        console.error('[cloud] re-upload after stale mapping failed:', again);
        notify(cloudErrorText(again));
        return null;
      }
    }
    console.error('[cloud] upload failed:', err);
    notify(cloudErrorText(err));
    return null;
  }
}

async function publishBook(path: string, title: string, refs: string[]): Promise<string | undefined> {
  const ids: string[] = [];
  const skipped: string[] = [];
  for (const ref of refs) {
    const chapter = resolveRef(ref);
    const entry = chapter ? cloudDocMap.get(chapter) : null;
    if (entry) ids.push(entry.id);
    else skipped.push(ref);
  }
  if (ids.length === 0) {
    notify('No published chapters yet — publish the chapter documents first.');
    return undefined;
  }
  const n = ids.length;
  const skipNote = skipped.length ? `; skipping ${skipped.length} unpublished` : '';
  const confirmed = await appConfirm({
    title: 'Publish book?',
    message: `Publish “${title}” (${n} chapter${n === 1 ? '' : 's'}${skipNote}) to Kova Cloud?`,
    confirmLabel: 'Publish',
  });
  if (!confirmed) return 'publish-cancelled';
  try {
    const books = readBookMap();
    if (books[path]) await cloudApi.updateCollection(books[path], title, ids);
    else {
      const created = await cloudApi.createCollection(title, ids);
      localStorage.setItem(BOOK_MAP_KEY, JSON.stringify({ ...readBookMap(), [path]: created.id }));
    }
  } catch (err) {
    notify(cloudErrorText(err));
    return undefined;
  }
  notify(`Book published · ${n} chapters${skipped.length ? ` · skipped: ${skipped.join(', ')}` : ''}`);
  return `book-published ${title}`;
}

export async function publishCloudDoc(source: CloudDocSource): Promise<string | undefined> {
  const meta = extractMeta(source.path || source.title, source.content);
  if (meta.isBook && meta.chapterRefs && meta.chapterRefs.length > 0) {
    return publishBook(source.path, source.title, meta.chapterRefs);
  }
  const confirmed = await appConfirm({
    title: 'Publish to Kova Cloud?',
    message: 'By publishing you attest this is your original work or you hold the necessary rights.',
    confirmLabel: 'Publish',
  });
  if (!confirmed) return 'publish-cancelled';
  const uploaded = await uploadCloudDoc(source);
  if (!uploaded) return undefined;
  const library = zephStore.meta(source.path);
  try {
    const reply = await cloudApi.publish(uploaded.id, {
      tags: library?.tags ?? [],
      category: library?.category ?? null,
      links: [],
    });
    cloudDocMap.set(source.path, { id: uploaded.id, slug: reply.slug, status: 'published' });
    await writeClipboard(`${CLOUD_BASE}/p/${reply.slug}`);
    notify('Published — public link copied.');
    return `published ${reply.slug}`;
  } catch (err) {
    notify(cloudErrorText(err));
    return undefined;
  }
}

// ----- triggers -----

let triggersInstalled = false;

export function initSyncTriggers(): void {
  if (triggersInstalled) return;
  triggersInstalled = true;
  void syncNow();
  onCloudAuthChange((event, session) => {
    if ((event === 'SIGNED_IN' || event === 'TOKEN_REFRESHED' || event === 'INITIAL_SESSION') && session) {
      void syncNow();
    } else if (event === 'SIGNED_OUT') {
      forgetLastSync();
      window.dispatchEvent(new Event(SYNC_RECORDED_EVENT));
    }
  });
  window.addEventListener('beforeunload', () => void syncNow());
}

// ----- the commands -----

const pathArg = (arg: unknown): string | null => {
  const path = (arg as { path?: unknown } | null)?.path;
  return typeof path === 'string' && path ? path : null;
};
const sourceOf = async (arg: unknown) => {
  const path = pathArg(arg);
  return path ? cloudDocFromPath(path) : activeCloudDoc();
};

async function uploadActive(): Promise<{ id: string; slug: string } | null> {
  const source = await activeCloudDoc();
  if (!source) {
    notify('No document open.');
    return null;
  }
  return uploadCloudDoc(source);
}

export function cloudCommands(): Command[] {
  return [
    {
      id: 'kova.cloud.syncNow',
      title: 'Cloud: Sync now',
      access: 'write-meta',
      async run() {
        const outcome = await syncNow();
        if (outcome.ok) {
          notify(`Sync: ${outcome.action}`);
          return `sync:${outcome.action} sha:${(outcome.sha ?? '').slice(0, 8)}`;
        }
        notify(`Sync failed: ${outcome.reason}`);
        return `sync-failed:${outcome.reason}`;
      },
    },
    {
      id: 'kova.cloud.applyGenerationReset',
      title: 'Cloud: Apply Library Reset From Another Device',
      access: 'write-file',
      async run() {
        const o = await applyGenerationReset();
        return o.ok ? `reset-applied sync:${o.action}` : `reset-apply-failed:${o.reason}`;
      },
    },
    {
      id: 'kova.cloud.mergeIntoNewLibrary',
      title: 'Cloud: Merge This Device Into the New Library',
      access: 'write-file',
      async run() {
        const o = await mergeIntoNewGeneration();
        return o.ok ? `merged-into-new sync:${o.action}` : `merge-failed:${o.reason}`;
      },
    },
    {
      id: 'kova.cloud.signIn',
      title: 'Cloud: Sign in',
      access: 'write-meta',
      params: '{email, password}',
      async run(arg: unknown) {
        const { email, password } = (arg ?? {}) as { email?: unknown; password?: unknown };
        if (typeof email !== 'string' || !email || typeof password !== 'string' || !password) {
          return 'need {email, password}';
        }
        const { signInPassword } = await import('./cloudAuth');
        const result = await signInPassword(email, password);
        return result.error ? `sign-in-failed:${result.code ?? result.error}` : 'signed-in';
      },
    },
    {
      id: 'kova.cloud.signOut',
      title: 'Cloud: Sign out',
      access: 'write-meta',
      async run() {
        try {
          const { signOut } = await import('./cloudAuth');
          await signOut();
        } catch (err) {
          console.error('[cloud] sign-out failed', err);
        }
        return 'signed-out';
      },
    },
    {
      id: 'kova.cloud.uploadCurrent',
      title: 'Cloud: Upload current document',
      access: 'write-meta',
      async run() {
        const uploaded = await uploadActive();
        if (!uploaded) return 'upload-failed (see notification)';
        notify(`Uploaded — unlisted link ready (${uploaded.slug}).`);
        return `uploaded ${uploaded.slug}`;
      },
    },
    {
      id: 'kova.cloud.copyLink',
      title: 'Cloud: Copy share link',
      access: 'write-meta',
      async run() {
        const uploaded = await uploadActive();
        if (!uploaded) return undefined;
        const link = `${CLOUD_BASE}/p/${uploaded.slug}`;
        await writeClipboard(link);
        notify(`Link copied: ${link}`);
        return undefined;
      },
    },
    {
      id: 'kova.cloud.publishCurrent',
      title: 'Cloud: Publish current document…',
      access: 'write-meta',
      async run() {
        const source = await activeCloudDoc();
        return source ? publishCloudDoc(source) : undefined;
      },
    },
    {
      id: 'kova.cloud.copyUnlistedLink',
      title: 'Cloud: Copy unlisted link',
      access: 'write-meta',
      async run(arg: unknown) {
        const source = await sourceOf(arg);
        if (!source) return undefined;
        const uploaded = await uploadCloudDoc(source);
        if (!uploaded) return undefined;
        const link = `${CLOUD_BASE}/p/${uploaded.slug}`;
        await writeClipboard(link);
        notify(`Link copied: ${link}`);
        return `unlisted ${uploaded.slug}`;
      },
    },
    {
      id: 'kova.cloud.publishDoc',
      title: 'Cloud: Publish document…',
      access: 'write-meta',
      async run(arg: unknown) {
        const source = await sourceOf(arg);
        return source ? publishCloudDoc(source) : undefined;
      },
    },
    {
      id: 'kova.cloud.manageAccess',
      title: 'Cloud: Manage Access…',
      access: 'write-meta',
      async run(arg: unknown) {
        const source = await sourceOf(arg);
        if (!source) return undefined;
        let entry = cloudDocMap.get(source.path);
        if (!entry) {
          await uploadCloudDoc(source);
          entry = cloudDocMap.get(source.path);
          if (!entry) return undefined;
        }
        if (entry.status === 'published') {
          notify(
            'This document is published — everyone can read it. The access list applies only while it is unlisted.',
          );
          return 'published-list-inert';
        }
        const { openAccessModal } = await import('./AccessListDialog');
        openAccessModal(entry.id, source.title);
        return undefined;
      },
    },
    {
      id: 'kova.cloud.unpublishCurrent',
      title: 'Cloud: Unpublish current document',
      access: 'write-meta',
      async run() {
        const source = await activeCloudDoc();
        if (!source) return undefined;
        const entry = cloudDocMap.get(source.path);
        if (!entry) {
          notify('This document has not been uploaded.');
          return undefined;
        }
        try {
          const doc = await cloudApi.unpublish(entry.id);
          cloudDocMap.set(source.path, { id: doc.id, slug: doc.slug, status: doc.status });
          notify('Unpublished — back to unlisted.');
        } catch (err) {
          notify(cloudErrorText(err));
        }
        return undefined;
      },
    },
    {
      id: 'kova.cloud.accountStatus',
      title: 'Cloud: Account Status',
      access: 'read',
      async run() {
        const profile = await getProfile().catch(() => null);
        if (!profile) return JSON.stringify({ signedIn: false });
        const stats = await getAccountStats().catch(() => null);
        const status: Record<string, unknown> = {
          signedIn: true,
          handle: profile.handle,
          displayName: profile.display_name,
        };
        if (stats) Object.assign(status, { stars: stats.stars, galaxies: stats.galaxies, chartedBy: stats.chartedBy });
        status.lastSync = lastSync()?.at ?? null;
        return JSON.stringify(status);
      },
    },
  ];
}

/** Once the library index holds documents after start-up, the day's gravity labels may go up. */
function gravityLabelsAfterLibraryLoad(): void {
  if (zephStore.count() > 0) {
    void maybeSyncGravityLabels();
    return;
  }
  const stop = zephStore.subscribe(() => {
    if (zephStore.count() === 0) return;
    stop();
    void maybeSyncGravityLabels();
  });
}

let registered = false;

export function registerCloudCommands(): void {
  if (registered) return;
  registered = true;
  initSyncTriggers();
  gravityLabelsAfterLibraryLoad();
  for (const command of cloudCommands()) commandRegistry.register(command);
}
