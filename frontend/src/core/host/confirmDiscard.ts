// The one question before unsaved changes are thrown away by closing tabs.

import type { Tab } from '../store/appStore';
import { isTabDirty, tabKindOf } from '../registries/tabKinds';
import { isEmptyDraft, textWithUncommittedTyping } from '../documents/documents';
import { appConfirm } from './confirm';

const ask = (message: string) =>
  appConfirm({
    title: 'Unsaved Changes',
    message,
    confirmLabel: 'Discard & Close',
    cancelLabel: 'Keep Editing',
    danger: true,
  });

// A new draft that holds nothing, typing not yet written back included, loses nothing when it
// closes: its first empty block marks it unsaved, but there is nothing to ask about.
const holdsUnsaved = (tab: Tab) =>
  isTabDirty(tab) && !isEmptyDraft({ ...tab, rawMarkdown: textWithUncommittedTyping(tab.id) ?? tab.rawMarkdown });

export async function confirmDiscardTab(tab: Tab | null | undefined): Promise<boolean> {
  if (!tab || !holdsUnsaved(tab)) return true;
  return ask(tabKindOf(tab).discardQuestion);
}

export async function confirmDiscardTabs(tabs: Tab[]): Promise<boolean> {
  const unsaved = tabs.filter(holdsUnsaved).length;
  if (unsaved === 0) return true;
  return ask(
    unsaved === 1
      ? 'One of these tabs has unsaved changes. Close them all and discard it?'
      : `${unsaved} of these tabs have unsaved changes. Close them all and discard those changes?`,
  );
}
