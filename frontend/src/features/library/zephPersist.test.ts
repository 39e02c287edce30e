import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { libraryFolders, resetLibraryStatusForTests } from './libraryStatus';
import { createZephIndex, type ZephIndex } from './zephIndex';
import { createZephPersist, toDocMeta, type ZephPersist } from './zephPersist';

let fake: FakeZephBackend;
let index: ZephIndex;
let persist: ZephPersist;
let warn: ReturnType<typeof vi.spyOn>;

function setUp(options: { ensureDocId?: (path: string) => Promise<unknown> } = {}) {
  index = createZephIndex();
  resetLibraryStatusForTests(index);
  persist = createZephPersist({ index, invalidateBooks: () => {}, ...options });
}

beforeEach(() => {
  fake = new FakeZephBackend();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  setUp();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const notes = {
  '/n/a.md': '---\ntags: [alpha]\n---\n# A\n',
  '/n/sub/b.md': '# B\n',
  '/n/node_modules/x.md': 'x',
};

describe('hydrate and charting', () => {
  it('loads roots, documents, tensions and concepts once for every caller', async () => {
    fake.write(notes);
    fake.roots = ['/n'];
    fake.charted = new Set(['/n/a.md', '/n/sub/b.md']);
    await Promise.all([persist.hydrate(), persist.hydrate()]);
    expect(fake.called('zeph_persist_load')).toHaveLength(1);
    expect(index.paths()).toEqual(['/n/a.md', '/n/sub/b.md']);
    expect(index.meta('/n/sub/b.md')?.ancestors).toEqual(['/n/sub', '/n']);
    expect(persist.isPersistent()).toBe(true);
  });

  it('charts a folder, arms the watcher, and honours a confirmation that says no', async () => {
    fake.write(notes);
    expect(await persist.chartFolder('/n', () => false)).toEqual({ found: 3, added: 0, cancelled: true });
    expect(index.count()).toBe(0);
    expect(await persist.chartFolder('/n')).toEqual({ found: 3, added: 3 });
    expect(index.roots()).toEqual(['/n']);
    await vi.waitFor(() => expect(fake.watched).toEqual([['/n']]));
    expect(persist.coveringRoot('/n/sub/b.md')).toBe('/n');
    expect(persist.coveringRoot('/n')).toBe('/n');
    expect(persist.coveringRoot('/notes/x.md')).toBeNull();
  });

  it('ingest without force keeps a stored record; with force replaces it', async () => {
    fake.write(notes);
    await persist.ingestPaths(['/n/a.md'], '/n');
    fake.write({ '/n/a.md': '---\ntags: [beta]\n---\n' });
    expect(await persist.ingestPaths(['/n/a.md'])).toBe(0);
    expect(index.meta('/n/a.md')?.tags).toEqual(['alpha']);
    expect(await persist.ingestPaths(['/n/a.md'], null, true)).toBe(1);
    expect(index.meta('/n/a.md')?.tags).toEqual(['beta']);
  });

  it('a new document outside every root charts its own folder', async () => {
    fake.write({ '/elsewhere/new.md': '# New' });
    await persist.autoIngestNewDoc('/elsewhere/new.md');
    expect(index.roots()).toEqual(['/elsewhere']);
    expect(fake.called('zeph_persist_ingest')[0].args.root).toBe('/elsewhere');
  });
});

describe('the root watcher', () => {
  it('sends one watcher call at a time, each with the roots of the moment it goes out', async () => {
    fake.write(notes);
    let answer: (value: null) => void = () => {};
    fake.on(
      'zeph_watch_roots',
      (args) => {
        fake.watched.push(args.roots as string[]);
        return new Promise((resolve) => (answer = resolve));
      },
      1,
    );
    const startUp = persist.armWatcher();
    await vi.waitFor(() => expect(fake.watched).toEqual([[]]));
    // Charting arms the watcher again while the first call is still unanswered.
    await persist.chartFolder('/n');
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(fake.called('zeph_watch_roots')).toHaveLength(1);
    answer(null);
    await startUp;
    await vi.waitFor(() => expect(fake.watched).toEqual([[], ['/n']]));
  });

  it('a failed watcher call does not hold up the next, and disarming waits its turn too', async () => {
    fake.fail('zeph_watch_roots', 'busy', 1);
    fake.roots = ['/n'];
    await persist.hydrate();
    await persist.armWatcher();
    expect(warn).toHaveBeenCalledWith('Zeph armWatcher failed', expect.any(Error));
    const armed = persist.armWatcher();
    const disarmed = persist.disarmWatcher();
    await Promise.all([armed, disarmed]);
    expect(fake.watched).toEqual([['/n'], []]);
  });
});

describe('when the engine is lost', () => {
  it('a failed first load keeps the index in memory only, read from the texts', async () => {
    fake.write(notes).fail('zeph_persist_load', 'engine down');
    await persist.hydrate();
    expect(persist.isPersistent()).toBe(false);
    expect(await persist.ingestPaths(['/n/a.md', '/n/gone.md'], '/n')).toBe(2);
    expect(index.meta('/n/a.md')).toMatchObject({ tags: ['alpha'], links: [] });
    expect(fake.called('zeph_persist_ingest')).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith('Zeph: read failed, indexing path-only', '/n/gone.md', expect.any(Error));
    const lost: [() => Promise<unknown>, string][] = [
      [() => persist.setMeta('/n/a.md', { addTags: ['x'] }), 'Zeph: metadata writes need the persistence bridge'],
      [() => persist.unchartRoot('/n'), 'Zeph: uncharting needs the persistence bridge'],
      [() => persist.reindex(), 'Zeph: reindex needs the persistence bridge'],
      [() => persist.archive('/n/a.md'), 'Zeph: archive needs the persistence bridge'],
      [() => persist.unarchive('/n/a.md'), 'Zeph: unarchive needs the persistence bridge'],
      [() => persist.createConceptDoc('c', '/n/a.md'), 'Zeph: creating a note needs the persistence bridge'],
      [() => persist.markTension('a', 'b', 'k'), 'Zeph: tensions need the persistence bridge'],
      [() => persist.renameDoc('/n/a.md', 'b'), 'Zeph: rename needs the persistence bridge'],
    ];
    for (const [call, message] of lost) await expect(call()).rejects.toThrow(message);
    expect(await persist.library(true)).toBeNull();
  });

  it('three counted failures lose the bridge; a successful engine ingest starts the count again', async () => {
    fake.write(notes);
    await persist.hydrate();
    fake.fail('zeph_concepts', 'busy', 2);
    await persist.refreshConcepts();
    await persist.refreshConcepts();
    await persist.ingestPaths(['/n/a.md'], '/n');
    expect(persist.isPersistent()).toBe(true);
    fake.fail('zeph_concepts', 'busy', 1).fail('zeph_tension', 'busy', 1).fail('zeph_persist_ingest', 'busy', 1);
    await persist.refreshConcepts();
    await persist.refreshTensions();
    await persist.refreshConcepts();
    expect(persist.isPersistent()).toBe(true);
    await persist.ingestPaths(['/n/sub/b.md']);
    expect(persist.isPersistent()).toBe(false);
    expect(index.meta('/n/sub/b.md')?.title).toBe('b');
  });
});

describe('metadata, unchart, reindex and notes', () => {
  it('a metadata write gives the file its document id', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    await persist.setMeta('/n/sub/b.md', { addTags: ['kept'] });
    expect(fake.files.get('/n/sub/b.md')).toMatch(/^---\nkova_id: \S+\n---\n# B\n$/);
  });

  it('setMeta gives the document an id first and merges the engine record', async () => {
    const ensureDocId = vi.fn(async () => {
      throw new Error('no id');
    });
    setUp({ ensureDocId });
    fake.write(notes);
    await persist.chartFolder('/n');
    const meta = await persist.setMeta('/n/a.md', { addTags: ['kept'], category: 'cat' });
    expect(ensureDocId).toHaveBeenCalledWith('/n/a.md');
    expect(meta).toMatchObject({ tags: ['alpha', 'kept'], category: 'cat' });
    expect(index.tagDocs('category:cat')).toEqual(['/n/a.md']);
    expect(fake.called('zeph_persist_meta')[0].args).toEqual({
      path: '/n/a.md',
      addTags: ['kept'],
      removeTags: [],
      category: 'cat',
      confidence: null,
      addAliases: null,
      removeAliases: null,
    });
  });

  it('unchart with an empty root changes nothing; with a root it drops its documents', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    expect(await persist.unchartRoot('/other')).toEqual({ removed: 0, roots: ['/n'] });
    expect(index.count()).toBe(3);
    expect(await persist.unchartRoot('/n')).toEqual({ removed: 3, roots: [] });
    expect([index.count(), index.roots()]).toEqual([0, []]);
  });

  it('a failed remove leaves the index as it was', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    fake.fail('zeph_persist_remove', 'engine said no');
    await expect(persist.removeFromIndex(['/n/a.md'])).rejects.toThrow('engine said no');
    expect(index.meta('/n/a.md')).toBeDefined();
  });

  it('reindex replaces the index with the engine list', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    fake.files.delete('/n/sub/b.md');
    expect(await persist.reindex()).toEqual({ docs: 2, removed: 1, roots: ['/n'] });
    expect(index.paths()).toEqual(['/n/a.md', '/n/node_modules/x.md']);
  });

  it('creates a concept note with a safe name beside the referring document', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    expect(await persist.createConceptDoc('a/b: c?', '/n/sub/b.md')).toBe('/n/sub/a_b_ c_.md');
    expect(fake.files.get('/n/sub/a_b_ c_.md')).toBe('# a/b: c?\n\n');
    expect(index.meta('/n/sub/a_b_ c_.md')).toBeDefined();
  });

  it('archives, restores and marks tensions through the engine', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    await persist.archive('/n/a.md');
    expect(index.meta('/n/a.md')).toBeUndefined();
    fake.on('zeph_unarchive_file', () => JSON.stringify({ docs: [fake.entry('/n/sub/b.md')], added: 1 }), 1);
    fake.charted.delete('/n/sub/b.md');
    index.remove('/n/sub/b.md');
    expect((await persist.unarchive('/n/sub/b.md'))?.path).toBe('/n/sub/b.md');
    expect(index.meta('/n/sub/b.md')).toBeDefined();
    fake.on('zeph_tension', (args) => {
      const request = JSON.parse(args.req as string);
      const tension = { id: 't1', kind: 'contradicts', status: 'unresolved', a: '/n/a.md', b: '/n/sub/b.md', note: '' };
      return JSON.stringify(request.op === 'list' ? { tensions: [tension] } : { ok: true });
    });
    await persist.markTension('/n/a.md', '/n/sub/b.md', 'contradicts');
    await persist.resolveTension('t1');
    await persist.deleteTension('t1');
    expect(fake.called('zeph_tension').map((c) => JSON.parse(c.args.req as string))).toEqual([
      { op: 'list' },
      { op: 'mark', a: '/n/a.md', b: '/n/sub/b.md', kind: 'contradicts' },
      { op: 'list' },
      { op: 'resolve', id: 't1' },
      { op: 'delete', id: 't1' },
    ]);
    expect(index.tensionsFor('/n/a.md').map((t) => t.id)).toEqual(['t1']);
  });

  it('rehydrate empties the index and loads it again from the engine', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    index.upsert([{ ...index.meta('/n/a.md')!, title: 'stale' }]);
    await persist.rehydrate();
    expect(index.meta('/n/a.md')?.title).toBe('a');
    expect(fake.called('zeph_persist_load')).toHaveLength(2);
    expect(libraryFolders()).toEqual(['/n/sub']);
  });

  it('reset empties the index and loads again', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    fake.on('zeph_reset_library', () => {
      fake.roots = [];
      fake.charted.clear();
      return JSON.stringify({ reset: true, trashed: 2, backup: '/b' });
    });
    expect(await persist.resetLibrary('trash-files')).toEqual({ trashed: 2 });
    expect(fake.called('zeph_reset_library')[0].args).toEqual({ trashFiles: true });
    expect([index.count(), index.roots()]).toEqual([0, []]);
  });
});

