// Updates and crash reports: the update service behind the update seams, and
// the crash-report offer, whose module loads only when it is due.

import { provideSeams } from '../../core/seams';
import { updateService } from './shellUpdates';

export function installUpdates(): void {
  provideSeams({
    initUpdateService: () => {
      updateService.initUpdateService().catch((err) => console.error('[update] scheduling failed', err));
    },
    checkForUpdates: (mode) => updateService.checkForUpdates(mode),
    updateStatus: updateService.updateStatus,
    installPendingUpdate: () => updateService.installPendingUpdate('inline'),
    openUpdateDownloadPage: () => updateService.openUpdateDownloadPage(),
    restartApp: () => updateService.restartApp(),
    maybeOfferCrashReport: () => {
      import('./shellCrashReport')
        .then((m) => m.maybeOfferCrashReport())
        .catch((err) => console.error('[crash] the crash-report offer failed', err));
    },
  });
}
