import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { HELP_HANDLE, openHelp } from './helpCommands';
import { QUICK_START_NAME } from './quickStart';

const initial = useAppStore.getState();
beforeEach(() => useAppStore.setState(initial, true));

const unreachable = vi.fn(() => new Promise<never>(() => {}));
const s = () => useAppStore.getState();

describe('openHelp', () => {
  it('opens the Quick Start when the cloud does not answer in time, and activates it the second time', async () => {
    await openHelp(unreachable, 20);
    await openHelp(unreachable, 20);
    const quick = s().tabs.filter((t) => t.name === QUICK_START_NAME);
    expect(quick).toHaveLength(1);
    expect(quick[0].path).toBe('');
    expect(s().activeTabId).toBe(quick[0].id);
  });

  it('opens the guides when the cloud answers, and then only shows that tab', async () => {
    const ok = vi.fn(async () => ({ status: 200, statusText: 'OK', text: '' }));
    await openHelp(ok, 1000);
    expect(s().tabs.map((t) => t.path)).toEqual([`kova-author://${HELP_HANDLE}`]);
    await openHelp(ok, 1000);
    expect(ok).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a 404', vi.fn(async () => ({ status: 404, statusText: 'Not Found', text: '' }))],
    ['a network error', vi.fn(async () => Promise.reject(new Error('offline')))],
  ])('falls back to the Quick Start on %s', async (_name, get) => {
    await openHelp(get, 1000);
    expect(s().tabs.map((t) => t.name)).toEqual([QUICK_START_NAME]);
  });
});