describe('renames and moves', () => {
  it.each([
    ['/n/a.md', 'b', '/n/b.md'],
    ['/n/a.md', 'b.txt', '/n/b.txt'],
    ['/n/a.md', '  b  ', '/n/b.md'],
  ])('renameDoc(%j, %j) gives %j', async (path, name, target) => {
    fake.write(notes);
    await persist.chartFolder('/n');
    expect(await persist.renameDoc(path, name)).toBe(target);
    expect(fake.files.has(target)).toBe(true);
    expect(index.meta(target)).toBeDefined();
    expect(index.meta(path)).toBeUndefined();
  });

  it.each(['x/y', 'x\\y', '  '])('renameDoc refuses the name %j', async (name) => {
    fake.write(notes);
    await persist.chartFolder('/n');
    await expect(persist.renameDoc('/n/a.md', name)).rejects.toThrow('Zeph: invalid file name');
  });

  it('a moved document keeps its tags and category and gains its old names as aliases', async () => {
    const moved = vi.fn();
    fake.write({ '/n/Old Name.md': '---\ntitle: Travel Plans\n---\n' });
    await persist.chartFolder('/n');
    await persist.setMeta('/n/Old Name.md', { addTags: ['trip'], category: 'plans' });
    persist.setPathMovedHook(moved);
    fake.move('/n/Old Name.md', '/n/new.md');
    await persist.applyMove('/n/Old Name.md', '/n/new.md');
    expect(moved).toHaveBeenCalledWith('/n/Old Name.md', '/n/new.md');
    expect(index.meta('/n/new.md')).toMatchObject({ tags: ['trip'], category: 'plans', title: 'Travel Plans' });
    // The title is still the new record's title, so only the old stem becomes an alias.
    expect(fake.user.get('/n/new.md')?.aliases).toEqual(['Old Name']);
  });

  it('a moved folder re-points every document under it and refreshes the folder list', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    await persist.setMeta('/n/sub/b.md', { addTags: ['kept'] });
    expect(await persist.renameFolder('/n/sub/', 'renamed')).toBe('/n/renamed');
    expect(index.meta('/n/renamed/b.md')?.tags).toEqual(['kept']);
    expect(index.meta('/n/sub/b.md')).toBeUndefined();
    expect(libraryFolders()).toEqual(['/n/renamed']);
    await expect(persist.renameFolder('/n/renamed', 'a/b')).rejects.toThrow('Zeph: invalid folder name');
  });

  it('renaming a root relinks it and loads the library again', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    expect(await persist.renameFolder('/n', 'm')).toBe('/m');
    expect(index.roots()).toEqual(['/m']);
    expect(index.paths()).toContain('/m/sub/b.md');
    expect(fake.watched[fake.watched.length - 2]).toEqual([]);
  });

  it('a refused root rename re-arms the watcher and fails with the back end text', async () => {
    fake.write(notes);
    await persist.chartFolder('/n');
    fake.fail('rename_path', 'destination already exists: /m');
    await expect(persist.renameRoot('/n', '/m')).rejects.toThrow('destination already exists: /m');
    await vi.waitFor(() => expect(fake.watched[fake.watched.length - 1]).toEqual(['/n']));
  });

  it('start-up marks a missing root offline, relinks a found one, then reindexes', async () => {
    fake.write({ '/gone/a.md': 'a', '/moved/b.md': 'b' });
    await persist.chartFolder('/gone');
    await persist.chartFolder('/was');
    fake.charted.add('/was/b.md');
    fake.files.delete('/gone/a.md');
    fake.dirs.delete('/gone');
    fake.on('zeph_locate_root', (args) =>
      JSON.stringify(args.root === '/was' ? { ratio: 1, matches: ['/moved'] } : { ratio: 0, matches: [] }),
    );
    await persist.reindexOnStartup();
    expect(index.isRootOffline('/gone')).toBe(true);
    expect(index.roots()).toEqual(['/gone', '/moved']);
    expect(fake.called('zeph_persist_reindex')).toHaveLength(1);
    expect(await persist.findMovedRoot('/was/')).toBe('/moved');
    expect(fake.called('zeph_locate_root').at(-1)?.args).toEqual({ root: '/was', candidate: null });
    fake.fail('zeph_locate_root', 'locate_root: missing root');
    expect([await persist.findMovedRoot('/x'), await persist.rootCandidateRatio('/x', '/y')]).toEqual([null, 0]);
  });
});

describe('toDocMeta', () => {
  it('reads an entry without the members the back end leaves out as the whole entry', () => {
    const whole = {
      path: '/n/sub/a.md',
      title: 'A',
      folder: '/n/sub',
      tags: ['t'],
      category: null,
      links: ['/n/b.md'],
      confidence: null,
    };
    expect(toDocMeta({ path: '/n/sub/a.md', title: 'A', tags: ['t'], links: ['/n/b.md'] })).toEqual(toDocMeta(whole));
    expect(toDocMeta({ path: 'C:\\docs\\a.md', title: 'A' }).folder).toBe('C:\\docs');
    expect(toDocMeta({ path: 'bare.md', title: 'A' }).folder).toBe('');
  });
});
