import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type RecordedCall } from '../../test/fakeShell';
import { useAppStore } from '../../core/store/appStore';
import { confirmModalController } from '../../core/host/confirm';
import { type HostServices, provideHostServices } from '../../core/host/hostServices';
import { coreCommands } from './coreCommands';
import { commandRegistry, viewRegistry } from '../../core/registries/registries';
import { provideSeams } from '../../core/seams';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();
const commands = coreCommands();
const run = (id: string, args?: unknown) => Promise.resolve().then(() => commands[id].run(args));

function host(overrides: Partial<HostServices> = {}): HostServices {
  const services: HostServices = {
    openFile: vi.fn(async (path: string) => {
      s().addTab(path, `text of ${path}`);
    }),
    saveDocTab: vi.fn(async () => null),
    saveActiveDoc: vi.fn(async () => null),
    saveTabAs: vi.fn(async () => null),
    print: vi.fn(),
    ...overrides,
  };
  provideHostServices(services);
  return services;
}

function shellWith(files: Set<string>) {
  return installFakeShell((call: RecordedCall) => {
    if (call.cmd === 'path_exists') return files.has(call.args.path as string);
    if (call.cmd === 'ensure_file') {
      const path = call.args.path as string;
      if (files.has(path)) return false;
      files.add(path);
      return true;
    }
    return null;
  });
}

