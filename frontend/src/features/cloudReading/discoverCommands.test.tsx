import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { commandRegistry, viewRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { installFakeCloudShell, type FakeCloudShell } from '../../test/fakeCloudShell';
import { register } from './discoverCommands';
import { discoverMode, pendingDiscoverSearch } from './discoverState';
import { resetCloudDocs } from './cloudDocs';
import { resetCloudCache } from './cloudCache';

const BASE = 'http://127.0.0.1:7777';
const initial = useAppStore.getState();
const shown: unknown[] = [];
let shell: FakeCloudShell;

beforeAll(() => {
  register();
  commandRegistry.register({ id: 'kova.core.showView', title: 'show', run: (args) => void shown.push(args) });
});
beforeEach(() => {
  applyCloudConfig({ baseUrl: BASE, authUrl: BASE, anonKey: '', signingKey: '' });
  useAppStore.setState(initial, true);
  resetCloudDocs();
  resetCloudCache();
  shell = installFakeCloudShell(() => ({ status: 200, body: 'text' }));
  shown.length = 0;
  discoverMode.set({ mode: 'feed' });
  pendingDiscoverSearch.take();
});

const run = (id: string, args?: unknown) => commandRegistry.execute(id, args);
const cloudTabs = () => useAppStore.getState().tabs.filter((t) => t.path.startsWith('kova-cloud://'));

describe('the discover commands', () => {
  it('register the view with its actions in order', () => {
    const view = viewRegistry.getItems().find((v) => v.id === 'kova.discover');
    expect(view).toMatchObject({ title: 'Discover — Kova Cloud', order: 40 });
    expect(view?.actions?.map((a) => a.command)).toEqual([
      'kova.discover.home',
      'kova.discover.openMyChart',
      'kova.discover.openNearby',
      'kova.discover.refresh',
    ]);
  });

  it('open the same document from a slug and from its page address; url wins over slug', async () => {
    await run('kova.discover.openUrl', { slug: 'abc' });
    await run('kova.discover.openUrl', { url: `${BASE}/p/abc`, slug: 'other' });
    expect(cloudTabs().map((t) => t.path)).toEqual(['kova-cloud://abc']);
    await expect(run('kova.discover.openUrl', {})).rejects.toThrow('missing url/slug arg');
  });

  it.each([
    ['kova.discover.search', { q: '  ' }, 'missing q'],
    ['kova.discover.openCategory', {}, 'missing category'],
    ['kova.discover.openAuthor', {}, 'missing handle'],
    ['kova.discover.openStarmap', {}, 'missing handle'],
    ['kova.discover.openCollection', { handle: 'ann' }, 'missing handle/slug'],
    ['kova.discover.chartStar', {}, 'not a cloud document'],
    ['kova.discover.copyLink', {}, 'not a cloud document'],
  ])('%s with %j fails with "%s" and changes nothing', async (id, args, message) => {
    await expect(run(id, args)).rejects.toThrow(message);
    expect(discoverMode.get()).toEqual({ mode: 'feed' });
    expect(pendingDiscoverSearch.take()).toBeNull();
    expect(shown).toEqual([]);
  });

  it('search puts the query in the pending slot and shows the view', async () => {
    discoverMode.set({ mode: 'nearby' });
    await run('kova.discover.search', { q: 'stars' });
    expect(discoverMode.get()).toEqual({ mode: 'feed' });
    expect(pendingDiscoverSearch.take()).toBe('stars');
    expect(shown).toEqual([{ view: 'kova.discover' }]);
  });

  it('My star chart and Nearby change the mode without showing the view', async () => {
    await run('kova.discover.openMyChart');
    expect(discoverMode.get()).toEqual({ mode: 'mychart' });
    await run('kova.discover.openNearby');
    expect(discoverMode.get()).toEqual({ mode: 'nearby' });
    expect(shown).toEqual([]);
  });

  it('home opens the cloud tab and moves to a section only when one is given', async () => {
    const events: unknown[] = [];
    window.addEventListener('kova-cloud-home-goto', (e) => events.push((e as CustomEvent).detail));
    await run('kova.discover.home');
    await run('kova.discover.home', { section: 'top' });
    expect(useAppStore.getState().tabs.filter((t) => t.kind === 'cloud')).toHaveLength(1);
    expect(events).toEqual([{ section: 'top' }]);
  });

  it('copy link writes the public address of the active cloud document', async () => {
    useAppStore.getState().addCloudDocTab('abc', 'A', 'text');
    expect(await run('kova.discover.copyLink')).toBe(`${BASE}/p/abc`);
    expect(shell.calls.find((c) => c.cmd === 'plugin:clipboard-manager|write_text')?.args).toEqual({
      text: `${BASE}/p/abc`,
    });
    expect(shell.notices).toEqual([`Link copied: ${BASE}/p/abc`]);
  });

  it('an empty clipboard is told, with the host of the service', async () => {
    shell.route = () => ({ status: 200 });
    await run('kova.discover.openFromClipboard');
    expect(shell.notices).toEqual(['Clipboard is empty — copy a 127.0.0.1:7777/p/… link first.']);
  });

  it('charting a star while signed out opens the cloud settings and tells nothing', async () => {
    const settings = vi.fn();
    commandRegistry.register({ id: 'kova.core.openSettings', title: 's', run: settings });
    await run('kova.discover.chartStar', { slug: 'abc' });
    await vi.waitFor(() => expect(settings).toHaveBeenCalledWith({ page: 'cloud' }));
    expect(shell.notices).toEqual([]);
  });
});
