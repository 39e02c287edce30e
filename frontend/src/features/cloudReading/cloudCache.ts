// The cloud cache: documents already read, kept as "<slug>.md" files in "cloud-cache" under
// the application data folder with one manifest, so a document opens at once and is
// revalidated in the background. It fails open everywhere: a read that the cache cannot
// serve simply goes to the network.

import { backendCommands } from '../../core/channel/backendCommands';
import { invokePlugin } from '../../core/channel/ipc';

export const CLOUD_CACHE_MAX_BYTES = 200 * 1024 * 1024;

export interface CloudCacheEntry {
  etag: string | null;
  title: string;
  handle: string | null;
  size: number;
  atime: number;
}

export interface CloudCacheMeta {
  etag: string | null;
  title: string;
  handle: string | null;
}

type Manifest = Record<string, CloudCacheEntry>;

let maxBytes = CLOUD_CACHE_MAX_BYTES;
let folder: Promise<string> | null = null;
let manifest: Promise<Manifest> | null = null;
let manifestLoaded: Manifest | null = null;

function cacheFolder(): Promise<string> {
  folder ??= (async () => {
    const path = await invokePlugin<string>('path', 'resolve_directory', { directory: 'AppData', path: 'cloud-cache' });
    await backendCommands.createDir(path);
    return path;
  })();
  return folder;
}

const fileOf = async (name: string) => `${await cacheFolder()}/${name}`;

function loadManifest(): Promise<Manifest> {
  manifest ??= (async () => {
    const path = await fileOf('manifest.json');
    let parsed: Manifest = {};
    try {
      const value = JSON.parse(await backendCommands.readFile(path)) as unknown;
      if (value && typeof value === 'object' && !Array.isArray(value)) parsed = value as Manifest;
    } catch {
      // missing, unreadable or not JSON: an empty cache
    }
    manifestLoaded = parsed;
    return parsed;
  })();
  return manifest;
}

async function saveManifest(): Promise<void> {
  if (!manifestLoaded) return;
  await backendCommands.writeFile(await fileOf('manifest.json'), JSON.stringify(manifestLoaded));
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

export const cloudCache = {
  async get(slug: string): Promise<{ md: string; entry: CloudCacheEntry } | null> {
    try {
      const entries = await loadManifest();
      const entry = entries[slug];
      if (!entry) return null;
      const md = await backendCommands.readFile(await fileOf(`${slug}.md`));
      if (md) return { md, entry };
      delete entries[slug];
      void saveManifest().catch(() => {});
      return null;
    } catch {
      return null;
    }
  },

  async put(slug: string, text: string, meta: CloudCacheMeta): Promise<void> {
    try {
      const entries = await loadManifest();
      await backendCommands.writeFile(await fileOf(`${slug}.md`), text);
      entries[slug] = {
        etag: meta.etag,
        title: meta.title,
        handle: meta.handle,
        size: utf8Length(text),
        atime: Date.now(),
      };
      let total = Object.values(entries).reduce((sum, e) => sum + (e.size || 0), 0);
      if (total > maxBytes) {
        // Oldest first; the sort is stable, so equal times keep the manifest's order.
        const byAge = Object.entries(entries).sort(([, a], [, b]) => a.atime - b.atime);
        for (const [other, entry] of byAge) {
          if (total <= maxBytes) break;
          if (other === slug) continue;
          await backendCommands.writeFile(await fileOf(`${other}.md`), '');
          delete entries[other];
          total -= entry.size || 0;
        }
      }
      await saveManifest();
    } catch (err) {
      console.warn('[discover] cache put failed (fail-open):', err);
    }
  },

  async touch(slug: string): Promise<void> {
    try {
      const entries = await loadManifest();
      if (!entries[slug]) return;
      entries[slug].atime = Date.now();
      await saveManifest();
    } catch {
      // fails open
    }
  },

  async drop(slug: string): Promise<void> {
    try {
      const entries = await loadManifest();
      if (!entries[slug]) return;
      delete entries[slug];
      await backendCommands.writeFile(await fileOf(`${slug}.md`), '');
      await saveManifest();
    } catch {
      // fails open
    }
  },
};

/** For tests: forget the folder and the manifest held for the run, and set the cap. */
export function resetCloudCache(cap: number = CLOUD_CACHE_MAX_BYTES): void {
  maxBytes = cap;
  folder = null;
  manifest = null;
  manifestLoaded = null;
}
