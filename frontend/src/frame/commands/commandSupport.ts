// What the core command modules share: the store, reading command arguments,
// tab look-ups and creating a new file in a folder without overwriting.

import { type AppState, type Tab, useAppStore } from '../../core/store/appStore';
import { backendCommands } from '../../core/channel/backendCommands';
import { timestampSuffix } from '../../core/paths/naming';

export const store = (): AppState => useAppStore.getState();
export const argsOf = (args: unknown) => (args && typeof args === 'object' ? (args as Record<string, unknown>) : {});
export const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
export const tabById = (id: unknown): Tab | undefined => store().tabs.find((t) => t.id === id);
export const activeTab = () => tabById(store().activeTabId);

export function lastSegment(path: string): string {
  const last = path.replaceAll('\\', '/').split('/').pop() ?? '';
  return last || path;
}

/** Creates `<name>.md` in the folder, or `<name>-<stamp>.md` when that is taken; never overwrites. */
export async function createInFolder(dir: string, name: string, content: string): Promise<string> {
  const separator = dir.includes('\\') ? '\\' : '/';
  const folder = dir.replace(/[\\/]+$/, '');
  const first = `${folder}${separator}${name}.md`;
  if (await backendCommands.ensureFile(first, content)) return first;
  const second = `${folder}${separator}${name}-${timestampSuffix(new Date())}.md`;
  if (await backendCommands.ensureFile(second, content)) return second;
  throw new Error(`${second} already exists`);
}
