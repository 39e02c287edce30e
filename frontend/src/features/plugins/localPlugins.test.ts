import { beforeAll, describe, expect, it, vi } from 'vitest';
import { PluginHost } from '../../core/plugins/pluginHost';
import { commandRegistry } from '../../core/registries/registries';
import { memoryStore } from '../../test/memoryStore';
import { inProcessPluginRealm } from '../../test/inProcessPluginRealm';
import { compareVersions, createLocalPlugins, entryPathInside, validateManifest } from './localPlugins';
import { providePluginRealm } from './sandbox/sandboxedModule';

beforeAll(() => providePluginRealm(inProcessPluginRealm));

const ROOT = '/lib/.kova/plugins';

function setup(files: Record<string, string>, appVersion = '1.4.11') {
  const host = new PluginHost(async () => memoryStore());
  const read = vi.fn(async (path: string) => {
    if (path in files) return files[path];
    throw new Error(`No such file or directory (os error 2)`);
  });
  const folders = new Set(
    Object.keys(files)
      .filter((p) => p.startsWith(`${ROOT}/`))
      .map((p) => p.slice(ROOT.length + 1).split('/')[0]),
  );
  const system = createLocalPlugins({
    zephFolder: () => '/lib',
    appVersion: async () => appVersion,
    listDir: async () => [
      ...[...folders].map((name) => ({ name, path: `${ROOT}/${name}`, is_dir: true, size: 0, created: 0 })),
      { name: 'notes.txt', path: `${ROOT}/notes.txt`, is_dir: false, size: 1, created: 0 },
    ],
    readFile: read,
    trashPath: vi.fn(async () => null),
    host,
  });
  return { host, read, system };
}

const manifest = (id: string, extra: object = {}) =>
  JSON.stringify({ id, name: `Plugin ${id}`, version: '1.0.0', ...extra });
const GOOD =
  'module.exports = { activate(ctx) { ctx.commands.register({ id: "demo.hello", title: "Demo: Hello", run: () => "hi" }); } };';

describe('validateManifest', () => {
  it.each([
    [null, 'manifest.json must be a JSON object'],
    [[], 'manifest.json must be a JSON object'],
    [{ name: 'n', version: '1' }, 'manifest.id is required (non-empty string)'],
    [{ id: 'p', name: ' ', version: '1' }, 'manifest.name is required (non-empty string)'],
    [{ id: 'p', name: 'n', version: 3 }, 'manifest.version is required (non-empty string)'],
    [{ id: 'other', name: 'n', version: '1' }, "manifest.id 'other' must equal the folder name 'p'"],
  ])('%o → %s', (value, message) => {
    expect(() => validateManifest(value, 'p')).toThrow(message);
  });

  it('refuses kova.notes and accepts kova-notes', () => {
    expect(() => validateManifest({ id: 'kova.notes', name: 'n', version: '1' }, 'kova.notes')).toThrow(
      "manifest.id must not start with 'kova.' (reserved for built-ins)",
    );
    expect(validateManifest({ id: 'kova-notes', name: 'n', version: '1' }, 'kova-notes').id).toBe('kova-notes');
  });
});

describe('compareVersions and entry paths', () => {
  it.each([
    ['1.10.0', '1.2.0', 1],
    ['1.2', '1.2.1', -1],
    ['1.4.11', '2.0', -1],
    ['1.x', '1.4.11', 0],
    ['2.0.0.9', '2.0.0', 0],
  ])('compareVersions(%s, %s) = %i', (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result);
  });

  it.each([
    ['main.js', '/p/main.js'],
    ['./lib/../dist/index.js', '/p/dist/index.js'],
    ['../other/main.js', null],
    ['/etc/passwd', null],
    ['C:\\x.js', null],
    ['lib/../../x.js', null],
  ])('entry %s → %s', (entry, path) => {
    expect(entryPathInside('/p', entry)).toBe(path);
  });
});

