// The file the program was started with. The back end hands it out once per run, and both the
// boot code (to warm the renderer up) and the application component (to open it) need it.

import { backendCommands } from '../channel/backendCommands';

let asked: Promise<string | null> | null = null;

/** The launch document's path, or null; the back end is asked on the first call only. */
export function launchDocumentPath(): Promise<string | null> {
  asked ??= backendCommands.getInitialFile();
  return asked;
}
