// What several slices share: the store's set and get as a slice sees them,
// the tab look-up and the path spellings the store compares.

import type { AppState } from '../appStore';
import type { Tab } from '../types';

export type StoreSet = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
export type StoreGet = () => AppState;

export function findTab(state: AppState, tabId: string): Tab | undefined {
  return state.tabs.find((t) => t.id === tabId);
}

/** Two spellings of one app-data folder on the mobile platform count as one. */
export function normalizeAppDataPath(path: string): string {
  return path.startsWith('/data/data/') ? '/data/user/0/' + path.slice('/data/data/'.length) : path;
}

export function lastPathPart(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}
