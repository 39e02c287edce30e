// Document sync between devices that take turns against the local cloud fake, each device with
// a real temporary folder: edits on both sides, deletions, moves by id, the mass-delete gate
// and conflicted copies, with nothing lost in any of them.

import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { join } from 'node:path';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { startCloudAccountService, type FakeCloudService } from '../../../../tests/e2e/fakes/cloudAccountService.mjs';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { setCloudTransport } from './cloudTransport';
import { installDiskShell, type DiskShell } from './testing/diskShell';
import {
  conflictedCopyName,
  isSafeLogicalPath,
  isSyncedDocumentPath,
  logicalPathOf,
  massDeleteThreshold,
  readDocsSyncState,
  runDocsSync,
  type MassDeleteDecision,
} from './docsSync';

vi.mock('./cloudAuth', () => ({ getAccessToken: async () => 'test-token' }));

let cloud: FakeCloudService;
const USER = 'user-1';

beforeAll(async () => {
  cloud = await startCloudAccountService();
  const account = [...cloud.state.accounts.values()][0];
  cloud.state.tokens.set('test-token', account.id);
  applyCloudConfig({ baseUrl: cloud.url, authUrl: cloud.url, anonKey: '', signingKey: '' });
  setCloudTransport((input, init) => fetch(input, init));
});
afterAll(async () => {
  setCloudTransport(null);
  await cloud.close();
});

const devices: Device[] = [];
afterEach(() => {
  for (const d of devices.splice(0)) d.shell.remove();
  cloud.state.syncDocs.clear();
});

interface Device {
  shell: DiskShell;
  notes: string;
  lib: string;
  sync(decision?: MassDeleteDecision): ReturnType<typeof runDocsSync>;
  write(rel: string, text: string): void;
  read(rel: string): string;
  files(): string[];
}

/** A device; with `withNotes` its library has the root "notes" at ~/Notes. */
function device(name: string, withNotes = true): Device {
  const shell = installDiskShell();
  const notes = join(shell.home, 'Notes');
  const lib = join(shell.home, '.orrery', 'kova-md-zeph', 'memory.orrery');
  if (withNotes) shell.write(`${lib}.env.json`, JSON.stringify({ notes }));
  const folderOfNotes = () => {
    try {
      return (JSON.parse(shell.read(`${lib}.env.json`)) as Record<string, string>).notes;
    } catch {
      return notes;
    }
  };
  const d: Device = {
    shell,
    notes,
    lib,
    sync(decision) {
      shell.activate();
      return runDocsSync(lib, name, USER, undefined, decision);
    },
    write: (rel, text) => shell.write(join(folderOfNotes(), rel), text),
    read: (rel) => shell.read(join(folderOfNotes(), rel)),
    files() {
      const root = folderOfNotes();
      const walk = (dir: string, prefix = ''): string[] =>
        readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
          e.isDirectory() ? walk(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
        );
      return shell.exists(root) ? walk(root).sort() : [];
    },
  };
  devices.push(d);
  return d;
}

/** Back-end commands that write or move files. */
const WRITES = ['write_file', 'create_dir', 'rename_path', 'sync_write_document', 'sync_move_document'];

const body = (text: string) => text.replace(/^---\n[\s\S]*?\n---\n/, '');
/** Replaces a document's body and keeps its front matter (and so its id). */
const edit = (d: Device, rel: string, next: string) => d.write(rel, d.read(rel).replace(body(d.read(rel)), next));

