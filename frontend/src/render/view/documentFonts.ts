// Loads every font face of the page's styles once the window is shown. A face otherwise loads
// the first time some text asks for it, and its arrival restyles and lays out the whole page
// again: with a long document open, the first formula far down, or a letter of another script,
// held the page for up to 2 s. All of them load in about 100 ms while the page is still short.
import { whenWindowShown } from '../../core/host/revealWindow';

/** Once the window is shown, starts loading the faces that have not loaded yet; one that fails stays as the browser left it. */
export function preloadFontFaces(): void {
  whenWindowShown(() =>
    globalThis.document?.fonts?.forEach((face) => {
      if (face.status === 'unloaded') face.load().catch(() => undefined);
    }),
  );
}
