// The frames whose window messages the front end obeys: frames of this window showing a page
// the front end wrote itself (the star maps). Any page in a web tab can post to the window, so
// a listener acts only when the message's source is the content window of such a frame and
// its origin is a sandboxed frame's.

import { convertFileSrc } from '../channel/assetAddress';

/**
 * The sandbox of every frame showing a local page (web tabs, the cloud maps): scripts run, under
 * an opaque origin of their own, so that no page in one frame can reach into another's (with a
 * shared asset origin a page could run script in the star map's frame and post as it).
 */
export const LOCAL_PAGE_SANDBOX = 'allow-scripts';

/** `starmap`: the library's star map page (local or published); `discover`: the cloud maps. */
export type OwnPageKind = 'starmap' | 'discover';

// The origin a frame sandboxed without allow-same-origin posts with.
const SANDBOXED_ORIGIN = 'null';
const ownPages = new Map<string, OwnPageKind>();

/** Records a page file written to be shown in a frame; its frame's messages are then obeyed. */
export function markOwnPage(path: string, kind: OwnPageKind): void {
  ownPages.set(convertFileSrc(path), kind);
}

/** The frame element of this document whose content window is the source, or null. */
export function frameOfSource(source: MessageEventSource | null): HTMLIFrameElement | null {
  if (!source) return null;
  for (const frame of document.querySelectorAll('iframe')) if (frame.contentWindow === source) return frame;
  return null;
}

/** The frame that sent the message when it shows an own page of one of the kinds; else null. */
export function ownPageFrame(event: MessageEvent, kinds: readonly OwnPageKind[]): HTMLIFrameElement | null {
  if (event.origin !== SANDBOXED_ORIGIN) return null;
  const frame = frameOfSource(event.source);
  if (!frame) return null;
  // A web tab adds "?rev=N" to reload its page; the page is the address without it.
  const kind = ownPages.get(frame.src.split('?')[0]);
  return kind !== undefined && kinds.includes(kind) ? frame : null;
}

/** Tests start without any page recorded. */
export function forgetOwnPages(): void {
  ownPages.clear();
}
