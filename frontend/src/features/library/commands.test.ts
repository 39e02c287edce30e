import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConfirmOptions } from '../../core/host/confirm';
import type { Command } from '../../core/registries/registries';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { argText, createZephCommands } from './commands';
import { resetLibraryStatusForTests } from './libraryStatus';
import { resetLibrarySearchForTests } from './librarySearch';
import { testContext } from './testContext';
import { createZephIndex, type ZephIndex } from './zephIndex';
import { createZephPersist } from './zephPersist';

let fake: FakeZephBackend;
let index: ZephIndex;
let commands: Map<string, Command>;
let asked: ConfirmOptions[];
let answer: boolean | 'extra';
let ctx: ReturnType<typeof testContext>;

const run = (id: string, args?: unknown) => Promise.resolve(commands.get(id)!.run(args));

function setUp(active: string | null = null) {
  index = createZephIndex();
  resetLibraryStatusForTests(index);
  const persist = createZephPersist({ index, invalidateBooks: () => {} });
  ctx = testContext({ active });
  const list = createZephCommands({
    context: ctx.context,
    index,
    persist,
    confirm: async (options) => {
      asked.push(options);
      if (answer === 'extra') {
        options.extra?.run();
        return false;
      }
      return answer;
    },
    open3d: { id: 'kova.zeph.open3d', title: 'Zeph: Open My Galaxy (3D Star Map)', access: 'read', run: () => null },
  });
  commands = new Map(list.map((c) => [c.id, c]));
  return list;
}

beforeEach(() => {
  fake = new FakeZephBackend().write({
    '/n/a.md': '---\ntags: [alpha]\n---\n# A\n',
    '/n/b.md': '# B\n',
    '/n/sub/c.md': '# C\n',
    '/n/sub/data.bin': 'x',
  });
  fake.roots = ['/n'];
  fake.charted = new Set(['/n/a.md', '/n/b.md', '/n/sub/c.md']);
  fake.on('trash_path', () => null);
  asked = [];
  answer = true;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetLibrarySearchForTests();
  setUp();
});

afterEach(() => vi.restoreAllMocks());

describe('the command table', () => {
  it('registers 32 commands in order, each titled "Zeph: " with its access kind', () => {
    const list = setUp();
    expect(list).toHaveLength(32);
    expect(list[0].id).toBe('kova.zeph.library');
    expect(list[6].id).toBe('kova.zeph.deleteFolder');
    expect(list[13].id).toBe('kova.zeph.open3d');
    expect(list.at(-1)!.id).toBe('kova.zeph.search');
    expect(list.every((c) => c.title.startsWith('Zeph: '))).toBe(true);
    // Both are writes, so the assistant asks before either; the reset is classed by what it always changes.
    expect(commands.get('kova.zeph.resetLibrary')!.access).toBe('write-index');
    expect(commands.get('kova.zeph.deleteFolder')!.access).toBe('write-file');
  });

  it('reads arguments as text by the standard conversion', () => {
    expect(argText({ n: 12, b: true, s: 'x' }, 'n')).toBe('12');
    expect(argText({ b: true }, 'b')).toBe('true');
    expect(argText({}, 'x')).toBeUndefined();
    expect(argText(null, 'x')).toBeUndefined();
    expect(argText('text', 'length')).toBeUndefined();
  });
});

