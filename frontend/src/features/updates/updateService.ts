// Whether, when and how this copy looks for a newer version, the status the
// about page and the status bar follow, and download, install and restart on
// request. A copy that updates itself elsewhere (a package manager, a store)
// never asks the updater.

import type { InstallChannelInfo } from '../../core/channel/commandTypes';
import type { UpdateStatus } from '../../core/seams';

export type CheckMode = 'background' | 'inline' | 'dialog';

export interface FoundUpdate {
  rid: number;
  version: string;
  body?: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished' };

/** What the service needs of the shell and the rest of the front end. */
export interface UpdateEnvironment {
  installChannel(): Promise<InstallChannelInfo>;
  appVersion(): Promise<string>;
  settings(): { updateMode: 'daily' | 'start' | 'manual'; autoInstallUpdates: boolean };
  check(): Promise<FoundUpdate | null>;
  downloadAndInstall(update: FoundUpdate, onEvent: (event: DownloadEvent) => void): Promise<void>;
  storeRelease(version: string): Promise<{ status: number; reply: { version?: string; notes?: string } }>;
  openUrl(url: string): Promise<void>;
  restart(): Promise<void>;
  confirm(options: {
    title: string;
    message: string;
    detail?: string;
    confirmLabel: string;
    cancelLabel?: string;
  }): Promise<boolean>;
  alert(title: string, message: string, detail?: string): Promise<void>;
  downloadPage: string;
  storePage: string;
}

export const FIRST_CHECK_MS = 30_000;
export const DAILY_MS = 86_400_000;
const TITLE = 'Kova MD';
const LATEST = 'You’re running the latest version.';
const NO_CHECK = 'Could not check for updates right now.';

/** True when a is a newer dotted version than b; a part that is not a number decides nothing. */
export function isNewerVersion(a: string, b: string): boolean {
  const left = a.split('.');
  const right = b.split('.');
  for (let i = 0; i < 3; i++) {
    const x = Number(left[i] ?? '0');
    const y = Number(right[i] ?? '0');
    if (!/^\d+$/.test(left[i] ?? '0') || !/^\d+$/.test(right[i] ?? '0')) return false;
    if (x !== y) return x > y;
  }
  return false;
}

const errorText = (err: unknown) => String(err instanceof Error ? err : new Error(String(err)));
const trimmedNotes = (notes: unknown) => (typeof notes === 'string' && notes.trim() ? notes.trim() : undefined);

function channelHint(id: string): string {
  if (id === 'snap') return 'This copy was installed from the Snap Store, which keeps it up to date for you.';
  if (id === 'flatpak') return 'This copy was installed from Flathub, which keeps it up to date for you.';
  if (id === 'deb')
    return 'This copy was installed as a Debian package: the system’s package manager keeps it up to date.';
  if (id === 'unknown') return 'This copy was built from source: a newer version arrives by building it again.';
  return 'Updates arrive through the store you installed Kova MD from.';
}

export function createUpdateService(env: UpdateEnvironment) {
  let status: UpdateStatus = { kind: 'idle' };
  const listeners = new Set<() => void>();
  let channel: InstallChannelInfo | null = null;
  let pending: FoundUpdate | null = null;
  const announced = new Set<string>();
  let busy = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const set = (next: UpdateStatus) => {
    status = next;
    listeners.forEach((listener) => listener());
  };

  const updateStatus = {
    get: () => status,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    reset: () => set({ kind: 'idle' }),
  };

  async function installChannel(): Promise<InstallChannelInfo> {
    channel ??= await env.installChannel();
    return channel;
  }

  const openUpdateDownloadPage = async () =>
    env.openUrl((await installChannel()).id === 'msstore' ? env.storePage : env.downloadPage);

  async function installPendingUpdate(mode: CheckMode = 'inline'): Promise<void> {
    const update = pending;
    if (!update) return;
    const { version } = update;
    set({ kind: 'downloading', version, pct: null });
    let total = 0;
    let received = 0;
    try {
      await env.downloadAndInstall(update, (e) => {
        if (e.event === 'Started') {
          total = e.data?.contentLength ?? 0;
          received = 0;
        } else if (e.event === 'Progress') {
          received += e.data?.chunkLength ?? 0;
          set({
            kind: 'downloading',
            version,
            pct: total > 0 ? Math.min(100, Math.round((received / total) * 100)) : null,
          });
        }
      });
      set({ kind: 'installed', version });
      pending = null;
      if (mode === 'dialog') {
        const restart = await env.confirm({
          title: 'Update installed',
          message: `Kova MD ${version} is installed. Restart now to use it?`,
          confirmLabel: 'Restart now',
          cancelLabel: 'Later',
        });
        if (restart) await env.restart();
      }
    } catch (err) {
      console.error('[update] install failed', err);
      set({ kind: 'error', message: errorText(err) });
      if (mode === 'dialog') await env.alert(TITLE, 'Could not install the update.', errorText(err));
    }
  }

  async function checkStore(mode: CheckMode): Promise<void> {
    try {
      const running = await env.appVersion();
      const { status: code, reply } = await env.storeRelease(running);
      if (code < 200 || code > 299) throw new Error(`msstore check → ${code}`);
      if (!reply.version || !isNewerVersion(reply.version, running)) {
        pending = null;
        if (mode !== 'background') set({ kind: 'uptodate', at: Date.now() });
        if (mode === 'dialog') await env.alert(TITLE, LATEST);
        return;
      }
      const notes = trimmedNotes(reply.notes);
      set({ kind: 'available', version: reply.version, ...(notes ? { notes } : {}) });
      announced.add(reply.version);
      if (mode !== 'dialog') return;
      const open = await env.confirm({
        title: 'Update available',
        message: `Kova MD ${reply.version} is available in the Microsoft Store.`,
        detail: notes,
        confirmLabel: 'Open Microsoft Store',
      });
      if (open) await openUpdateDownloadPage();
    } catch (err) {
      console.error('[update] msstore check failed', err);
      if (mode !== 'background') set({ kind: 'error', message: errorText(err) });
      if (mode === 'dialog') await env.alert(TITLE, NO_CHECK, errorText(err));
    }
  }

  async function checkUpdater(mode: CheckMode, info: InstallChannelInfo): Promise<void> {
    try {
      const update = await env.check();
      if (!update) {
        pending = null;
        if (mode !== 'background') set({ kind: 'uptodate', at: Date.now() });
        if (mode === 'dialog') await env.alert(TITLE, LATEST);
        return;
      }
      pending = update;
      const notes = trimmedNotes(update.body);
      set({ kind: 'available', version: update.version, ...(notes ? { notes } : {}) });
      const seenBefore = announced.has(update.version);
      announced.add(update.version);
      if (mode === 'inline') return;
      if (mode === 'background') {
        if (!seenBefore && info.canSelfUpdate && env.settings().autoInstallUpdates) {
          await installPendingUpdate('background');
        }
        return;
      }
      if (!info.canSelfUpdate) {
        const open = await env.confirm({
          title: 'Update available',
          message: `Kova MD ${update.version} is available. This copy can’t replace itself, so it has to be updated the way it was installed.`,
          detail: notes,
          confirmLabel: 'Open download page',
        });
        if (open) await openUpdateDownloadPage();
        return;
      }
      if (!env.settings().autoInstallUpdates) {
        const install = await env.confirm({
          title: 'Update available',
          message: `Kova MD ${update.version} is available. Download and install it now?`,
          detail: notes,
          confirmLabel: 'Install',
        });
        if (!install) return;
      }
      await installPendingUpdate('dialog');
    } catch (err) {
      console.error('[update] check failed', err);
      if (mode !== 'background') set({ kind: 'error', message: errorText(err) });
      if (mode === 'dialog') await env.alert(TITLE, NO_CHECK, errorText(err));
    }
  }

  async function checkForUpdates(mode: CheckMode = 'background'): Promise<void> {
    const info = await installChannel();
    if (!info.shouldCheck) {
      if (mode === 'dialog') await env.alert(TITLE, channelHint(info.id));
      return;
    }
    if (busy) return;
    busy = true;
    try {
      if (mode !== 'background') set({ kind: 'checking' });
      if (info.id === 'msstore') await checkStore(mode);
      else await checkUpdater(mode, info);
    } finally {
      busy = false;
    }
  }

  async function initUpdateService(): Promise<void> {
    if (timer) clearTimeout(timer);
    timer = null;
    if (!(await installChannel()).shouldCheck) return;
    const { updateMode } = env.settings();
    if (updateMode === 'manual') return;
    const schedule = (delay: number) => {
      timer = setTimeout(() => {
        if (updateMode === 'daily') schedule(DAILY_MS);
        else timer = null;
        void checkForUpdates('background');
      }, delay);
    };
    schedule(FIRST_CHECK_MS);
  }

  return {
    updateStatus,
    initUpdateService,
    checkForUpdates,
    installPendingUpdate,
    openUpdateDownloadPage,
    restartApp: () => env.restart(),
    installChannel,
  };
}

export type UpdateService = ReturnType<typeof createUpdateService>;