describe('loading local plugins', () => {
  it('registers valid folders disabled, runs nothing, and lists every failure', async () => {
    const { host, read, system } = setup({
      [`${ROOT}/good/manifest.json`]: manifest('good'),
      [`${ROOT}/good/main.js`]: GOOD,
      [`${ROOT}/wrong/manifest.json`]: manifest('right'),
      [`${ROOT}/future/manifest.json`]: manifest('future', { minAppVersion: '2.0' }),
      [`${ROOT}/loose/manifest.json`]: manifest('loose', { minAppVersion: '1.x' }),
      [`${ROOT}/loose/main.js`]: GOOD,
      [`${ROOT}/escape/manifest.json`]: manifest('escape', { entry: '../good/main.js' }),
      [`${ROOT}/noentry/manifest.json`]: manifest('noentry'),
      [`${ROOT}/.hidden/manifest.json`]: manifest('.hidden'),
    });
    const result = await system.loadLocalPlugins();
    expect(result.loaded).toEqual(['good', 'loose']);
    expect(result.errors.map((e) => [e.id, e.stage, e.message])).toEqual([
      ['wrong', 'manifest', "manifest: manifest.id 'right' must equal the folder name 'wrong'"],
      ['future', 'manifest', 'manifest: requires app ≥ 2.0, this is 1.4.11 — update Kova MD'],
      ['escape', 'entry', "entry: entry '../good/main.js' lies outside the plugin folder"],
      ['noentry', 'entry', 'entry: No such file or directory (os error 2)'],
    ]);
    expect(read).not.toHaveBeenCalledWith(`${ROOT}/escape/../good/main.js`);
    expect(result.errors[0].detail.split('\n').slice(0, 2)).toEqual([
      "Plugin 'wrong' failed to load (stage: manifest).",
      `Path: ${ROOT}/wrong/manifest.json`,
    ]);
    expect(result.errors[0].detail).toMatch(/\nFix: manifest\.json needs the text fields id, name and version/);
    await host.activateEnabled();
    expect(host.getActiveIds()).toEqual([]);
    expect(host.knownPlugins().find((p) => p.id === 'good')).toMatchObject({ source: 'local', defaultEnabled: false });
  });

  it('a script without activate fails at stage contract when switched on, leaving nothing registered', async () => {
    const { host, system } = setup({
      [`${ROOT}/bare/manifest.json`]: manifest('bare'),
      [`${ROOT}/bare/main.js`]: 'module.exports = { hello: 1 };',
      [`${ROOT}/broken/manifest.json`]: manifest('broken'),
      [`${ROOT}/broken/main.js`]: 'import x from "y";',
    });
    await system.loadLocalPlugins();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await host.setEnabled('bare', true);
    await host.setEnabled('broken', true);
    await vi.waitFor(() => expect(host.getActiveIds()).toEqual([]));
    expect(system.localPlugins.getErrors().map((e) => [e.id, e.stage, e.message])).toEqual([
      ['bare', 'contract', 'contract: module.exports.activate is not a function'],
      ['broken', 'compile', expect.stringMatching(/^compile: /)],
    ]);
  });

  it('a plugin reaches the application only through its context: its command runs through the channel', async () => {
    const { host, system } = setup({
      [`${ROOT}/good/manifest.json`]: manifest('good'),
      [`${ROOT}/good/main.js`]:
        'module.exports = { async activate(ctx) { const id = ctx.pluginId; await ctx.commands.register({ id: "demo.hello", title: "Demo: Hello", access: "read", run: (args) => id + " says " + args.word }); } };',
    });
    await system.loadLocalPlugins();
    await host.setEnabled('good', true);
    await vi.waitFor(() => expect(commandRegistry.has('demo.hello')).toBe(true));
    expect(host.getActiveIds()).toEqual(['good']);
    expect(await commandRegistry.execute('demo.hello', { word: 'hi' })).toBe('good says hi');
    await host.setEnabled('good', false);
    expect(commandRegistry.has('demo.hello')).toBe(false);
  });

  it('a call outside the context fails in the plugin and reaches nothing', async () => {
    const { host, system } = setup({
      [`${ROOT}/prying/manifest.json`]: manifest('prying'),
      [`${ROOT}/prying/main.js`]:
        'module.exports = { async activate(ctx) { await ctx.constructor.constructor("return 1"); } };',
    });
    await system.loadLocalPlugins();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await host.setEnabled('prying', true);
    await vi.waitFor(() => expect(host.getActiveIds()).toEqual([]));
  });

  it('uninstalling an id that is not loaded fails', async () => {
    const { system } = setup({});
    await system.loadLocalPlugins();
    await expect(system.uninstallLocalPlugin('ghost')).rejects.toThrow("'ghost' is not a loaded local plugin");
  });
});
