// The consent asked whenever a whole folder is charted from the user
// interface: small folders pass at once, large ones are confirmed.

import { appConfirm } from '../../core/host/confirm';
import { basename } from './docMeta';

export const LARGE_CHART_THRESHOLD = 2000;

export function confirmLargeChart(folder: string): (found: number) => Promise<boolean> {
  return async (found) => {
    if (found < LARGE_CHART_THRESHOLD) return true;
    return appConfirm({
      title: 'Chart Folder',
      message: `Add ${found.toLocaleString()} documents from “${basename(folder)}” to Zeph?`,
      detail: `${folder}\n\nThey become part of your library: indexed, searchable, and included in cloud sync if you have it on. Unchart Folder undoes this — your files are never modified.`,
      confirmLabel: 'Chart',
    });
  };
}
