// The worker a local plugin runs in: no page, no document and no channel to the back end; the
// network reaches it neither (the application's HTTP client is the one way out, and it is not here).

import { startPluginRealm } from './pluginRealm';

const scope = globalThis as unknown as Record<string, unknown>;
for (const name of [
  'fetch',
  'XMLHttpRequest',
  'WebSocket',
  'EventSource',
  'importScripts',
  'Worker',
  'indexedDB',
  'caches',
]) {
  try {
    Object.defineProperty(scope, name, { value: undefined, configurable: false, writable: false });
  } catch {
    /* a name the engine does not let go stays unreachable through the plugin's scope only */
  }
}
startPluginRealm(globalThis as unknown as Parameters<typeof startPluginRealm>[0]);
