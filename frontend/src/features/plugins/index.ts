// Local plugins from the library folder and community plugins from the public
// index, behind the frame's plugin seams.

import { backendCommands } from '../../core/channel/backendCommands';
import { httpRequest } from '../../core/channel/httpClient';
import { invokePlugin } from '../../core/channel/ipc';
import { pluginHost } from '../../core/plugins/pluginHost';
import { provideSeams } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { type CommunityEnvironment, fetchCommunityIndex, installCommunityPlugin, sha256Hex } from './community';
import { createLocalPlugins } from './localPlugins';

/** Where the public index lives; a build may point it elsewhere. */
export const COMMUNITY_INDEX_URL =
  'https://raw.githubusercontent.com/kova-md/community-plugins/main/community-plugins.json';

const zephFolder = () => useAppStore.getState().zephFolder;

export const localPluginSystem = createLocalPlugins({
  zephFolder,
  appVersion: () => invokePlugin<string>('app', 'version'),
  listDir: backendCommands.listDir,
  readFile: backendCommands.readFile,
  trashPath: backendCommands.trashPath,
  host: pluginHost,
});

const community: CommunityEnvironment = {
  indexUrl: COMMUNITY_INDEX_URL,
  zephFolder,
  get: (url) => httpRequest(url),
  ensureFile: backendCommands.ensureFile,
  writeFile: backendCommands.writeFile,
  reload: () => localPluginSystem.reloadLocalPlugins(),
  sha256Hex,
};

export function installPlugins(): void {
  provideSeams({
    loadLocalPlugins: async () => {
      await localPluginSystem.loadLocalPlugins();
    },
    localPlugins: localPluginSystem.localPlugins,
    reloadLocalPlugins: () => localPluginSystem.reloadLocalPlugins(),
    uninstallLocalPlugin: (id) => localPluginSystem.uninstallLocalPlugin(id),
    fetchCommunityIndex: () => fetchCommunityIndex(community),
    installCommunityPlugin: (entry) => installCommunityPlugin(community, entry),
  });
}
