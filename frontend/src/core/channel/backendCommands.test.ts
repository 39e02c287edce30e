import { afterEach, describe, expect, it, vi } from 'vitest';
import { type FakeReply, installFakeShell } from '../../test/fakeShell';
import { backendCommands as bc } from './backendCommands';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

type MethodName = keyof typeof bc;

interface ArgumentCase {
  method: MethodName;
  call: () => Promise<unknown>;
  cmd: string;
  args: Record<string, unknown>;
}

const argumentCases: ArgumentCase[] = [
  { method: 'openFileDialog', call: () => bc.openFileDialog(), cmd: 'open_file_dialog', args: {} },
  {
    method: 'saveFileDialog',
    call: () => bc.saveFileDialog('Untitled.md'),
    cmd: 'save_file_dialog',
    args: { defaultName: 'Untitled.md' },
  },
  { method: 'readFile', call: () => bc.readFile('/n/a.md'), cmd: 'read_file', args: { path: '/n/a.md' } },
  {
    method: 'writeFile',
    call: () => bc.writeFile('/n/a.md', '# A'),
    cmd: 'write_file',
    args: { path: '/n/a.md', content: '# A' },
  },
  {
    method: 'writeFileUnlessChanged',
    call: () => bc.writeFileUnlessChanged('/n/a.md', '# A', 'ab12'),
    cmd: 'write_file_unless_changed',
    args: { path: '/n/a.md', content: '# A', expectedSha256: 'ab12' },
  },
  {
    method: 'readFileBytes',
    call: () => bc.readFileBytes('/n/a.png'),
    cmd: 'read_file_b64',
    args: { path: '/n/a.png' },
  },
  {
    method: 'writeFileBytes',
    call: () => bc.writeFileBytes('/n/a.bin', new Uint8Array([104, 105])),
    cmd: 'write_file_b64',
    args: { path: '/n/a.bin', b64: 'aGk=' },
  },
  {
    method: 'ensureFile',
    call: () => bc.ensureFile('/n/a.md', ''),
    cmd: 'ensure_file',
    args: { path: '/n/a.md', content: '' },
  },
  { method: 'createDir', call: () => bc.createDir('/n/x'), cmd: 'create_dir', args: { path: '/n/x' } },
  { method: 'pathExists', call: () => bc.pathExists('/n'), cmd: 'path_exists', args: { path: '/n' } },
  {
    method: 'canonicalizePath',
    call: () => bc.canonicalizePath('/n/../n'),
    cmd: 'canonicalize_path',
    args: { path: '/n/../n' },
  },
  {
    method: 'renamePath',
    call: () => bc.renamePath('/n/a.md', '/n/b.md'),
    cmd: 'rename_path',
    args: { from: '/n/a.md', to: '/n/b.md' },
  },
  { method: 'trashPath', call: () => bc.trashPath('/n/a.md'), cmd: 'trash_path', args: { path: '/n/a.md' } },
  { method: 'listDir', call: () => bc.listDir('/n'), cmd: 'list_dir', args: { path: '/n' } },
  { method: 'listMdTree', call: () => bc.listMdTree('/n'), cmd: 'list_md_tree', args: { path: '/n' } },
  { method: 'watchFile', call: () => bc.watchFile('/n/a.md'), cmd: 'watch_file', args: { path: '/n/a.md' } },
  { method: 'unwatchFile', call: () => bc.unwatchFile(), cmd: 'unwatch_file', args: {} },
  { method: 'getInitialFile', call: () => bc.getInitialFile(), cmd: 'get_initial_file', args: {} },
  {
    method: 'keepUnsavedText',
    call: () => bc.keepUnsavedText({ tabId: 'tab-1', position: 0, path: '/n/a.md', name: 'a.md', text: 'x' }),
    cmd: 'keep_unsaved_text',
    args: { tabId: 'tab-1', position: 0, path: '/n/a.md', name: 'a.md', text: 'x' },
  },
  {
    method: 'dropUnsavedText',
    call: () => bc.dropUnsavedText('tab-1'),
    cmd: 'drop_unsaved_text',
    args: { tabId: 'tab-1' },
  },
  { method: 'listUnsavedTexts', call: () => bc.listUnsavedTexts(), cmd: 'list_unsaved_texts', args: {} },
  {
    method: 'openDefaultAppsSettings',
    call: () => bc.openDefaultAppsSettings(),
    cmd: 'open_default_apps_settings',
    args: {},
  },
  { method: 'zephPersistLoad', call: () => bc.zephPersistLoad(), cmd: 'zeph_persist_load', args: { lib: null } },
  {
    method: 'zephPersistLoad',
    call: () => bc.zephPersistLoad('work'),
    cmd: 'zeph_persist_load',
    args: { lib: 'work' },
  },
  { method: 'zephRoots', call: () => bc.zephRoots(), cmd: 'zeph_roots', args: {} },
  { method: 'zephProtected', call: () => bc.zephProtected(), cmd: 'zeph_protected', args: {} },
  { method: 'zephConcepts', call: () => bc.zephConcepts(), cmd: 'zeph_concepts', args: {} },
  {
    method: 'zephAliases',
    call: () => bc.zephAliases('/n/a.md'),
    cmd: 'zeph_persist_aliases',
    args: { path: '/n/a.md' },
  },
  {
    method: 'zephResolve',
    call: () => bc.zephResolve(['A', 'B']),
    cmd: 'zeph_resolve_links',
    args: { targets: ['A', 'B'] },
  },
  {
    method: 'zephLocateRoot',
    call: () => bc.zephLocateRoot('/old/root'),
    cmd: 'zeph_locate_root',
    args: { root: '/old/root', candidate: null },
  },
  {
    method: 'zephLocateRoot',
    call: () => bc.zephLocateRoot('/old/root', '/new/root'),
    cmd: 'zeph_locate_root',
    args: { root: '/old/root', candidate: '/new/root' },
  },
  { method: 'zephLibrary', call: () => bc.zephLibrary(), cmd: 'zeph_library', args: { ensure: false, device: null } },
  {
    method: 'zephLibrary',
    call: () => bc.zephLibrary(true, { id: 'laptop', name: 'Laptop' }),
    cmd: 'zeph_library',
    args: { ensure: true, device: { id: 'laptop', name: 'Laptop' } },
  },
  {
    method: 'zephLibraryTouch',
    call: () => bc.zephLibraryTouch({ device: 'laptop', at: 5 }),
    cmd: 'zeph_library_touch',
    args: { req: '{"device":"laptop","at":5}' },
  },
  {
    method: 'zephTension',
    call: () => bc.zephTension({ paths: ['/n/a.md'] }),
    cmd: 'zeph_tension',
    args: { req: '{"paths":["/n/a.md"]}' },
  },
  {
    method: 'zephPersistIngest',
    call: () => bc.zephPersistIngest(['/n/a.md']),
    cmd: 'zeph_persist_ingest',
    args: { paths: ['/n/a.md'], root: null, force: false, lib: null },
  },
  {
    method: 'zephPersistIngest',
    call: () => bc.zephPersistIngest(['/n/a.md'], '/n', true, 'work'),
    cmd: 'zeph_persist_ingest',
    args: { paths: ['/n/a.md'], root: '/n', force: true, lib: 'work' },
  },
  {
    method: 'zephPersistMeta',
    call: () => bc.zephPersistMeta('/n/a.md', ['x'], []),
    cmd: 'zeph_persist_meta',
    args: {
      path: '/n/a.md',
      addTags: ['x'],
      removeTags: [],
      category: null,
      confidence: null,
      addAliases: null,
      removeAliases: null,
    },
  },
  {
    // Falsy values given by the caller are sent as given, not as null.
    method: 'zephPersistMeta',
    call: () => bc.zephPersistMeta('/n/a.md', [], ['y'], '', 0, [], ['Old']),
    cmd: 'zeph_persist_meta',
    args: {
      path: '/n/a.md',
      addTags: [],
      removeTags: ['y'],
      category: '',
      confidence: 0,
      addAliases: [],
      removeAliases: ['Old'],
    },
  },
  {
    method: 'zephPersistRemove',
    call: () => bc.zephPersistRemove(['/n/a.md']),
    cmd: 'zeph_persist_remove',
    args: { paths: ['/n/a.md'], lib: null },
  },
  {
    method: 'zephPersistReindex',
    call: () => bc.zephPersistReindex(),
    cmd: 'zeph_persist_reindex',
    args: { lib: null },
  },
  {
    method: 'zephUnchartRoot',
    call: () => bc.zephUnchartRoot('/n'),
    cmd: 'zeph_unchart_root',
    args: { root: '/n', lib: null },
  },
  {
    method: 'zephArchiveFile',
    call: () => bc.zephArchiveFile('/n/a.md'),
    cmd: 'zeph_archive_file',
    args: { path: '/n/a.md' },
  },
  {
    method: 'zephUnarchiveFile',
    call: () => bc.zephUnarchiveFile('/n/a.md'),
    cmd: 'zeph_unarchive_file',
    args: { path: '/n/a.md' },
  },
  {
    method: 'zephResetLibrary',
    call: () => bc.zephResetLibrary(true),
    cmd: 'zeph_reset_library',
    args: { trashFiles: true },
  },
  {
    method: 'zephRelinkRoot',
    call: () => bc.zephRelinkRoot('/old', '/new'),
    cmd: 'zeph_relink_root',
    args: { from: '/old', to: '/new' },
  },
  {
    method: 'zephAdoptRoot',
    call: () => bc.zephAdoptRoot('Notes', '/home/ann/Notes'),
    cmd: 'zeph_adopt_root',
    args: { name: 'Notes', abs: '/home/ann/Notes' },
  },
  {
    method: 'zephWatchRoots',
    call: () => bc.zephWatchRoots(['/a', '/b']),
    cmd: 'zeph_watch_roots',
    args: { roots: ['/a', '/b'] },
  },
  {
    method: 'zephDiscoverMd',
    call: () => bc.zephDiscoverMd('/n'),
    cmd: 'zeph_discover_md',
    args: { root: '/n' },
  },
  {
    method: 'zephGrepContent',
    call: () => bc.zephGrepContent(['/n/a.md'], 'todo', true),
    cmd: 'zeph_grep_content',
    args: { paths: ['/n/a.md'], query: 'todo', ignoreCase: true },
  },
  { method: 'zephViz3d', call: () => bc.zephViz3d(), cmd: 'zeph_viz_3d', args: { mode: null, ego: null, bg: null } },
  {
    method: 'zephViz3d',
    call: () => bc.zephViz3d('ego', '/n/a.md', 'dark'),
    cmd: 'zeph_viz_3d',
    args: { mode: 'ego', ego: '/n/a.md', bg: 'dark' },
  },
];

