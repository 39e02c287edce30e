// Which local documents are uploaded and under which cloud id, kept in local storage, and the
// hook that sends an uploaded document to the cloud after every local save.

import { notifications } from '../../core/host/hostServices';
import type { CloudDoc } from './cloudApi';

export const DOC_MAP_KEY = 'kova-cloud-doc-map';

export type CloudDocStatus = 'private' | 'unlisted' | 'published';

export interface CloudDocEntry {
  id: string;
  slug: string;
  status: CloudDocStatus;
}

type Listener = () => void;

function readStoredMap(): Map<string, CloudDocEntry> {
  const map = new Map<string, CloudDocEntry>();
  let parsed: unknown;
  try {
    const raw = localStorage.getItem(DOC_MAP_KEY);
    parsed = raw === null ? {} : JSON.parse(raw);
  } catch {
    return map;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return map;
  for (const [path, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof value === 'string') map.set(path, { id: value, slug: '', status: 'unlisted' });
    else if (value && typeof value === 'object' && typeof (value as { id?: unknown }).id === 'string') {
      const v = value as { id: string; slug?: unknown; status?: unknown };
      map.set(path, {
        id: v.id,
        slug: typeof v.slug === 'string' ? v.slug : '',
        status: typeof v.status === 'string' ? (v.status as CloudDocStatus) : 'unlisted',
      });
    }
  }
  return map;
}

export function createCloudDocMap() {
  const entries = readStoredMap();
  const listeners: Listener[] = [];
  let version = 0;

  function changed(): void {
    version += 1;
    const listenersNow = [...listeners];
    try {
      localStorage.setItem(DOC_MAP_KEY, JSON.stringify(Object.fromEntries(entries)));
    } finally {
      for (const listener of listenersNow) listener();
    }
  }

  return {
    get version() {
      return version;
    },
    get(path: string): CloudDocEntry | null {
      return entries.get(path) ?? null;
    },
    set(path: string, partial: { id: string; slug?: string; status?: CloudDocStatus }): void {
      const old = entries.get(path);
      entries.set(path, {
        id: partial.id,
        slug: partial.slug ?? old?.slug ?? '',
        status: partial.status ?? old?.status ?? 'unlisted',
      });
      changed();
    },
    remove(path: string): void {
      if (!entries.delete(path)) return;
      changed();
    },
    reconcile(docs: Pick<CloudDoc, 'id' | 'slug' | 'status'>[]): void {
      const byId = new Map(docs.map((d) => [d.id, d]));
      let dirty = false;
      for (const [path, entry] of [...entries]) {
        const doc = byId.get(entry.id);
        if (!doc) {
          entries.delete(path);
          dirty = true;
        } else if (doc.status !== entry.status || doc.slug !== entry.slug) {
          entries.set(path, { id: doc.id, slug: doc.slug, status: doc.status });
          dirty = true;
        }
      }
      if (dirty) changed();
    },
    subscribe(listener: Listener): () => void {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    publishedPaths(): string[] {
      return [...entries].filter(([, e]) => e.status === 'published').map(([p]) => p);
    },
  };
}

export type CloudDocMapStore = ReturnType<typeof createCloudDocMap>;

export const cloudDocMap: CloudDocMapStore = createCloudDocMap();

const MARKDOWN_ENDING = /\.(md|mdx|markdown)$/i;

export function titleOfPath(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name.replace(MARKDOWN_ENDING, '');
}

/** After a save: an uploaded document goes up again in the background. Never throws. */
export function syncSavedDocToCloud(path: string, text: string, map: CloudDocMapStore = cloudDocMap): void {
  const entry = map.get(path);
  if (!entry) return;
  void sendSavedDoc(map, path, entry.id, text);
}

async function sendSavedDoc(map: CloudDocMapStore, path: string, id: string, text: string): Promise<void> {
  // The REST client loads on the first save of an uploaded document, not with the page.
  const { cloudApi, isCloudError } = await import('./cloudApi');
  try {
    const doc = await cloudApi.update(id, text, titleOfPath(path));
    map.set(path, { id: doc.id, slug: doc.slug, status: doc.status });
  } catch (err) {
    if (isCloudError(err) && err.status === 401) return;
    if (isCloudError(err) && err.status === 404) {
      map.remove(path);
      return;
    }
    if (isCloudError(err) && err.status === 413) {
      void notifications.notify({ title: 'Kova Cloud', body: 'Cloud sync skipped — storage quota exceeded.' });
      return;
    }
    console.warn('[cloud] save-sync failed (will retry on next save):', err);
  }
}
