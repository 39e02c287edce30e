// A local HTML page (such as a generated star map) in a sandboxed frame: its
// scripts run under an opaque origin of their own, with no other rights. Hidden
// tabs stay mounted, so their pages keep running.

import { convertFileSrc } from '../core/channel/assetAddress';
import { LOCAL_PAGE_SANDBOX } from '../core/host/ownFrames';

export const WEB_TAB_SANDBOX = LOCAL_PAGE_SANDBOX;

export function WebTab({ path, active, rev }: { path: string; active: boolean; rev: number }) {
  return (
    <div className="kova-web-tab-container" hidden={!active}>
      <iframe
        className="kova-web-tab"
        title={path}
        src={`${convertFileSrc(path)}?rev=${rev}`}
        sandbox={WEB_TAB_SANDBOX}
      />
    </div>
  );
}
