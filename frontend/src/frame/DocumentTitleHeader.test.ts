import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { useAppStore } from '../core/store/appStore';
import { provideSeams } from '../core/seams';
import { renameDocument, renamedPath, shownTitle } from './DocumentTitleHeader';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();
beforeEach(() => {
  useAppStore.setState(initial, true);
  vi.unstubAllGlobals();
});

describe('the shown title', () => {
  it.each([
    ['/notes/plan.md', 'plan.md', 'plan'],
    ['kova-cloud://tides-explained', 'Tides, v1.2 explained', 'Tides, v1.2 explained'],
    ['kova-cloud://tides-explained', '', 'tides-explained'],
  ])('of %s named %j is %j', (path, name, title) => {
    s().addTab(path, 'x');
    const tab = { ...s().tabs[0], name };
    expect(shownTitle(tab)).toBe(title);
  });
});

describe('renaming a document in place', () => {
  it.each([
    ['/notes/old.md', 'New', '/notes/New.md'],
    ['C:\\notes\\old.markdown', 'New', 'C:\\notes\\New.markdown'],
    ['/notes/README', 'Read me', '/notes/Read me.md'],
  ])('%s renamed %s becomes %s', (path, title, target) => {
    expect(renamedPath(path, title)).toBe(target);
  });

  it('a new document only gets the tab name', async () => {
    const shell = installFakeShell();
    const id = s().addTab('', '# x');
    await renameDocument(id, 'Plan');
    expect(s().tabs[0]).toMatchObject({ name: 'Plan', path: '' });
    expect(shell.calls).toEqual([]);
  });

  it.each(['', 'a/b', 'a\\b', 'old'])('ignores the title %j', async (title) => {
    const shell = installFakeShell();
    s().addTab('/notes/old.md', 'x');
    await renameDocument(s().activeTabId!, title);
    expect(shell.calls).toEqual([]);
  });

  it('renames the file, re-points the tab and moves the watcher', async () => {
    const shell = installFakeShell();
    const id = s().addTab('/notes/old.md', 'x');
    await renameDocument(id, 'New');
    expect(s().tabs[0].path).toBe('/notes/New.md');
    expect(shell.calls.map((c) => c.cmd)).toEqual(['rename_path', 'unwatch_file', 'watch_file']);
  });

  it.each([
    ['New', 'New.md'],
    ['Plan v1.2', 'Plan v1.2.md'],
  ])('a library document titled %j is renamed by the library to %j, which gives the new path', async (title, name) => {
    const shell = installFakeShell();
    const ownRename = vi.fn(async () => `/lib/${name}`);
    const library = (paths: string[]) => ({
      zephPersist: {
        chartFolder: async () => {},
        autoIngestNewDoc: async () => {},
        coveringRoot: () => null,
        ingestPaths: async () => {},
        renameDoc: ownRename,
      },
      zephStore: { paths: () => paths, revealFolder() {} },
    });
    provideSeams(library(['/lib/old.md']));
    try {
      const id = s().addTab('/lib/old.md', 'x');
      await renameDocument(id, title);
      expect(ownRename).toHaveBeenCalledWith('/lib/old.md', name);
      expect(s().tabs[0].path).toBe(`/lib/${name}`);
      expect(shell.calls.map((c) => c.cmd)).toEqual(['unwatch_file', 'watch_file']);
    } finally {
      provideSeams(library([]));
    }
  });
});
