// The file the program was started with. The back end hands it out once per run, and the early
// calls (to read it), the boot code (to warm the renderer up) and the application component (to
// open it) all need it.

import { backendCommands } from '../channel/backendCommands';
import { isUri } from '../paths/paths';

/** The launch document's canonical path, with its text being read (absent for a URI). */
export interface LaunchDocument {
  path: string;
  text?: Promise<string>;
}

let asked: Promise<string | null> | null = null;
let readAhead: Promise<LaunchDocument | null> | null = null;

/** The launch document's path, or null; the back end is asked on the first call only. */
export function launchDocumentPath(): Promise<string | null> {
  asked ??= backendCommands.getInitialFile();
  return asked;
}

/**
 * Starts reading the launch document on the first call. Started at boot, the two round trips
 * overlap the window coming up; once it is up, each took 30-100 ms. A failed read is left for
 * the opening to report; a path that cannot be made canonical is opened as it was given.
 */
export function readLaunchDocument(): Promise<LaunchDocument | null> {
  readAhead ??= launchDocumentPath().then(async (path) => {
    if (!path || isUri(path)) return path ? { path } : null;
    const text = backendCommands.readFile(path);
    text.catch(() => {});
    const canonical = await backendCommands.canonicalizePath(path).catch(() => path);
    return { path: canonical, text };
  });
  return readAhead;
}

let noteDrawn: () => void = () => {};
const drawn = new Promise<void>((resolve) => (noteDrawn = resolve));

/**
 * Settles once the launch document's first rendering is drawn, or once it is known that none will
 * be (no launch document, or its opening failed). Warm-up work that would restyle the page waits
 * for it, so that it does not hold the launch document back.
 */
export function launchDocumentSettled(): Promise<void> {
  return launchDocumentPath().then(
    (path) => (path ? drawn : undefined),
    () => undefined,
  );
}

/** Called by whoever opens the launch document, once, when it is drawn or will not be. */
export function noteLaunchDocumentSettled(): void {
  noteDrawn();
}
