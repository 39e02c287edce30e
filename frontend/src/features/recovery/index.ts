// Crash recovery: unsaved text survives a lost page or program and comes back in its tab.

import { inWindowShell } from '../../core/store/appStore';
import { restoreUnsavedTabs, startUnsavedTextKeeper } from './unsavedTexts';

export function installRecovery(): void {
  if (!inWindowShell) return;
  const keeper = startUnsavedTextKeeper();
  restoreUnsavedTabs(keeper).catch((err) => console.error('[recovery] restoring unsaved tabs failed', err));
}
