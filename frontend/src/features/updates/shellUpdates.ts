// The update service wired to the window shell: the install channel, the
// updater and process plugins, the cloud's Store release query, the browser
// and the in-app dialogs.

import { invoke, invokePlugin, listen } from '../../core/channel/ipc';
import { httpRequest } from '../../core/channel/httpClient';
import { appAlert, appConfirm } from '../../core/host/confirm';
import { DOWNLOAD_PAGE, openInBrowser, STORE_PAGE } from '../../core/host/makerSite';
import { CLOUD_BASE } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { createUpdateService, type DownloadEvent, type FoundUpdate } from './updateService';

export const updateService = createUpdateService({
  installChannel: () => invoke('install_channel'),
  appVersion: () => invokePlugin<string>('app', 'version'),
  settings: () => {
    const { updateMode, autoInstallUpdates } = useAppStore.getState();
    return { updateMode, autoInstallUpdates };
  },
  check: () => invokePlugin<FoundUpdate | null>('updater', 'check'),
  async downloadAndInstall(update, onEvent) {
    const stop = await listen<{ rid: number } & DownloadEvent>('updater:download', (payload) => {
      if (payload.rid === update.rid) onEvent(payload);
    });
    try {
      await invokePlugin('updater', 'download_and_install', { rid: update.rid });
    } finally {
      stop();
    }
  },
  async storeRelease(version) {
    const url = `${CLOUD_BASE}/api/releases/msstore?v=${encodeURIComponent(version)}&os=windows`;
    const reply = await httpRequest(url);
    return { status: reply.status, reply: reply.status >= 200 && reply.status < 300 ? JSON.parse(reply.text) : {} };
  },
  openUrl: openInBrowser,
  restart: () => invokePlugin('process', 'restart'),
  confirm: appConfirm,
  alert: appAlert,
  downloadPage: DOWNLOAD_PAGE,
  storePage: STORE_PAGE,
});