describe('pure helpers', () => {
  test.each([
    ['notes.md', 1, 'notes (conflicted copy).md'],
    ['notes.md', 3, 'notes (conflicted copy 3).md'],
    ['a.b.md', 1, 'a.b (conflicted copy).md'],
    ['.profile', 1, '.profile (conflicted copy)'],
    ['/x/y.z/readme', 2, '/x/y.z/readme (conflicted copy 2)'],
    ['notes (conflicted copy).md', 2, 'notes (conflicted copy 2).md'],
    ['notes (conflicted copy 3).md', 1, 'notes (conflicted copy).md'],
    ['(conflicted copy).md', 2, '(conflicted copy) (conflicted copy 2).md'],
  ])('conflictedCopyName(%s, %d)', (path, n, expected) => {
    expect(conflictedCopyName(path, n)).toBe(expected);
  });

  test.each([
    [30, 3],
    [39, 3],
    [100, 10],
    [200, 20],
    [1000, 20],
  ])('massDeleteThreshold(%d) = %d', (n, t) => expect(massDeleteThreshold(n)).toBe(t));

  test.each([
    ['zeph://notes/a.md', true],
    ['zeph://notes/sub/a.md', true],
    ['zeph://notes/../a.md', false],
    ['zeph://notes/./a.md', false],
    ['zeph://../a.md', false],
    ['zeph://./a.md', false],
    ['zeph://notes//a.md', false],
    ['zeph://notes/', false],
    ['zeph://notes', false],
    ['zeph://notes/a\0b.md', false],
    ['zeph://notes/sub\\..\\..\\a.md', false],
    ['zeph://no\\tes/a.md', false],
    ['zeph:///a.md', false],
  ])('isSafeLogicalPath(%j) = %s', (path, safe) => expect(isSafeLogicalPath(path)).toBe(safe));

  test.each([
    ['zeph://notes/a.md', true],
    ['zeph://notes/notes/x.md', true],
    ['zeph://notes/deep/er/Notes.MD', true],
    ['zeph://notes/b.markdown', true],
    ['zeph://notes/c.KovaMD', true],
    ['zeph://notes/n (conflicted copy).md', true],
    ['zeph://notes/.bashrc', false],
    ['zeph://notes/evil.html', false],
    ['zeph://notes/evil.desktop', false],
    ['zeph://notes/.kova/plugins/x/main.js', false],
    ['zeph://notes/.kova/plugins/x/notes.md', false],
    ['zeph://notes/sub/.git/a.md', false],
    ['zeph://notes/sub\\.hidden\\a.md', false],
    ['zeph://notes/.a.md', false],
    ['zeph://notes/.md', false],
    ['zeph://notes/md', false],
    ['zeph://notes/d.mdx', false],
    ['zeph://notes/e.md.txt', false],
    ['zeph://notes/a/../b.md', false],
    ['zeph://notes//b.md', false],
  ])('isSyncedDocumentPath(%j) = %s', (path, kept) => expect(isSyncedDocumentPath(path)).toBe(kept));

  test('logicalPathOf picks the longest root, then the first name', () => {
    const roots = { outer: '/d', inner: '/d/sub/', b: '/e', a: '/e' };
    expect(logicalPathOf('/d/sub/x.md', roots)).toBe('zeph://inner/x.md');
    expect(logicalPathOf('/d/x.md', roots)).toBe('zeph://outer/x.md');
    expect(logicalPathOf('/e/y.md', roots)).toBe('zeph://a/y.md');
    expect(logicalPathOf('/d', roots)).toBe('zeph://outer');
    expect(logicalPathOf('/elsewhere/z.md', roots)).toBeNull();
  });
});

