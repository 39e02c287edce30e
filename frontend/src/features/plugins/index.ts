// Local and community plugins behind the frame's plugin seams. The module that
// reads plugin folders and the index loads when it is first needed: at start-up
// once a library folder is set, or when the plugin settings ask for it.

import type { LocalPluginError } from '../../core/plugins/localPluginTypes';
import { provideSeams } from '../../core/seams';

type PluginSystem = typeof import('./pluginSystem');

let loading: Promise<PluginSystem> | null = null;
let loaded: PluginSystem | null = null;
const listeners = new Set<() => void>();
const NONE: LocalPluginError[] = [];
const NO_IDS: string[] = [];

function system(): Promise<PluginSystem> {
  loading ??= import('./pluginSystem').then((module) => {
    loaded = module;
    module.localPluginSystem.localPlugins.subscribe(() => listeners.forEach((listener) => listener()));
    return module;
  });
  return loading;
}

export function installPlugins(): void {
  provideSeams({
    loadLocalPlugins: async () => {
      await (await system()).localPluginSystem.loadLocalPlugins();
    },
    localPlugins: {
      subscribe(listener) {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      getErrors: () => loaded?.localPluginSystem.localPlugins.getErrors() ?? NONE,
      getLoadedIds: () => loaded?.localPluginSystem.localPlugins.getLoadedIds() ?? NO_IDS,
    },
    reloadLocalPlugins: async () => (await system()).localPluginSystem.reloadLocalPlugins(),
    uninstallLocalPlugin: async (id) => (await system()).localPluginSystem.uninstallLocalPlugin(id),
    fetchCommunityIndex: async () => (await system()).communityIndex(),
    installCommunityPlugin: async (entry) => (await system()).installFromCommunity(entry),
  });
}