describe('argument errors', () => {
  it.each([
    ['kova.zeph.move', {}, 'args required: {doc, …} — see kova.zeph.commands'],
    ['kova.zeph.docInfo', { doc: '/nowhere.md' }, 'not in index: /nowhere.md'],
    ['kova.zeph.newFolder', {}, 'newFolder requires {parent}'],
    ['kova.zeph.newFolder', { parent: '/n', name: 'a/b' }, 'folder name must not contain path separators'],
    ['kova.zeph.renameFolder', {}, 'renameFolder requires {folder}'],
    ['kova.zeph.locateRoot', {}, 'locateRoot requires {root}'],
    ['kova.zeph.deleteFolder', {}, 'deleteFolder requires {folder}'],
    ['kova.zeph.deleteFolder', { folder: '/n/' }, 'cannot delete an indexed root folder — it anchors the library'],
    ['kova.zeph.tag', { doc: '/n/a.md' }, 'args required: {doc, tag}'],
    ['kova.zeph.untag', { doc: '/n/a.md', tag: '' }, 'args required: {doc, tag}'],
    ['kova.zeph.categorize', { doc: '/n/a.md' }, 'args required: {doc, category}'],
    ['kova.zeph.tagRename', { from: 'a' }, 'args required: {from, to}'],
    ['kova.zeph.markTension', { a: '/n/a.md' }, 'args required: {a, b, kind?}'],
    ['kova.zeph.resolveTension', {}, 'args required: {id}'],
    ['kova.zeph.deleteTension', { id: '' }, 'args required: {id}'],
    ['kova.zeph.unarchive', {}, 'args required: {doc}'],
    ['kova.zeph.chartDocument', {}, 'no document — pass {doc} or open one'],
  ])('%s %j fails "%s"', async (id, args, message) => {
    await expect(run(id, args)).rejects.toThrow(message);
  });

  it('refuses to trash a folder that holds a library root', async () => {
    fake.roots = ['/top/lib'];
    fake.write({ '/top/lib/x.md': 'x' });
    fake.charted = new Set(['/top/lib/x.md']);
    setUp();
    await expect(run('kova.zeph.deleteFolder', { folder: '/top', force: true })).rejects.toThrow(
      'cannot delete a folder that holds an indexed root folder — it anchors the library',
    );
    expect(fake.called('trash_path')).toEqual([]);
  });
});

