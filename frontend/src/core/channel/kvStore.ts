// Handles on the window shell's key-value store files ("store.json",
// "plugins.json"): a flat JSON object per file, kept by the shell's store plugin.

import { invokePlugin } from './ipc';

export interface KeyValueStore {
  /** The stored value, or undefined when the key is absent. */
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
  /** Every stored key with its value, in one call. */
  entries(): Promise<[string, unknown][]>;
}

export function loadKeyValueStore(path: string, autoSave: boolean): Promise<KeyValueStore> {
  return invokePlugin<number>('store', 'load', { path, options: { autoSave } }).then((rid) => ({
    async get(key) {
      const [value, exists] = await invokePlugin<[unknown, boolean]>('store', 'get', { rid, key });
      return exists ? value : undefined;
    },
    async set(key, value) {
      await invokePlugin('store', 'set', { rid, key, value });
    },
    async save() {
      await invokePlugin('store', 'save', { rid });
    },
    entries: () => invokePlugin<[string, unknown][]>('store', 'entries', { rid }),
  }));
}

/** One handle per file and run, opened on first use; a failed open is tried again next time. */
export function cachedStore(path: string, autoSave: boolean): () => Promise<KeyValueStore> {
  let handle: Promise<KeyValueStore> | null = null;
  return () => {
    if (!handle) {
      handle = loadKeyValueStore(path, autoSave);
      handle.catch(() => {
        handle = null;
      });
    }
    return handle;
  };
}

/** The setting inside a stored {"value": …} wrapper, or undefined when it is not one. */
export function unwrapValue(stored: unknown): unknown {
  if (stored !== null && typeof stored === 'object' && 'value' in stored) {
    return (stored as { value: unknown }).value;
  }
  return undefined;
}

/** The settings file. */
export const settingsStore = cachedStore('store.json', false);

let settingsAhead: Promise<[string, unknown][]> | null = null;

/**
 * Starts reading every stored setting: called at boot, before the modules that apply them are
 * evaluated, the file's two round trips overlap their evaluation and the first render.
 */
export function readSettingsAhead(): void {
  settingsAhead ??= settingsStore().then((store) => store.entries());
  settingsAhead.catch(() => {});
}

/** The settings read ahead, handed out once; null when none were. */
export function takeSettingsReadAhead(): Promise<[string, unknown][]> | null {
  const taken = settingsAhead;
  settingsAhead = null;
  return taken;
}
