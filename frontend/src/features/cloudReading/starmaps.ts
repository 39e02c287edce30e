// The cloud side of the star maps: the window messages that turn clicks inside cloud maps into
// actions, the galaxy switch of the local map, and whether the web view can draw maps at all.
// The page builders need the engine's page template and drawing library in the front end,
// which this build does not carry yet; they fail, and their callers show their failure texts.

import { commandRegistry } from '../../core/registries/registries';
import { notifications } from '../../core/host/hostServices';
import { cloudMyProfile } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { isValidHandle, openCloudDoc } from './cloudDocs';
import type { UniverseRecord } from './universe';

const NOT_BUILT = 'the cloud star maps are not available in this build';

let openListener = false;
let switchListener = false;
let webgl: boolean | null = null;

export function installOpenListener(): void {
  if (openListener) return;
  openListener = true;
  window.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as { type?: unknown; node?: { path?: unknown } } | null;
    if (data?.type !== 'kova-discover-node-open') return;
    const path = typeof data.node?.path === 'string' ? data.node.path : '';
    if (path.startsWith('kova-cloud://')) {
      openCloudDoc(path.slice('kova-cloud://'.length)).catch((err) => console.error('[discover] open failed:', err));
    } else if (path.startsWith('kova-author://')) {
      const handle = path.slice('kova-author://'.length);
      if (isValidHandle(handle)) useAppStore.getState().addAuthorTab(handle);
    }
  });
}

export function installGalaxySwitchListener(): void {
  installOpenListener();
  if (switchListener) return;
  switchListener = true;
  window.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as { type?: unknown; to?: unknown } | null;
    if (data?.type !== 'kova-galaxy-switch') return;
    if (data.to === 'local') {
      commandRegistry.execute('kova.zeph.open3d').catch((err) => console.error('[galaxy] local view failed:', err));
      return;
    }
    if (data.to !== 'published') return;
    const { tabs, activeTabId } = useAppStore.getState();
    const tab = tabs.find((t) => t.id === activeTabId);
    if (tab?.kind !== 'web' || !tab.path) return;
    void cloudMyProfile().then((profile) => {
      if (!profile) {
        void notifications.notify({
          title: 'Kova Cloud',
          body: 'Sign in and create your galaxy (Settings → Cloud) to see your published galaxy.',
        });
        return;
      }
      console.error('[galaxy] published view failed:', new Error(NOT_BUILT));
    });
  });
}

export function webglAvailable(): boolean {
  if (webgl === null) {
    try {
      const canvas = document.createElement('canvas');
      webgl = Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
    } catch {
      webgl = false;
    }
  }
  if (!webgl) console.error('[starmap] WebGL unavailable in this webview — 3D map disabled on this device');
  return webgl;
}

/** Writes the author's galaxy page; answers its path. */
export async function buildAuthorStarmapHtml(
  handle: string,
  _options: { title?: string; embed?: boolean } = {},
): Promise<string> {
  if (!isValidHandle(handle)) throw new Error(`not an author handle: ${handle}`);
  throw new Error(NOT_BUILT);
}

/** Writes the universe page; answers its path. */
export async function buildUniverseStarmapHtml(
  _universe: UniverseRecord,
  _options: { lang?: string; embed?: boolean } = {},
): Promise<string> {
  throw new Error(NOT_BUILT);
}

export async function openAuthorStarmap(handle: string): Promise<void> {
  installOpenListener();
  await buildAuthorStarmapHtml(handle);
}

export async function openUniverseStarmap(): Promise<void> {
  installOpenListener();
  throw new Error(NOT_BUILT);
}
