// The one question before unsaved changes are thrown away by closing tabs.

import type { Tab } from '../store/appStore';
import { isTabDirty, tabKindOf } from '../registries/tabKinds';
import { appConfirm } from './confirm';

const ask = (message: string) =>
  appConfirm({
    title: 'Unsaved Changes',
    message,
    confirmLabel: 'Discard & Close',
    cancelLabel: 'Keep Editing',
    danger: true,
  });

export async function confirmDiscardTab(tab: Tab | null | undefined): Promise<boolean> {
  if (!tab || !isTabDirty(tab)) return true;
  return ask(tabKindOf(tab).discardQuestion);
}

export async function confirmDiscardTabs(tabs: Tab[]): Promise<boolean> {
  const unsaved = tabs.filter(isTabDirty).length;
  if (unsaved === 0) return true;
  return ask(
    unsaved === 1
      ? 'One of these tabs has unsaved changes. Close them all and discard it?'
      : `${unsaved} of these tabs have unsaved changes. Close them all and discard those changes?`,
  );
}
