// The knowledge library: its index and persistence, the first-run folder
// dialog, and the built-in plugin that starts it.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import { provideSeams, provideSeamViews } from '../../core/seams';
import { workspace } from '../../core/host/hostServices';
import { listenLibraryProgress } from './libraryStatus';
import { setPathMovedHook, zephPersist } from './zephPersist';
import { ZephFolderOnboarding } from './ZephFolderOnboarding';

/** The library's start-up: progress, the first load, the library record, the start-up reindex, live sync. */
export async function startLibrary(): Promise<void> {
  listenLibraryProgress();
  setPathMovedHook((from, to) => workspace.pathMoved(from, to));
  await zephPersist.hydrate();
  void zephPersist.library(true);
  await zephPersist.reindexOnStartup();
  await zephPersist.startLiveSync();
}

export function stopLibrary(): void {
  setPathMovedHook(null);
  void zephPersist.stopLiveSync();
}

export function installLibrary(): void {
  provideSeams({ zephPersist });
  provideSeamViews({ ZephOnboarding: ZephFolderOnboarding });
  registerBuiltinPlugin({
    id: 'kova.zeph',
    name: 'Zeph',
    description: 'Your local document library: index, links, star map and search over the Zeph folder.',
    activate() {
      startLibrary().catch((err) => console.error('[zeph] library start-up failed', err));
    },
    deactivate: stopLibrary,
  });
}
