// The documents' font faces and formula styles. They come in a style sheet of their own, put on
// the page once the window's first render is committed (earlier, with the warm-up, when a launch
// document is on its way): in the first style sheet their 92 font faces and the formula rules held
// the first shown window back by a few milliseconds. Renderings on the page wait for the sheet (the
// pipeline's `waitBeforeRendering`), so no document is drawn without its faces and no formula
// without its styles.
//
// Every face is then loaded once the window is shown. A face otherwise loads the first time some
// text asks for it, and its arrival restyles and lays out the whole page again: with a long
// document open, the first formula far down, or a letter of another script, held the page for up
// to 2 s. All of them load in about 100 ms while the page is still short. With a launch document
// they wait until its first screen is drawn: loaded beside it, they held it back by about 60 ms.
import sheetUrl from '../../styles/documentFaces.css?url';
import { whenWindowShown } from '../../core/host/revealWindow';

let sheetLoading: Promise<void> | null = null;

/** Puts the document styles on the page, once; settles when they apply (or failed to load, which is logged). */
export function loadDocumentStyles(): Promise<void> {
  sheetLoading ??= new Promise<void>((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = sheetUrl;
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener(
      'error',
      () => {
        console.error('[styles] the document styles did not load:', sheetUrl);
        resolve();
      },
      { once: true },
    );
    document.head.append(link);
  });
  return sheetLoading;
}

/**
 * Once the window is shown, `after` has settled and the document styles apply, starts loading the
 * faces that have not loaded yet; one that fails stays as the browser left it.
 */
export function preloadFontFaces(after: Promise<unknown>): void {
  whenWindowShown(
    () =>
      void Promise.all([after, loadDocumentStyles()]).then(() =>
        globalThis.document?.fonts?.forEach((face) => {
          if (face.status === 'unloaded') face.load().catch(() => undefined);
        }),
      ),
  );
}
