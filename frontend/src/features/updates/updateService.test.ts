import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUpdateService, DAILY_MS, FIRST_CHECK_MS, isNewerVersion, type UpdateEnvironment } from './updateService';

function environment(overrides: Partial<UpdateEnvironment> = {}) {
  const settings = { updateMode: 'daily' as 'daily' | 'start' | 'manual', autoInstallUpdates: false };
  const env: UpdateEnvironment = {
    installChannel: vi.fn(async () => ({ id: 'appimage', canSelfUpdate: true, shouldCheck: true })),
    appVersion: vi.fn(async () => '1.4.11'),
    settings: () => settings,
    check: vi.fn(async () => null),
    downloadAndInstall: vi.fn(async () => {}),
    storeRelease: vi.fn(async () => ({ status: 200, reply: {} })),
    openUrl: vi.fn(async () => {}),
    restart: vi.fn(async () => {}),
    confirm: vi.fn(async () => true),
    alert: vi.fn(async () => {}),
    downloadPage: 'https://example.test/download.html',
    storePage: 'https://store.example.test/app',
    ...overrides,
  };
  return { env, settings, service: createUpdateService(env) };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('isNewerVersion', () => {
  it.each([
    ['1.10.0', '1.9.9', true],
    ['1.4.11.1', '1.4.11', false],
    ['2', '1.9.9', true],
    ['1.4.11', '1.4.11', false],
    ['1.x.0', '1.0.0', false],
    ['1.4.10', '1.4.11', false],
  ])('%s against %s: %s', (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});

describe('the schedule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['manual', 0],
    ['start', 1],
    ['daily', 3],
  ] as const)('mode %s checks %i times in two days and 30 seconds', async (mode, checks) => {
    const { env, settings, service } = environment();
    settings.updateMode = mode;
    await service.initUpdateService();
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1);
    expect(env.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1 + 2 * DAILY_MS);
    expect(env.check).toHaveBeenCalledTimes(checks);
  });

  it('restarts from 30 seconds when the mode changes, and never runs for a channel that updates elsewhere', async () => {
    const { env, service } = environment();
    await service.initUpdateService();
    await vi.advanceTimersByTimeAsync(20_000);
    await service.initUpdateService();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(env.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(env.check).toHaveBeenCalledTimes(1);

    const snap = environment({
      installChannel: vi.fn(async () => ({ id: 'snap', canSelfUpdate: false, shouldCheck: false })),
    });
    await snap.service.initUpdateService();
    await vi.advanceTimersByTimeAsync(2 * DAILY_MS);
    expect(snap.env.check).not.toHaveBeenCalled();
  });
});

describe('checks', () => {
  it('a background check that finds nothing leaves the status alone; a dialog one says so', async () => {
    const { env, service } = environment();
    await service.checkForUpdates('background');
    expect(service.updateStatus.get()).toEqual({ kind: 'idle' });
    await service.checkForUpdates('dialog');
    expect(service.updateStatus.get().kind).toBe('uptodate');
    expect(env.alert).toHaveBeenCalledWith('Kova MD', 'You’re running the latest version.');
  });

  it('auto-installs a version found in the background once per run, with its progress', async () => {
    const found = { rid: 7, version: '1.5.0', body: '  notes  ' };
    const seen: unknown[] = [];
    const { env, settings, service } = environment({
      check: vi.fn(async () => found),
      downloadAndInstall: vi.fn(async (_u, onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: 200 } });
        onEvent({ event: 'Progress', data: { chunkLength: 50 } });
        onEvent({ event: 'Progress', data: { chunkLength: 150 } });
      }),
    });
    settings.autoInstallUpdates = true;
    service.updateStatus.subscribe(() => seen.push(service.updateStatus.get()));
    await service.checkForUpdates('background');
    expect(seen).toEqual([
      { kind: 'available', version: '1.5.0', notes: 'notes' },
      { kind: 'downloading', version: '1.5.0', pct: null },
      { kind: 'downloading', version: '1.5.0', pct: 25 },
      { kind: 'downloading', version: '1.5.0', pct: 100 },
      { kind: 'installed', version: '1.5.0' },
    ]);
    await service.checkForUpdates('background');
    expect(env.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(service.updateStatus.get()).toEqual({ kind: 'available', version: '1.5.0', notes: 'notes' });
  });

  it('keeps the percentage unknown without a size and reports a failed install', async () => {
    const { service } = environment({
      check: vi.fn(async () => ({ rid: 1, version: '2.0.0' })),
      downloadAndInstall: vi.fn(async (_u, onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: null } });
        onEvent({ event: 'Progress', data: { chunkLength: 10 } });
        expect(service.updateStatus.get()).toEqual({ kind: 'downloading', version: '2.0.0', pct: null });
        throw new Error('signature does not match');
      }),
    });
    await service.checkForUpdates('inline');
    await service.installPendingUpdate('inline');
    expect(service.updateStatus.get()).toEqual({ kind: 'error', message: 'Error: signature does not match' });
  });

  it('two checks started together run once', async () => {
    let answer: (v: null) => void = () => {};
    const { env, service } = environment({ check: vi.fn(() => new Promise<null>((r) => (answer = r))) });
    const first = service.checkForUpdates('inline');
    await flush();
    await service.checkForUpdates('inline');
    answer(null);
    await first;
    expect(env.check).toHaveBeenCalledTimes(1);
  });

  it('a Store copy learns of 1.5.0 and only the dialog offers the Store', async () => {
    const { env, service } = environment({
      installChannel: vi.fn(async () => ({ id: 'msstore', canSelfUpdate: false, shouldCheck: true })),
      storeRelease: vi.fn(async () => ({ status: 200, reply: { version: '1.5.0' } })),
    });
    await service.checkForUpdates('background');
    expect(service.updateStatus.get()).toEqual({ kind: 'available', version: '1.5.0' });
    expect(env.confirm).not.toHaveBeenCalled();
    await service.checkForUpdates('dialog');
    expect(env.confirm).toHaveBeenCalledWith(expect.objectContaining({ confirmLabel: 'Open Microsoft Store' }));
    expect(env.openUrl).toHaveBeenCalledWith('https://store.example.test/app');
    expect(env.check).not.toHaveBeenCalled();
  });

  it('a failing Store query is an error outside the background', async () => {
    const { service } = environment({
      installChannel: vi.fn(async () => ({ id: 'msstore', canSelfUpdate: false, shouldCheck: true })),
      storeRelease: vi.fn(async () => ({ status: 503, reply: {} })),
    });
    await service.checkForUpdates('background');
    expect(service.updateStatus.get()).toEqual({ kind: 'idle' });
    await service.checkForUpdates('inline');
    expect(service.updateStatus.get()).toEqual({ kind: 'error', message: 'Error: msstore check → 503' });
  });

  it.each([
    ['flatpak', 'This copy was installed from Flathub, which keeps it up to date for you.'],
    ['deb', 'This copy was installed as a Debian package: the system’s package manager keeps it up to date.'],
    ['unknown', 'This copy was built from source: a newer version arrives by building it again.'],
    ['msstore', 'Updates arrive through the store you installed Kova MD from.'],
  ])('the dialog on a %s copy that checks nothing says how it is updated', async (id, text) => {
    const { env, service } = environment({
      installChannel: vi.fn(async () => ({ id, canSelfUpdate: false, shouldCheck: false })),
    });
    await service.checkForUpdates('dialog');
    expect(env.alert).toHaveBeenCalledWith('Kova MD', text);
    expect(env.check).not.toHaveBeenCalled();
  });
});