describe('scenarios between two devices', () => {
  test('no roots and an empty manifest: all counters 0, the state file written', async () => {
    const a = device('A', false);
    expect(await a.sync()).toEqual({ pushed: 0, pulled: 0, conflicts: 0, failed: 0, skipped: 0 });
    expect(await readDocsSyncState(a.lib, USER)).toEqual({ version: 1, base: {}, roots: [], ids: {} });
  });

  test('new documents go up with ids and come down on a device that never had the root', async () => {
    const a = device('A');
    a.write('one.md', '# One\n');
    a.write('sub/two.md', '# Two\n');
    const up = await a.sync();
    expect(up).toMatchObject({ pushed: 2, minted: 2, failed: 0 });
    expect(a.read('one.md')).toMatch(/^---\nkova_id: [0-9A-Z]{26}\n---\n# One\n$/);

    const b = device('B', false);
    const down = await b.sync();
    expect(down).toMatchObject({ pulled: 2, adoptedRoots: ['notes'], failed: 0 });
    expect(b.files()).toEqual(['one.md', 'sub/two.md']);
    expect(b.read('one.md')).toBe(a.read('one.md'));
    // the adopted root lies under Kova in the documents folder
    expect(down.pulledPaths?.[0]).toContain(join('Documents', 'Kova', 'notes'));
    // a second round on each side has nothing to do
    expect(await b.sync()).toMatchObject({ pushed: 0, pulled: 0, conflicts: 0 });
    expect(await a.sync()).toMatchObject({ pushed: 0, pulled: 0, conflicts: 0 });
  });

  test('an edit on both sides keeps both versions on both devices', async () => {
    const a = device('A');
    a.write('n.md', 'start\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();

    edit(a, 'n.md', 'edit from A\n');
    expect(await a.sync()).toMatchObject({ pushed: 1 });
    edit(b, 'n.md', 'edit from B\n');
    const settled = await b.sync();
    expect(settled).toMatchObject({ conflicts: 1, failed: 0 });

    expect(body(b.read('n.md'))).toBe('edit from B\n');
    expect(body(b.read('n (conflicted copy).md'))).toBe('edit from A\n');
    expect(await a.sync()).toMatchObject({ pulled: 2 });
    expect(body(a.read('n.md'))).toBe('edit from B\n');
    expect(body(a.read('n (conflicted copy).md'))).toBe('edit from A\n');
  });

  test('a second conflict on the same document takes the next copy name', async () => {
    const a = device('A');
    a.write('n.md', 'v0\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();
    for (const round of [1, 2]) {
      edit(a, 'n.md', `vA${round}\n`);
      await a.sync();
      edit(b, 'n.md', `vB${round}\n`);
      await b.sync();
      await a.sync();
    }
    expect(b.files()).toEqual(['n (conflicted copy 2).md', 'n (conflicted copy).md', 'n.md']);
    expect(body(b.read('n (conflicted copy 2).md'))).toBe('vA2\n');
    // every last version of either side is on both devices
    for (const d of [a, b]) {
      const bodies = new Set(d.files().map((f) => body(d.read(f))));
      for (const version of ['vA1\n', 'vA2\n', 'vB2\n']) expect(bodies).toContain(version);
    }
  });

  test('edits crossing on two devices keep every version once, in copies named after the original', async () => {
    const a = device('A');
    a.write('n.md', 'v0\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();
    edit(a, 'n.md', 'vA1\n');
    await a.sync();
    edit(b, 'n.md', 'vB1\n');
    await b.sync();
    // A edits again before it has seen B's round: its conflict meets the copy B just made.
    edit(a, 'n.md', 'vA2\n');
    await a.sync();
    await b.sync();
    // Both edit the same conflicted copy, which conflicts in its turn.
    edit(a, 'n (conflicted copy).md', 'copy from A\n');
    await a.sync();
    edit(b, 'n (conflicted copy).md', 'copy from B\n');
    for (const d of [b, a, b, a]) expect(await d.sync()).toMatchObject({ failed: 0 });
    for (const d of [a, b]) {
      const files = d.files();
      expect(files.filter((f) => /\(conflicted copy[^)]*\).*\(conflicted copy/.test(f))).toEqual([]);
      const bodies = files.map((f) => body(d.read(f)));
      for (const version of ['vA2\n', 'vB1\n', 'copy from A\n', 'copy from B\n']) expect(bodies).toContain(version);
      // no text is kept twice
      expect(new Set(bodies).size).toBe(bodies.length);
    }
    expect(a.files()).toEqual(b.files());
  });

  test('a deletion on one side goes to the other side’s recycle bin', async () => {
    const a = device('A');
    a.write('keep.md', 'k\n');
    a.write('gone.md', 'g\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();

    const { rmSync } = await import('node:fs');
    rmSync(join(a.notes, 'gone.md'));
    expect(await a.sync()).toMatchObject({ deletedRemote: 1 });
    const after = await b.sync();
    expect(after).toMatchObject({ removed: 1 });
    expect(b.files()).toEqual(['keep.md']);
    expect(b.shell.trashed).toHaveLength(1);
  });

  test('a rename on one device becomes one cloud move and one local rename elsewhere', async () => {
    const a = device('A');
    a.write('old.md', 'text\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();

    const { renameSync, mkdirSync } = await import('node:fs');
    mkdirSync(join(a.notes, 'moved'));
    renameSync(join(a.notes, 'old.md'), join(a.notes, 'moved', 'new.md'));
    const moved = await a.sync();
    expect(moved).toMatchObject({ moved: 1, pushed: 0 });
    expect(moved.deletedRemote).toBeUndefined();
    expect([...cloud.state.syncDocs.keys()]).toEqual(['zeph://notes/moved/new.md']);

    const followed = await b.sync();
    expect(followed).toMatchObject({ moved: 1, pulled: 0 });
    expect(followed.removed).toBeUndefined();
    expect(followed.movedPaths?.[0].to).toMatch(/moved\/new\.md$/);
    expect(b.files()).toEqual(['moved/new.md']);
  });

  test('a copied document gets a new id; the synced one keeps its id', async () => {
    const a = device('A');
    a.write('orig.md', 'x\n');
    await a.sync();
    const original = a.read('orig.md');
    a.write('copy.md', original);
    await a.sync();
    expect(a.read('orig.md')).toBe(original);
    expect(a.read('copy.md')).not.toBe(original);
    expect(await a.sync()).toMatchObject({ pushed: 1 });
    expect(cloud.state.syncDocs.size).toBe(2);
  });

  test.each<[MassDeleteDecision | undefined, number, number]>([
    [undefined, 0, 5],
    ['keep', 0, 5],
    ['apply', 4, 1],
  ])('the mass-delete gate with decision %s', async (decision, trashedCount, leftOnB) => {
    const a = device('A');
    for (const n of [1, 2, 3, 4, 5]) a.write(`d${n}.md`, `doc ${n}\n`);
    await a.sync();
    const b = device('B', false);
    await b.sync();
    const { rmSync } = await import('node:fs');
    for (const n of [1, 2, 3, 4]) rmSync(join(a.notes, `d${n}.md`));
    expect(await a.sync()).toMatchObject({ deletedRemote: 4 });

    const first = await b.sync(decision);
    expect(b.shell.trashed).toHaveLength(trashedCount);
    expect(b.files()).toHaveLength(leftOnB);
    if (decision === undefined) {
      expect(first).toMatchObject({ warn: 'mass_delete_deferred', deferredRemovals: 4 });
      // the next round holds them back again
      expect(await b.sync()).toMatchObject({ warn: 'mass_delete_deferred', deferredRemovals: 4 });
    } else if (decision === 'keep') {
      expect(first).toMatchObject({ pushed: 4 });
      expect(cloud.state.syncDocs.size).toBe(5);
    } else {
      expect(first).toMatchObject({ removed: 4 });
    }
  });

  test('manifest paths that would leave the root are never written, moved or adopted', async () => {
    const a = device('A');
    await a.sync();
    const bytes = Buffer.from('evil\n');
    const { createHash } = await import('node:crypto');
    const sha = createHash('sha256').update(bytes).digest('hex');
    for (const path of [
      'zeph://notes/../escape.md',
      'zeph://notes//double.md',
      'zeph://../escape.md',
      'zeph://notes/sub\\..\\..\\escape.md',
      'zeph://notes/nul\0.md',
    ]) {
      cloud.state.syncDocs.set(path, { sha, bytes });
    }
    const counters = await a.sync();
    expect(counters).toMatchObject({ pulled: 0, failed: 0 });
    expect(counters.adoptedRoots).toBeUndefined();
    const writes = a.shell.calls.filter((c) => WRITES.includes(c.cmd));
    expect(writes.every((c) => String(c.args.path ?? c.args.to).endsWith('.json'))).toBe(true);
    expect(a.shell.exists(join(a.shell.home, 'escape.md'))).toBe(false);
  });

  test('a pull writes only the Markdown documents the sync keeps, outside hidden folders', async () => {
    const a = device('A');
    await a.sync();
    const hostile = [
      'zeph://notes/.bashrc',
      'zeph://notes/evil.html',
      'zeph://notes/evil.desktop',
      'zeph://notes/.kova/plugins/x/main.js',
      'zeph://notes/.kova/plugins/x/notes.md',
      'zeph://notes/sub/.config/autostart.md',
      'zeph://notes/page.mdx',
      'zeph://elsewhere/.profile',
    ];
    for (const path of [...hostile, 'zeph://notes/kept/good.md']) cloud.putSyncDoc(path, `content of ${path}\n`);
    const calls = a.shell.calls.length;

    const counters = await a.sync();
    expect(counters).toMatchObject({ pulled: 1, failed: hostile.length });
    expect(counters.adoptedRoots).toBeUndefined();
    expect(a.files()).toEqual(['kept/good.md']);
    const targets = a.shell.calls
      .slice(calls)
      .filter((c) => WRITES.includes(c.cmd))
      .map((c) => String(c.args.relative ?? c.args.to ?? c.args.path))
      .filter((target) => !target.endsWith('.json'));
    expect(targets.length).toBeGreaterThan(0);
    expect(targets.every((target) => target.includes('kept'))).toBe(true);
    // neither deleted in the cloud nor written on the next round
    expect([...cloud.state.syncDocs.keys()]).toHaveLength(hostile.length + 1);
    expect(await a.sync()).toMatchObject({ pulled: 0, failed: hostile.length });
    expect(a.files()).toEqual(['kept/good.md']);
  });

  test('a pull never writes through a link inside the root; the rest of the pull goes on', async () => {
    const a = device('A');
    await a.sync();
    const outside = mkdtempSync(join(tmpdir(), 'kova-outside-'));
    try {
      writeFileSync(join(outside, 'target.md'), 'kept\n');
      mkdirSync(join(a.notes, 'real'), { recursive: true });
      symlinkSync(outside, join(a.notes, 'linked'));
      symlinkSync(outside, join(a.notes, 'real', 'deeper'));
      symlinkSync(join(outside, 'target.md'), join(a.notes, 'pointer.md'));
      for (const rel of ['linked/x.md', 'real/deeper/new/y.md', 'pointer.md', 'plain.md']) {
        cloud.putSyncDoc(`zeph://notes/${rel}`, `from the cloud: ${rel}\n`);
      }
      const counters = await a.sync();
      expect(counters).toMatchObject({ pulled: 1, failed: 3 });
      expect(counters.pulledPaths).toEqual([join(a.notes, 'plain.md')]);
      expect(readdirSync(outside)).toEqual(['target.md']);
      expect(readFileSync(join(outside, 'target.md'), 'utf8')).toBe('kept\n');
      expect(a.read('plain.md')).toBe('from the cloud: plain.md\n');
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
  });

  test('a move from another device into a linked folder is refused and the document stays', async () => {
    const a = device('A');
    a.write('old.md', 'text\n');
    await a.sync();
    const b = device('B', false);
    await b.sync();
    const outside = mkdtempSync(join(tmpdir(), 'kova-outside-'));
    try {
      const { renameSync } = await import('node:fs');
      mkdirSync(join(a.notes, 'moved'));
      renameSync(join(a.notes, 'old.md'), join(a.notes, 'moved', 'new.md'));
      await a.sync();
      symlinkSync(outside, join(b.shell.home, 'Documents', 'Kova', 'notes', 'moved'));
      const followed = await b.sync();
      expect(followed).toMatchObject({ failed: 1 });
      expect(followed.moved).toBeUndefined();
      expect(readdirSync(outside)).toEqual([]);
      expect(body(b.read('old.md'))).toBe('text\n');
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
  });

  test('a session that ends in the middle of the queue keeps the base of what completed', async () => {
    const a = device('A');
    for (const n of [1, 2, 3, 4, 5, 6]) a.write(`s${n}.md`, `s ${n}\n`);
    let puts = 0;
    const realFetch = globalThis.fetch;
    setCloudTransport(async (input, init) => {
      if (init?.method === 'PUT' && ++puts > 2) return new Response('{"error":"unauthorized"}', { status: 401 });
      return realFetch(input, init);
    });
    try {
      await expect(a.sync()).rejects.toMatchObject({ status: 401 });
    } finally {
      setCloudTransport((input, init) => realFetch(input, init));
    }
    const state = await readDocsSyncState(a.lib, USER);
    expect(Object.keys(state.base)).toHaveLength(2);
    expect(await a.sync()).toMatchObject({ pushed: 4 });
  });
});