// A reply every method can decode.
const neutralReply: FakeReply = ({ cmd }) => (cmd === 'read_file_b64' ? '' : '{}');

describe('backendCommands argument objects', () => {
  it.each(argumentCases.map((c) => [`${c.method} -> ${c.cmd} ${JSON.stringify(c.args)}`, c] as const))(
    '%s',
    async (_name, { call, cmd, args }) => {
      const shell = installFakeShell(neutralReply);
      await call();
      expect(shell.calls).toEqual([{ cmd, args }]);
    },
  );

  it('covers every method, each over a command of its own', () => {
    const commandOf = new Map(argumentCases.map((c) => [c.method, c.cmd]));
    expect([...commandOf.keys()].sort()).toEqual(Object.keys(bc).sort());
    expect(commandOf.size).toBe(46);
    expect(new Set(commandOf.values()).size).toBe(46);
  });
});

describe('backendCommands replies', () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ['zephRoots', () => bc.zephRoots(), '{"roots":[{"name":"Notes"}]}', [{ name: 'Notes' }]],
    ['zephRoots', () => bc.zephRoots(), '{}', []],
    ['zephRoots', () => bc.zephRoots(), '{"roots":null}', []],
    ['zephProtected', () => bc.zephProtected(), '{"docs":["/n/s.md"]}', ['/n/s.md']],
    ['zephProtected', () => bc.zephProtected(), '{}', []],
    ['zephConcepts', () => bc.zephConcepts(), '{"concepts":[{"id":"c1"}]}', [{ id: 'c1' }]],
    ['zephConcepts', () => bc.zephConcepts(), '{}', []],
    ['zephAliases', () => bc.zephAliases('/n/a.md'), '{"aliases":["A"]}', ['A']],
    ['zephAliases', () => bc.zephAliases('/n/a.md'), '{}', []],
    [
      'zephResolve',
      () => bc.zephResolve(['A', 'B']),
      '{"resolved":{"A":"/n/a.md","B":null}}',
      { A: '/n/a.md', B: null },
    ],
    ['zephResolve', () => bc.zephResolve(['A']), '{}', {}],
    ['zephLocateRoot', () => bc.zephLocateRoot('/r'), '{}', { ratio: 0, matches: [] }],
    [
      'zephLocateRoot',
      () => bc.zephLocateRoot('/r'),
      '{"ratio":0.75,"matches":["/r/a.md"],"extra":1}',
      { ratio: 0.75, matches: ['/r/a.md'] },
    ],
    ['zephPersistLoad', () => bc.zephPersistLoad(), '{"docs":[],"roots":[]}', { docs: [], roots: [] }],
    ['zephPersistLoad', () => bc.zephPersistLoad(), 'null', null],
    [
      'zephResetLibrary',
      () => bc.zephResetLibrary(false),
      '{"backup":"/b.json","reset":true,"trashed":0}',
      { backup: '/b.json', reset: true, trashed: 0 },
    ],
    // The root's name comes back as text, even when it would parse as JSON.
    ['zephRelinkRoot', () => bc.zephRelinkRoot('/a', '/b'), '2024', '2024'],
    ['readFile', () => bc.readFile('/n/a.md'), '{"not":"decoded"}', '{"not":"decoded"}'],
  ])('%s on %s', async (_method, call, reply, expected) => {
    installFakeShell(() => reply);
    await expect(call()).resolves.toStrictEqual(expected);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['zephPersistLoad', () => bc.zephPersistLoad()],
    ['zephRoots', () => bc.zephRoots()],
    ['zephLocateRoot', () => bc.zephLocateRoot('/r')],
    ['zephLibrary', () => bc.zephLibrary()],
  ])('%s rejects with the decoder error on a reply that is not JSON', async (_method, call) => {
    installFakeShell(() => 'engine: not json');
    await expect(call()).rejects.toThrow(SyntaxError);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['readFile', () => bc.readFile('/n/a.md')],
    ['zephRoots', () => bc.zephRoots()],
    ['readFileBytes', () => bc.readFileBytes('/n/a.png')],
  ])('%s passes the back end error through unchanged', async (_method, call) => {
    const failure = new Error('zeph: library is locked');
    installFakeShell(() => {
      throw failure;
    });
    await expect(call()).rejects.toBe(failure);
  });
});