beforeEach(() => {
  useAppStore.setState(initial, true);
  host();
});
afterEach(() => {
  vi.unstubAllGlobals();
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

describe('argument errors', () => {
  it.each([
    ['kova.core.openToSide', {}, 'openToSide requires {path}'],
    ['kova.core.newFileIn', {}, 'newFileIn requires {dir}'],
    ['kova.core.newCanvasIn', { dir: '' }, 'newCanvasIn requires {dir}'],
    ['kova.core.copyPath', {}, 'no file path to copy'],
    ['kova.core.revealInFileManager', undefined, 'no file path to reveal'],
    ['kova.core.toggleEditMode', undefined, 'no active document tab'],
    ['kova.core.toggleSourceMode', undefined, 'no active document tab'],
  ])('%s %o fails with "%s"', async (id, args, message) => {
    await expect(run(id, args)).rejects.toThrow(message);
  });

  it('showView names the valid views, explorer first', async () => {
    viewRegistry.register({ id: 'bookmarks', title: 'Bookmarks', order: 30 });
    viewRegistry.register({ id: 'explorer', title: 'Explorer', order: 20 });
    await expect(run('kova.core.showView', { view: 'nope' })).rejects.toThrow(
      "unknown view 'nope' — valid: explorer, bookmarks",
    );
    await expect(run('kova.core.showView', {})).rejects.toThrow("unknown view '' — valid:");
  });

  it('openFile of a missing path throws; a failing existence check opens anyway', async () => {
    shellWith(new Set());
    await expect(run('kova.core.openFile', { path: '/nope.md' })).rejects.toThrow('file not found: /nope.md');
    installFakeShell(() => {
      throw new Error('check failed');
    });
    await run('kova.core.openFile', { path: '/maybe.md' });
    expect(s().currentFile).toBe('/maybe.md');
  });

  it('source mode requires edit mode; cloud documents are read-only', async () => {
    s().addTab('/a.md', 'a');
    await expect(run('kova.core.toggleSourceMode')).rejects.toThrow('source mode requires edit mode');
    s().addCloudDocTab('slug', 'T');
    await expect(run('kova.core.toggleEditMode')).rejects.toThrow(
      'cloud documents are read-only — use "Save to Zeph" to edit a copy',
    );
  });
});

describe('result texts', () => {
  it('save answers with the path, or explains why nothing was saved', async () => {
    host({ saveActiveDoc: async () => '/n/a.md' });
    expect(await run('kova.core.save')).toBe('Saved to /n/a.md');
    host({
      saveActiveDoc: async () => {
        throw new Error('disk full');
      },
    });
    expect(await run('kova.core.save')).toBe(
      'Nothing was saved: no saveable document tab, the folder pick was cancelled, or the write failed.',
    );
  });

  it('save as answers without a tab, with a path, and when cancelled', async () => {
    expect(await run('kova.core.saveAs')).toBe('Nothing to save: no active tab.');
    s().addTab('/a.md', 'a');
    host({ saveTabAs: async () => '/b.md' });
    expect(await run('kova.core.saveAs')).toBe('Saved as /b.md');
    host({ saveTabAs: async () => null });
    expect(await run('kova.core.saveAs')).toBe(
      'Nothing was saved: not a document/canvas tab (or a read-only cloud doc), or the dialog was cancelled.',
    );
  });

  it('font size stays within 12 and 28; reset gives 16', async () => {
    s().setFontSize(28);
    await run('kova.core.fontSizeIncrease');
    expect(s().fontSize).toBe(28);
    s().setFontSize(12);
    await run('kova.core.fontSizeDecrease');
    expect(s().fontSize).toBe(12);
    await run('kova.core.fontSizeReset');
    expect(s().fontSize).toBe(16);
  });

  it('toggles the reading width, or sets the given one', async () => {
    expect(await run('kova.view.toggleReadingWidth')).toEqual({ readingWidth: 'full' });
    expect(await run('kova.view.toggleReadingWidth')).toEqual({ readingWidth: 'comfortable' });
    expect(await run('kova.view.toggleReadingWidth', { width: 'comfortable' })).toEqual({
      readingWidth: 'comfortable',
    });
  });

  it('reports the tab and split state', async () => {
    const a = s().addTab('/a.md', 'a');
    const side = s().openSideTab('/s.md', 's.md', 's');
    const state = (await run('kova.core.tabs')) as Record<string, unknown>;
    expect(state).toMatchObject({ editing: 'main', activeTabId: a, sideTabId: side });
    expect((state.side as { path: string }).path).toBe('/s.md');
    expect(state.tabs).toHaveLength(2);
  });

  it('pane commands without a side tab say so', async () => {
    expect(await run('kova.core.sideToMain')).toEqual({ noSide: true });
    expect(await run('kova.core.editSide')).toEqual({ noSide: true });
    expect(await run('kova.core.editMain')).toEqual({});
    expect(await run('kova.core.editDoc', {})).toEqual({});
  });

  it.each([
    ['kova.core.editDoc', (id: string) => ({ tabId: id })],
    ['kova.core.editMain', (id: string) => ({ tabId: id })],
    ['kova.core.editSide', () => undefined],
  ])('%s on a locked write-protected document asks for the password instead', async (command, args) => {
    const id = command === 'kova.core.editSide' ? s().openSideTab('/p.md', 'p.md', 'p') : s().addTab('/p.md', 'p');
    s().setDocProtection(id, { protectMode: 'write', protectHash: 'v1.a.b', protectUnlocked: false });
    expect(await run(command, args(id))).toEqual({ prompted: true });
    expect(s().passwordPrompt).toEqual({ kind: 'unlock-edit', tabId: id });
    expect(s().tabs.find((t) => t.id === id)?.editMode).toBe(false);
  });

  it.each([
    ['a clean document on disk', '/n/a.md', false, 0],
    ['a document with unsaved edits', '/n/a.md', true, 1],
    ['a clean document with no place on disk yet', 'welcome.md', false, 1],
  ])(
    'editDoc saves the active document first only when there is something to save: %s',
    async (_, path, dirty, saves) => {
      const services = host();
      const id = s().addTab(path, 'text');
      s().setDocDirty(id, dirty);
      expect(await run('kova.core.editDoc', { tabId: id })).toEqual({ editing: 'main' });
      expect(services.saveActiveDoc).toHaveBeenCalledTimes(saves);
      expect(s().tabs.find((t) => t.id === id)?.editMode).toBe(true);
    },
  );

  it('editMain refuses a read-only cloud document', async () => {
    const id = s().addTab('kova-cloud://notes', 'c');
    await expect(run('kova.core.editMain', { tabId: id })).rejects.toThrow('cloud documents are read-only');
    expect(s().tabs.find((t) => t.id === id)?.editMode).toBe(false);
  });
});

describe('tabs', () => {
  it.each([
    [{ index: 9 }, 2],
    [{ index: 5 }, 2],
    [{ index: 1 }, 0],
    [{ delta: -1 }, 2],
    [{ delta: 1 }, 1],
  ])('gotoTab %o from the first of three selects tab %i', async (args, expected) => {
    const ids = ['/1.md', '/2.md', '/3.md'].map((p) => s().addTab(p, p));
    s().setActiveTab(ids[0]);
    await run('kova.core.gotoTab', args);
    expect(s().activeTabId).toBe(ids[expected]);
  });

  it('gotoTab with an index of 0 selects nothing', async () => {
    const ids = ['/1.md', '/2.md'].map((p) => s().addTab(p, p));
    await run('kova.core.gotoTab', { index: 0 });
    expect(s().activeTabId).toBe(ids[1]);
  });

  it('closing others with two dirty tabs asks once, naming 2; declining closes nothing', async () => {
    const ids = ['/1.md', '/2.md', '/3.md'].map((p) => s().addTab(p, p));
    s().setDocDirty(ids[1], true);
    s().setDocDirty(ids[2], true);
    const closing = run('kova.core.closeOtherTabs', { tabId: ids[0] });
    await vi.waitFor(() => expect(confirmModalController.get()).not.toBeNull());
    expect(confirmModalController.get()?.options).toMatchObject({
      title: 'Unsaved Changes',
      message: '2 of these tabs have unsaved changes. Close them all and discard those changes?',
      confirmLabel: 'Discard & Close',
      cancelLabel: 'Keep Editing',
      danger: true,
    });
    confirmModalController.resolve(false);
    await closing;
    expect(s().tabs).toHaveLength(3);
  });

  it('closing the side pane with unsaved work asks first; declining keeps it', async () => {
    const side = s().openSideTab('/s.md', 's.md', 's');
    s().setDocDirty(side, true);
    const closing = run('kova.core.closeSide');
    await vi.waitFor(() => expect(confirmModalController.get()).not.toBeNull());
    confirmModalController.resolve(false);
    expect(await closing).toEqual({ closed: false });
    expect(s().sideTabId).toBe(side);
  });

  it('closing a clean tab asks nothing', async () => {
    const id = s().addTab('/1.md', 'x');
    await run('kova.core.closeTab', { tabId: id });
    expect(s().tabs).toEqual([]);
  });
});

describe('new files in a folder', () => {
  it('creates Untitled.md, or a stamped name when it exists, without doubling the separator', async () => {
    const files = new Set(['/notes/Untitled.md']);
    const shell = shellWith(files);
    const path = (await run('kova.core.newFileIn', { dir: '/notes/' })) as string;
    expect(path).toMatch(/^\/notes\/Untitled-\d{8}-\d{6}\.md$/);
    const creates = shell.calls.filter((c) => c.cmd === 'ensure_file');
    expect(creates.map((c) => c.args.path)).toEqual(['/notes/Untitled.md', path]);
    expect(creates[1].args.content).toBe('# Untitled\n\n');
    expect(s().docEditMode).toBe(true);
  });

  it('a new canvas in a folder becomes a canvas tab that owns its file', async () => {
    shellWith(new Set());
    const path = await run('kova.core.newCanvasIn', { dir: 'C:\\notes' });
    expect(path).toBe('C:\\notes\\Untitled Canvas.md');
    expect(s().tabs[0]).toMatchObject({ kind: 'canvas', name: 'Untitled Canvas', canvasOwned: true, path });
  });

  it.each([
    [{ runel: '[A] → [B]' }, 'runel'],
    [{ runel: '', nodes: [{ id: 'a', text: 'A' }], edges: [] }, 'data'],
    [{ nodes: [{ id: 'a', text: 'A' }], edges: [] }, 'data'],
  ])('a canvas drawn from %j is built from its %s', async (args, from) => {
    const model = (n: number) => ({ nodes: Array.from({ length: n }, () => ({})), edges: [] }) as never;
    provideSeams({ canvasFromRunel: () => model(2), canvasModelFromData: () => model(1) });
    const result = (await run('kova.canvas.create', args)) as { nodes: number };
    expect(result.nodes).toBe(from === 'runel' ? 2 : 1);
  });
});

it('nextTab runs gotoTab through the registry', async () => {
  commandRegistry.register(commands['kova.core.gotoTab']);
  const ids = ['/1.md', '/2.md'].map((p) => s().addTab(p, p));
  s().setActiveTab(ids[0]);
  await run('kova.core.nextTab');
  expect(s().activeTabId).toBe(ids[1]);
});
