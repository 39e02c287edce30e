// The knowledge library: its index and persistence, the first-run folder
// dialog, and the built-in plugin that brings it into the user interface.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import { provideSeams, provideSeamViews } from '../../core/seams';
import { activateZephPlugin, startLibrary, ZEPH_PLUGIN_DEFINITION } from './plugin';
import { zephPersist } from './zephPersist';
import { zephStore } from './zephIndex';
import { ZephFolderOnboarding } from './ZephFolderOnboarding';

export { startLibrary };

export function stopLibrary(): void {
  zephPersist.setPathMovedHook(null);
  void zephPersist.stopLiveSync();
}

export function installLibrary(): void {
  provideSeams({ zephPersist, zephStore });
  provideSeamViews({ ZephOnboarding: ZephFolderOnboarding });
  registerBuiltinPlugin({ ...ZEPH_PLUGIN_DEFINITION, activate: (context) => activateZephPlugin(context) });
}
