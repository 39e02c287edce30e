// The knowledge library: its index and persistence, the first-run folder
// dialog, and the built-in plugin that brings it into the user interface.
// The plugin's commands, menus and views load with its activation, apart
// from the main script.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import { provideSeams, provideSeamViews } from '../../core/seams';
import { ZEPH_PLUGIN_ICON } from './iconText';
import { zephPersist } from './zephPersist';
import { zephStore } from './zephIndex';
import { ZephFolderOnboarding } from './ZephFolderOnboarding';

export function stopLibrary(): void {
  zephPersist.setPathMovedHook(null);
  void zephPersist.stopLiveSync();
}

export function installLibrary(): void {
  provideSeams({ zephPersist, zephStore });
  provideSeamViews({ ZephOnboarding: ZephFolderOnboarding });
  registerBuiltinPlugin({
    id: 'kova.zeph',
    name: 'Zeph',
    description: 'Your local document library: index, links, star map and search over the Zeph folder.',
    icon: ZEPH_PLUGIN_ICON,
    activate: async (context) => (await import('./plugin')).activateZephPlugin(context),
  });
}
