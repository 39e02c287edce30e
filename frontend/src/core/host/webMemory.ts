// Memory that closed pages left in the web view's process. The engine collects it only at its
// next full collection, which an idle window may not reach for minutes; the shell can have the
// process collect at once and hand its free memory back to the system.

import { invokePlugin } from '../channel/ipc';

/** Asks the shell to give back what closed pages left; resolves with whether the process did. */
export async function releaseWebMemory(): Promise<boolean> {
  return (await invokePlugin<boolean>('webview', 'release_memory')) === true;
}
