// A local plugin's realm for tests: the same channel and realm code as the worker, run in-process
// over a MessageChannel (the test runner has no web workers).
import { startPluginRealm } from '../features/plugins/sandbox/pluginRealm';
import type { RealmHandle } from '../features/plugins/sandbox/sandboxedModule';
import type { Endpoint } from '../features/plugins/sandbox/wire';

export function inProcessPluginRealm(): RealmHandle {
  const { port1, port2 } = new MessageChannel();
  startPluginRealm(port2 as unknown as Endpoint);
  const handle = port1 as unknown as RealmHandle;
  handle.terminate = () => {
    port1.close();
    port2.close();
  };
  return handle;
}