describe('readFileBytes', () => {
  it.each([
    ['', []],
    ['AA==', [0]],
    ['AAEC/w==', [0, 1, 2, 255]],
  ])('decodes %j into bytes', async (reply, bytes) => {
    installFakeShell(() => reply);
    const result = await bc.readFileBytes('/n/a.bin');
    expect(result).toBeInstanceOf(Uint8Array);
    expect([...result]).toEqual(bytes);
  });
});

describe('writeFileBytes', () => {
  const bytesOfLength = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7) % 256);

  it.each([
    [0, []],
    [1, [1]],
    [32_768, [32_768]],
    [32_769, [32_768, 1]],
    [100_000, [32_768, 32_768, 32_768, 1_696]],
  ])('turns %i bytes into text in slices of %j and sends one base64 text', async (length, slices) => {
    const shell = installFakeShell();
    const bytes = bytesOfLength(length);
    const fromCharCode = vi.spyOn(String, 'fromCharCode');

    await bc.writeFileBytes('/n/a.bin', bytes);

    expect(fromCharCode.mock.calls.map((args) => args.length)).toEqual(slices);
    expect(shell.calls).toEqual([
      { cmd: 'write_file_b64', args: { path: '/n/a.bin', b64: Buffer.from(bytes).toString('base64') } },
    ]);
  });

  it('round-trips every byte value through readFileBytes', async () => {
    let stored = '';
    installFakeShell(({ cmd, args }) => {
      if (cmd === 'write_file_b64') stored = args.b64 as string;
      return cmd === 'read_file_b64' ? stored : null;
    });
    const bytes = bytesOfLength(70_000);
    await bc.writeFileBytes('/n/a.bin', bytes);
    // Buffer comparison: a generic deep equality over 70,000 elements takes seconds on a busy machine.
    expect(Buffer.from(await bc.readFileBytes('/n/a.bin')).equals(Buffer.from(bytes))).toBe(true);
  });
});
