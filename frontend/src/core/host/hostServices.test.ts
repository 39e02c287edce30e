import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type RecordedCall } from '../../test/fakeShell';
import { useAppStore } from '../store/appStore';
import { joinPath, onThemeChange, workspace } from './hostServices';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();

beforeEach(() => useAppStore.setState(initial, true));
afterEach(() => vi.unstubAllGlobals());

describe('host services', () => {
  it('a plugin that opens a file before the shell provided its services gets a clear error', async () => {
    vi.resetModules();
    const fresh = await import('./hostServices');
    await expect(Promise.resolve().then(() => fresh.workspace.openFile('/a.md'))).rejects.toThrow(
      'Plugin host services not provided yet (App must call provideHostServices first)',
    );
  });

  it('joinPath trims the separators of every part and drops empty parts', () => {
    expect(joinPath('C:\\notes\\', '', '/sub/', 'a.md')).toBe('C:\\notes/sub/a.md');
    expect(joinPath('/home/u/', 'x')).toBe('/home/u/x');
  });

  it('writeFile creates a missing file empty first, then writes the text', async () => {
    const shell = installFakeShell(() => true);
    await workspace.writeFile('/n/new.md', 'text');
    expect(shell.calls).toEqual([
      { cmd: 'ensure_file', args: { path: '/n/new.md', content: '' } },
      { cmd: 'write_file', args: { path: '/n/new.md', content: 'text' } },
    ]);
  });

  it('listFolder turns a failure into an empty list and maps entries', async () => {
    installFakeShell((call: RecordedCall) => {
      if (call.args.path === '/bad') throw new Error('no');
      return [{ name: 'a.md', path: '/ok/a.md', is_dir: false, size: 3, created: 10 }];
    });
    expect(await workspace.listFolder('/bad')).toEqual([]);
    expect(await workspace.listFolder('/ok')).toEqual([
      { name: 'a.md', path: '/ok/a.md', isDir: false, size: 3, created: 10000 },
    ]);
  });

  it('settings of a plugin: fallback when absent or not wrapped, the stored value once set', async () => {
    const data = new Map<string, unknown>([['p:odd', 42]]);
    installFakeShell((call: RecordedCall) => {
      const { cmd, args } = call;
      if (cmd === 'plugin:store|load') return 7;
      if (cmd === 'plugin:store|get') return [data.get(args.key as string) ?? null, data.has(args.key as string)];
      if (cmd === 'plugin:store|set') data.set(args.key as string, args.value);
      return null;
    });
    vi.resetModules();
    const { makeSettingsApi } = await import('./hostServices');
    const settings = makeSettingsApi('p');
    expect(await settings.get('missing', 'fallback')).toBe('fallback');
    expect(await settings.get('odd', 'fallback')).toBe('fallback');
    await settings.set('colour', 'blue');
    expect(data.get('p:colour')).toEqual({ value: 'blue' });
    expect(await settings.get('colour', 'fallback')).toBe('blue');
  });

  it('moving the folder of the active document re-points its tab, the watcher, recents and bookmarks', async () => {
    const shell = installFakeShell((call: RecordedCall) => (call.cmd === 'canonicalize_path' ? call.args.path : null));
    const id = s().addTab('/old/doc.md', 'x');
    s().addRecentFile('/old/doc.md');
    s().addBookmark({
      docPath: '/old/doc.md',
      docName: 'doc',
      kind: 'doc',
      anchorId: '',
      anchorLabel: '',
      createdAt: 0,
    });
    workspace.pathMoved('/old/', '/new');
    await vi.waitFor(() => expect(s().tabs[0].path).toBe('/new/doc.md'));
    await vi.waitFor(() => expect(shell.calls.at(-1)).toEqual({ cmd: 'watch_file', args: { path: '/new/doc.md' } }));
    expect(s().recentFiles).toEqual(['/new/doc.md']);
    expect(s().bookmarks[0].docPath).toBe('/new/doc.md');
    expect(s().activeTabId).toBe(id);
  });

  it('moving a file onto an open clean tab closes the moved tab', async () => {
    installFakeShell((call: RecordedCall) => (call.cmd === 'canonicalize_path' ? call.args.path : null));
    const moved = s().addTab('/a.md', 'a');
    s().addTab('/b.md', 'b');
    workspace.pathMoved('/a.md', '/b.md');
    await vi.waitFor(() => expect(s().tabs.map((t) => t.id)).not.toContain(moved));
  });

  it('onThemeChange calls back once for theme and font size in one update, never for a width', async () => {
    vi.useFakeTimers();
    const callback = vi.fn();
    const { dispose } = onThemeChange(callback);
    s().setSidebarWidth(300);
    useAppStore.setState({ theme: 'dark', fontSize: 20 });
    vi.runAllTimers();
    expect(callback).toHaveBeenCalledTimes(1);
    expect(callback.mock.calls[0][0]).toMatchObject({ mode: 'dark', fontSize: 20 });
    dispose();
    vi.useRealTimers();
  });
});
