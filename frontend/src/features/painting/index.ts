// The window's painting while a very long document is open. Without a GPU the shell paints the
// page straight into the window, which answers keys and the wheel sooner than the compositor;
// but past about two megabytes of text the web view's own repaints of the page grow with its
// length and hold the page for seconds as the document goes onto it. While any open tab holds
// such a text the compositor takes the page's painting (it costs a second or so to start, once).
// Page thread only.

import { invokePlugin } from '../../core/channel/ipc';
import { useAppStore } from '../../core/store/appStore';

/** Characters of a document's text from which the window composites while it is open. */
export const LONG_DOCUMENT_CHARS = 2_000_000;

type TabTexts = { tabs: ReadonlyArray<{ rawMarkdown?: string }> };

/** Whether the open tabs need the compositor. */
export const needsCompositing = (state: TabTexts): boolean =>
  state.tabs.some((tab) => (tab.rawMarkdown?.length ?? 0) >= LONG_DOCUMENT_CHARS);

/** Follows the open tabs and asks the shell for compositing whenever the need changes. */
export function installPainting(
  ask: (on: boolean) => Promise<unknown> = (on) => invokePlugin('webview', 'set_compositing', { on }),
): () => void {
  let asked = false;
  const follow = (state: TabTexts) => {
    const wanted = needsCompositing(state);
    if (wanted === asked) return;
    asked = wanted;
    ask(wanted).catch((error: unknown) => console.warn('[painting] the shell did not change its painting', error));
  };
  follow(useAppStore.getState());
  return useAppStore.subscribe(follow);
}
