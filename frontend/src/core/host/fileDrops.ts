// Files dropped on the window that are not Markdown documents: the features that take such
// files register here (the active canvas takes images); main thread only.

import type { Disposable } from '../registries/registries';

/** Answers true when it took the dropped files; the first that does ends the offer. */
export type FileDropHandler = (paths: string[]) => boolean;

const handlers: FileDropHandler[] = [];

export function registerFileDropHandler(handler: FileDropHandler): Disposable {
  handlers.push(handler);
  return {
    dispose() {
      const at = handlers.indexOf(handler);
      if (at >= 0) handlers.splice(at, 1);
    },
  };
}

/** Offers the dropped files to the registered handlers; false when none took them. */
export function offerFileDrop(paths: string[]): boolean {
  return handlers.some((handler) => handler(paths));
}
