import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { drawFrame, holdFrames, settle } from '../../test/heldFrames';
import { commandRegistry, menuRegistry } from '../../core/registries/registries';
import { bootstrapPlugins } from './bootstrap';

describe('bootstrapPlugins', () => {
  it('puts core commands that features registered earlier at their place in the palette order', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const id of ['kova.core.startTour', 'kova.core.protectDocument']) {
      commandRegistry.register({ id, title: id, run() {} });
    }
    bootstrapPlugins();
    const ids = commandRegistry.getCommands().map((c) => c.id);
    const at = (id: string) => ids.indexOf(`kova.core.${id}`);
    expect(at('openAbout')).toBeLessThan(at('startTour'));
    expect(at('startTour')).toBe(at('checkForUpdates') - 1);
    expect(at('newCanvasIn')).toBeLessThan(at('protectDocument'));
    expect(at('protectDocument')).toBeLessThan(at('listCommands'));
    expect(ids.slice(at('openFile'), at('openFile') + 13).map((id) => id.replace('kova.core.', ''))).toEqual([
      'openFile',
      'openToSide',
      'closeSide',
      'editSide',
      'editMain',
      'editDoc',
      'sideToMain',
      'tabs',
      'newFile',
      'setDocContent',
      'replaceSection',
      'appendToDoc',
      'newDraft',
    ]);
    const read = menuRegistry.getItems('doc-read').map((i) => i.id);
    expect(read).toEqual(expect.arrayContaining(['add-bookmark', 'copy', 'select-all', 'copy-link', 'edit', 'print']));
    expect(menuRegistry.getItems('doc-edit').map((i) => i.id)).toEqual([
      'cut',
      'copy',
      'paste',
      'select-all',
      'source',
      'read',
    ]);
  });
});

describe('the start-up order of the plugins and the command modules', () => {
  // The once-per-page start-up lives in the modules, so the test loads them afresh.
  async function load() {
    vi.resetModules();
    installFakeShell((call) => (call.cmd === 'get_initial_file' ? '/notes/readme.md' : null));
    holdFrames();
    return {
      ...(await import('./bootstrap')),
      ...(await import('../../core/registries/registries')),
      ...(await import('../../core/plugins/builtinPlugins')),
      ...(await import('../../core/seams')),
      ...(await import('../../core/host/revealWindow')),
      ...(await import('../../core/documents/launchDocument')),
    };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('starts the plugins and loads the command modules once the launch document is drawn, and a command run earlier waits for them', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = await load();
    const order: string[] = [];
    m.registerBuiltinPlugin({
      id: 'test.panel',
      name: 'Panel',
      alwaysOn: true,
      activate(context) {
        order.push('plugin started');
        context.commands.register({ id: 'test.panel.show', title: 'Show', run: () => 'shown' });
      },
    });
    m.lazyCommandModules.push(async () => {
      order.push('module loaded');
      return {
        register: () => void m.commandRegistry.register({ id: 'test.module.run', title: 'Run', run: () => 'ran' }),
      };
    });

    m.bootstrapPlugins();
    const early = [m.commandRegistry.execute('test.panel.show'), m.commandRegistry.execute('test.module.run')];
    m.markWindowPainted();
    await settle();
    drawFrame();
    await settle();
    expect(order).toEqual([]);
    expect(m.commandRegistry.has('kova.core.openFile')).toBe(true);

    order.push('document drawn');
    m.noteLaunchDocumentSettled();
    await settle();
    drawFrame();
    await settle();
    await settle();
    drawFrame();
    await expect(Promise.all(early)).resolves.toEqual(['shown', 'ran']);
    expect(order.slice(0, 1)).toEqual(['document drawn']);
    expect(order.slice(1).sort()).toEqual(['module loaded', 'plugin started']);

    await m.startUpSettled();
  });

  it("shows the plugins' and the command modules' contributions in one go once both are in", async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = await load();
    let moduleArrives!: () => void;
    const moduleLoading = new Promise<void>((resolve) => (moduleArrives = resolve));
    m.registerBuiltinPlugin({
      id: 'test.panel',
      name: 'Panel',
      alwaysOn: true,
      activate(context) {
        context.sidebar.registerSection({ id: 'test.panel.section', title: 'Panel', mount: () => {} });
      },
    });
    m.lazyCommandModules.push(async () => {
      await moduleLoading;
      return { register: () => void m.viewRegistry.register({ id: 'test.module.view', title: 'View' }) };
    });
    m.bootstrapPlugins();
    const told: string[] = [];
    m.sectionRegistry.subscribe(() => told.push('sections'));
    m.viewRegistry.subscribe(() => told.push('views'));

    m.markWindowPainted();
    m.noteLaunchDocumentSettled();
    for (let i = 0; i < 3; i++) {
      await settle();
      drawFrame();
    }
    await settle();
    // The plugin is in: its section is listed, the frame not told yet.
    expect(m.sectionRegistry.getItems().map((s) => s.id)).toContain('test.panel.section');
    expect(told).toEqual([]);

    moduleArrives();
    await vi.waitFor(() => expect(told.sort()).toEqual(['sections', 'views']));
    await settle();
    expect(told).toEqual(['sections', 'views']);
  });
});
