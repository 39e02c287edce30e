// The help commands: the online guides when the cloud service answers, else
// the Quick Start document carried here, and the feedback page.

import { httpRequest, isSuccess } from '../../core/channel/httpClient';
import { FEEDBACK_PAGE, openInBrowser } from '../../core/host/makerSite';
import { commandRegistry } from '../../core/registries/registries';
import { CLOUD_BASE } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import { QUICK_START, QUICK_START_NAME } from './quickStart';

export const HELP_HANDLE = 'kova-guide';
export const HELP_PROBE_TIMEOUT_MS = 4000;

export function openBundledQuickstart(): void {
  const s = useAppStore.getState();
  const open = s.tabs.find((t) => t.kind === 'doc' && t.name === QUICK_START_NAME);
  if (open) s.setActiveTab(open.id);
  else s.addTab('', QUICK_START, QUICK_START_NAME);
}

/** True when the guides' author page answers within the time allowed. */
async function guidesReachable(get: typeof httpRequest, timeoutMs: number): Promise<boolean> {
  const probe = get(`${CLOUD_BASE}/api/authors/${HELP_HANDLE}`, { readBody: false }).then(
    (reply) => isSuccess(reply.status),
    () => false,
  );
  const late = new Promise<boolean>((resolve) => setTimeout(() => resolve(false), timeoutMs));
  return Promise.race([probe, late]);
}

export async function openHelp(
  get: typeof httpRequest = httpRequest,
  timeoutMs = HELP_PROBE_TIMEOUT_MS,
): Promise<void> {
  const s = useAppStore.getState();
  const guides = `kova-author://${HELP_HANDLE}`;
  if (s.tabs.some((t) => t.kind === 'author' && t.path === guides)) {
    s.addAuthorTab(HELP_HANDLE);
    return;
  }
  if (await guidesReachable(get, timeoutMs)) useAppStore.getState().addAuthorTab(HELP_HANDLE);
  else openBundledQuickstart();
}

export function registerHelpCommands(): void {
  commandRegistry.register({
    id: 'kova.core.openHelp',
    title: 'Help: Open Help',
    access: 'read',
    run: () => openHelp(),
  });
  commandRegistry.register({
    id: 'kova.core.openQuickStart',
    title: 'Help: Quick Start',
    access: 'read',
    run: openBundledQuickstart,
  });
  commandRegistry.register({
    id: 'kova.core.reportBug',
    title: 'Help: Report a Problem',
    access: 'read',
    run: () => openInBrowser(FEEDBACK_PAGE),
  });
}

export const register = registerHelpCommands;
