// An in-memory stand-in for a key-value store file, recording every write.

import type { KeyValueStore } from '../core/channel/kvStore';

export interface MemoryStore extends KeyValueStore {
  data: Map<string, unknown>;
  sets: [string, unknown][];
  saves: number;
  open(): Promise<KeyValueStore>;
}

export function memoryStore(initial: Record<string, unknown> = {}): MemoryStore {
  const store: MemoryStore = {
    data: new Map(Object.entries(initial)),
    sets: [],
    saves: 0,
    async get(key) {
      return store.data.get(key);
    },
    async set(key, value) {
      store.sets.push([key, value]);
      store.data.set(key, value);
    },
    async save() {
      store.saves += 1;
    },
    entries: async () => [...store.data.entries()],
    open: async () => store,
  };
  return store;
}
