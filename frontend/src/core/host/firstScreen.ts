// Start-up work the first screen does not show (the plugins, the command modules loaded later,
// the font faces no text uses yet) waits until that screen is drawn: the window's first frame
// and, when the program was started with a document, that document drawn in it. Started
// beside them, the plugins' panels, the command modules' scripts and the faces' restyles held
// the document's first screen back by a few hundred milliseconds.
//
// A window that stays hidden draws no frames; the work then starts after `FIRST_SCREEN_LIMIT_MS`
// anyway, so nothing that starts later is left unstarted.

import { launchDocumentSettled } from '../documents/launchDocument';
import { inNextTask } from './nextTask';
import { whenWindowPainted } from './revealWindow';

export const FIRST_SCREEN_LIMIT_MS = 5000;

let drawn: Promise<void> | null = null;

/** Settles once the first screen is drawn (or after `FIRST_SCREEN_LIMIT_MS`), in a task after its frame. */
export function firstScreenDrawn(): Promise<void> {
  drawn ??= new Promise<void>((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(limit);
      inNextTask(resolve);
    };
    const limit = setTimeout(finish, FIRST_SCREEN_LIMIT_MS);
    void Promise.all([whenWindowPainted(), launchDocumentSettled()]).then(() => {
      // The frame that shows what was drawn, then a task of its own after it.
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(finish);
      else finish();
    });
  });
  return drawn;
}

/** Runs `work` once the first screen is drawn; a failure is logged with `what`. */
export function afterFirstScreen(what: string, work: () => unknown): Promise<void> {
  return firstScreenDrawn().then(async () => {
    try {
      await work();
    } catch (err) {
      console.error(`[start-up] ${what} failed`, err);
    }
  });
}
