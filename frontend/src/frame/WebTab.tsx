// A local HTML page (such as a generated star map) in a sandboxed frame: its
// scripts run under an opaque origin of their own, with no other rights. Hidden
// tabs stay mounted, so their pages keep running; a closed tab's frame is pointed
// at an empty page before it goes, so that the page unloads and lets go of what
// it drew with at once.

import { useLayoutEffect, useRef } from 'react';
import { convertFileSrc } from '../core/channel/assetAddress';
import { LOCAL_PAGE_SANDBOX } from '../core/host/ownFrames';

export const WEB_TAB_SANDBOX = LOCAL_PAGE_SANDBOX;
export const WEB_TAB_CLOSED = 'about:blank';

export function WebTab({ path, active, rev }: { path: string; active: boolean; rev: number }) {
  const frameRef = useRef<HTMLIFrameElement>(null);
  useLayoutEffect(() => {
    const frame = frameRef.current;
    // Runs while the frame is still in the document, before React removes it.
    return () => {
      if (frame) frame.src = WEB_TAB_CLOSED;
    };
  }, []);
  return (
    <div className="kova-web-tab-container" hidden={!active}>
      <iframe
        ref={frameRef}
        className="kova-web-tab"
        title={path}
        src={`${convertFileSrc(path)}?rev=${rev}`}
        sandbox={WEB_TAB_SANDBOX}
      />
    </div>
  );
}
