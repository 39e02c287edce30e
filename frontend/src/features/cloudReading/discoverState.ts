// What the Discover view keeps for the whole run: its mode, the one-slot pending search, the
// last replies (so a reopened view shows them at once) and the collection reads.

import { commandRegistry } from '../../core/registries/registries';
import type { ChartFeedRow, ChartReply, NearbyReply } from './cloudApi';
import { cloudPublicGet } from './publicReads';

export type DiscoverMode =
  | { mode: 'feed' }
  | { mode: 'category'; category: string }
  | { mode: 'nearby' }
  | { mode: 'mychart' }
  | { mode: 'author'; handle: string }
  | { mode: 'collection'; handle: string; slug: string };

function observable<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export const discoverMode = observable<DiscoverMode>({ mode: 'feed' });

const pendingSlot = observable<string | null>(null);
export const pendingDiscoverSearch = {
  put: (text: string) => pendingSlot.set(text),
  take(): string | null {
    const text = pendingSlot.get();
    if (text !== null) pendingSlot.set(null);
    return text;
  },
  subscribe: pendingSlot.subscribe,
};

export interface FeedDoc {
  slug: string;
  title: string;
  handle: string;
  category?: string;
  excerpt?: string;
}

export interface AuthorReply {
  handle: string;
  display_name?: string;
  bio?: string;
  collections?: { slug: string; title: string; chapters: number }[];
  docs?: { slug: string; title: string; category?: string }[];
}

export interface CollectionReply {
  title: string;
  chapters: { slug: string; title: string }[];
}

const MAP_LIMIT = 12;

/** A map that keeps its newest-inserted entries; setting a key again does not make it newer. */
export class BoundedMap<V> extends Map<string, V> {
  override set(key: string, value: V): this {
    super.set(key, value);
    while (this.size > MAP_LIMIT) this.delete(this.keys().next().value as string);
    return this;
  }
}

export const discoverCache = {
  feed: null as { docs: FeedDoc[]; cursor: string | null } | null,
  chartFeed: null as { items: ChartFeedRow[]; before: string | null } | null,
  featured: null as FeedDoc[] | null,
  authors: new BoundedMap<AuthorReply>(),
  collections: new BoundedMap<CollectionReply>(),
  myChart: null as ChartReply | null,
  nearby: null as NearbyReply | null,
};

const segment = encodeURIComponent;

export const fetchCollection = (handle: string, slug: string) =>
  cloudPublicGet(`/api/authors/${segment(handle)}/collections/${segment(slug)}`) as Promise<CollectionReply>;

export async function openCollectionFirstChapter(handle: string, slug: string): Promise<void> {
  discoverMode.set({ mode: 'collection', handle, slug });
  await Promise.resolve(commandRegistry.execute('kova.core.showView', { view: 'kova.discover' })).catch(() => {});
}
