// The crash-report offer wired to the window shell; loaded on demand, some
// seconds after start.

import { invoke, invokePlugin } from '../../core/channel/ipc';
import { httpRequest } from '../../core/channel/httpClient';
import { appAlert, appConfirm } from '../../core/host/confirm';
import { CLOUD_BASE } from '../../core/seams';
import { offerCrashReport } from './crashReport';
import { updateService } from './shellUpdates';

export function maybeOfferCrashReport(): Promise<void> {
  return offerCrashReport({
    detectLastCrash: () => invoke('detect_last_crash'),
    offerAllowed: async () => (await import('../../core/store/appStore')).useAppStore.getState().offerCrashReports,
    appVersion: () => invokePlugin<string>('app', 'version'),
    channelId: async () => (await updateService.installChannel()).id,
    platform: async () => (await invoke('report_diagnostics')).os,
    confirm: appConfirm,
    alert: appAlert,
    post: async (body) =>
      (
        await httpRequest(`${CLOUD_BASE}/api/report`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body,
          readBody: false,
        })
      ).status,
  });
}