describe('results', () => {
  it('answers the refusals and plain records', async () => {
    expect(await run('kova.zeph.move', { doc: '/n/a.md', dest: '/n/' })).toEqual({
      moved: false,
      reason: 'same location',
    });
    expect(await run('kova.zeph.tagRename', { from: 'x', to: 'x' })).toEqual({ renamed: 0, reason: 'no-op' });
    expect(await run('kova.zeph.unchartFolder', {})).toEqual({ unchartered: false, reason: 'no folder' });
    expect(await run('kova.zeph.related', { doc: '/n/a.md', limit: 'abc' })).toEqual([]);
    expect(await run('kova.zeph.chartDocument', { doc: 'kova-cloud://slug' })).toEqual({
      charted: false,
      reason: 'not a local file',
      doc: 'kova-cloud://slug',
    });
    expect(await run('kova.zeph.chartDocument', { doc: '/n/a.md' })).toEqual({
      charted: false,
      reason: 'already charted',
      doc: '/n/a.md',
    });
    expect(await run('kova.zeph.listRoots')).toBe('/n');
    expect(await run('kova.zeph.status')).toEqual({ docs: 3, tags: 1, persistent: true });
    expect(await run('kova.zeph.collapseAll')).toEqual({ collapsed: true });
    expect(index.takeCollapseAll()).toBe(true);
  });

  it('lists no roots of an empty library', async () => {
    fake.roots = [];
    fake.charted = new Set();
    setUp();
    expect(await run('kova.zeph.listRoots')).toBe('(no indexed roots yet)');
  });

  it('moves a document with its tags and re-points the workspace', async () => {
    const moved = await run('kova.zeph.move', { doc: '/n/a.md', dest: '/n/sub' });
    expect(moved).toEqual({ moved: true, from: '/n/a.md', to: '/n/sub/a.md' });
    expect(ctx.workspace.pathMoved).toHaveBeenCalledWith('/n/a.md', '/n/sub/a.md');
    expect(index.meta('/n/a.md')).toBeUndefined();
    expect(index.meta('/n/sub/a.md')?.tags).toEqual(['alpha']);
    expect(fake.files.has('/n/sub/a.md')).toBe(true);
  });

  it('asks before deleting a folder with files unless forced, and counts every file', async () => {
    answer = false;
    expect(await run('kova.zeph.deleteFolder', { folder: '/n/sub' })).toEqual({ deleted: false, reason: 'cancelled' });
    expect(asked[0].message).toBe(
      '“sub” still contains 2 files. Move the folder and everything inside it to the Trash?',
    );
    expect(await run('kova.zeph.deleteFolder', { folder: '/n/sub', force: true })).toEqual({
      deleted: true,
      trashed: '/n/sub',
      files: 2,
      indexedRemoved: 1,
    });
    expect(asked).toHaveLength(1);
    expect(index.meta('/n/sub/c.md')).toBeUndefined();
  });

  it('trashes an empty folder without asking', async () => {
    fake.dirs.add('/n/empty');
    expect(await run('kova.zeph.deleteFolder', { folder: '/n/empty' })).toMatchObject({ deleted: true, files: 0 });
    expect(asked).toEqual([]);
  });

  it('skips the dialogs for force true or "true", the reset only for the text', async () => {
    answer = false;
    expect(await run('kova.zeph.archive', { doc: '/n/b.md', force: true })).toMatchObject({ archived: '/n/b.md' });
    expect(await run('kova.zeph.unchartFolder', { folder: '/n', force: 'true' })).toMatchObject({ unchartered: '/n' });
    expect(asked).toEqual([]);
    fake.on('zeph_reset_library', () => JSON.stringify({ reset: true, trashed: 0, backup: '' }));
    expect(await run('kova.zeph.resetLibrary', { force: true })).toEqual({ reset: false, reason: 'cancelled' });
    expect(asked).toHaveLength(1);
    expect(await run('kova.zeph.resetLibrary', { force: 'true', mode: 'trash-files' })).toEqual({
      reset: true,
      mode: 'trash-files',
      trashed: 0,
    });
  });

  it('lets the reset dialog decide the mode over the caller', async () => {
    fake.on('zeph_reset_library', (args) =>
      JSON.stringify({ reset: true, trashed: args.trashFiles ? 4 : 0, backup: '' }),
    );
    answer = true;
    expect(await run('kova.zeph.resetLibrary', { mode: 'trash-files' })).toEqual({
      reset: true,
      mode: 'keep-files',
      trashed: 0,
    });
    answer = 'extra';
    expect(await run('kova.zeph.resetLibrary', { mode: 'keep-files' })).toEqual({
      reset: true,
      mode: 'trash-files',
      trashed: 4,
    });
    expect(asked[0].message).toBe(
      'Reset your library to factory state? All 3 indexed documents, tags, links and folders are uncharted.',
    );
  });

  it('charts an open document under a root alone, without asking', async () => {
    fake.write({ '/n/new.md': '# New' });
    setUp('/n/new.md');
    expect(await run('kova.zeph.chartDocument')).toEqual({ charted: true, mode: 'doc', doc: '/n/new.md', added: 1 });
    expect(asked).toEqual([]);
  });

  it('offers the folder or just the document outside every root', async () => {
    fake.write({ '/o/one.md': '# One', '/o/two.md': '# Two' });
    answer = 'extra';
    expect(await run('kova.zeph.chartDocument', { doc: '/o/one.md' })).toEqual({
      charted: true,
      mode: 'doc',
      doc: '/o/one.md',
      added: 1,
    });
    expect(asked[0]).toMatchObject({ message: 'Chart “o” (2 documents) into Zeph?', confirmLabel: 'Chart folder (2)' });
    answer = true;
    expect(await run('kova.zeph.chartDocument', { doc: '/o/two.md' })).toEqual({
      charted: true,
      mode: 'folder',
      folder: '/o',
      found: 2,
      added: 1,
    });
  });

  it('clears a category with the empty text', async () => {
    fake.user.set('/n/a.md', { tags: [], category: 'old', aliases: [] });
    await run('kova.zeph.categorize', { doc: '/n/a.md', category: '' });
    expect(fake.called('zeph_persist_meta').at(-1)!.args).toMatchObject({ path: '/n/a.md', category: '' });
  });

  it('searches with the query taken literally and ranks the files', async () => {
    fake.on('zeph_grep_content', (args) => {
      expect(args.query).toBe('c\\+\\+ a\\.b');
      return [
        { path: '/n/b.md', line: 1, text: 'c++ a.b' },
        { path: '/n/b.md', line: 2, text: 'c++ a.b again' },
      ];
    });
    expect(await run('kova.zeph.search', { query: 'c++ a.b' })).toEqual({
      results: [{ path: '/n/b.md', score: expect.any(Number), matches: 2 }],
      related: expect.any(Array),
    });
  });

  it('opens the panel without a query and answers nothing', async () => {
    const show = vi.spyOn(ctx.context.views, 'show').mockImplementation(() => {});
    expect(await run('kova.zeph.search', {})).toBeUndefined();
    expect(show).toHaveBeenCalledWith('kova.zeph.view');
  });
});
