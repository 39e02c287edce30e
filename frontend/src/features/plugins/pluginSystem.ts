// The plugin system wired to the shell: local plugins from the library folder
// and community plugins from the public index. Loaded on first use.

import { backendCommands } from '../../core/channel/backendCommands';
import { httpRequest } from '../../core/channel/httpClient';
import { invokePlugin } from '../../core/channel/ipc';
import { pluginHost } from '../../core/plugins/pluginHost';
import type { CommunityPluginEntry } from '../../core/plugins/localPluginTypes';
import { useAppStore } from '../../core/store/appStore';
import { type CommunityEnvironment, fetchCommunityIndex, installCommunityPlugin, sha256Hex } from './community';
import { createLocalPlugins } from './localPlugins';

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
  // A setting: read at each fetch, so a changed address applies at once.
  get indexUrl() {
    return useAppStore.getState().communityIndexUrl;
  },
  zephFolder,
  get: (url) => httpRequest(url),
  ensureFile: backendCommands.ensureFile,
  writeFile: backendCommands.writeFile,
  reload: () => localPluginSystem.reloadLocalPlugins(),
  sha256Hex,
};

export const communityIndex = () => fetchCommunityIndex(community);
export const installFromCommunity = (entry: CommunityPluginEntry) => installCommunityPlugin(community, entry);
