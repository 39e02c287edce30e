import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type RecordedCall } from '../../test/fakeShell';
import { useAppStore } from '../store/appStore';
import { confirmModalController } from '../host/confirm';
import {
  createUnderFreeName,
  isEmptyDraft,
  newDocumentBaseName,
  openFile,
  saveDocTab,
  followFileOnDisk,
  saveTabAs,
  setPendingEditFlush,
  setUncommittedTypingReader,
} from './documents';
import { isFileMissing, noteSyncedWrite } from './diskBase';
import { defaultNoteName, displayNameForPath, tabDisplayTitle, timestampSuffix, titleFromText } from '../paths/naming';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();
const at = new Date(2025, 2, 7, 9, 5, 3);

beforeEach(() => useAppStore.setState(initial, true));
afterEach(() => {
  vi.unstubAllGlobals();
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

/** A file system of path → text behind the fake command channel. */
function fakeFiles(files: Record<string, string>, failWrites = false) {
  const fs = new Map(Object.entries(files));
  const shell = installFakeShell((call: RecordedCall) => {
    const path = call.args.path as string;
    switch (call.cmd) {
      case 'ensure_file':
        if (fs.has(path)) return false;
        fs.set(path, call.args.content as string);
        return true;
      case 'write_file':
        if (failWrites) throw new Error('Permission denied (os error 13)');
        fs.set(path, call.args.content as string);
        return null;
      case 'write_file_unless_changed': {
        if (failWrites) throw new Error('Permission denied (os error 13)');
        const now = fs.get(path);
        if (now !== undefined && createHash('sha256').update(now).digest('hex') !== call.args.expectedSha256)
          return false;
        fs.set(path, call.args.content as string);
        return true;
      }
      case 'read_file':
        if (!fs.has(path)) throw new Error('No such file or directory (os error 2)');
        return fs.get(path);
      case 'path_exists':
        return fs.has(path) || path === '/notes';
      case 'canonicalize_path':
        return path;
      case 'create_dir':
        return true;
      case 'save_file_dialog':
        return '/notes/b.md';
      default:
        return null;
    }
  });
  return { fs, shell };
}

describe('titleFromText', () => {
  it.each([
    ['# Plan: Q3 / Q4?', 'Plan Q3 Q4'],
    ['---\ntitle: x\n---\n\n## From the body', 'From the body'],
    ['> quoted *words*', 'quoted words'],
    ['  - `list item`', 'list item'],
    ['12. numbered ~~line~~...', 'numbered line'],
    ['\n\n   \n', ''],
    ['#' + ' x'.repeat(50), 'x '.repeat(30).trim()],
    ['\r\n\r\n# Windows lines\r\nmore', 'Windows lines'],
    ['---\r\ntitle: x\r\n---\r\nBody first', 'Body first'],
    ['---\ntitle: never closed\n\n# Heading', ''],
    [' --- \nkey: v\n---\n# After', 'After'],
    ['# Lone\rreturn', 'Lonereturn'],
    ['# Last line\r', 'Last line'],
    ['', ''],
  ])('%j → %j', (text, title) => {
    expect(titleFromText(text)).toBe(title);
  });
});

describe('names', () => {
  it('formats the default note name and the timestamp in local time', () => {
    expect(defaultNoteName(at)).toBe('Note 2025-03-07 09.05');
    expect(timestampSuffix(at)).toBe('20250307-090503');
  });

  it.each([
    [{ name: 'Plan.md', rawMarkdown: '' }, 'Plan'],
    [{ name: 'untitled', rawMarkdown: '# From text' }, 'From text'],
    [{ name: 'untitled', rawMarkdown: '', createdAt: at.getTime() }, 'Note 2025-03-07 09.05'],
  ])('tabDisplayTitle(%o) is %s', (tab, title) => {
    expect(tabDisplayTitle(tab)).toBe(title);
  });

  it("a new document's default name is the time it was made, not the clock's", () => {
    vi.useFakeTimers({ now: at });
    try {
      const id = s().addTab('', '');
      vi.setSystemTime(new Date(2025, 2, 7, 11, 40));
      const tab = s().tabs.find((t) => t.id === id)!;
      expect(tabDisplayTitle(tab)).toBe('Note 2025-03-07 09.05');
      expect(newDocumentBaseName(tab)).toBe('Note 2025-03-07 09.05');
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['', '', true],
    ['', '\u00a0\n', true],
    ['', '\n\n\u200b\n', true],
    ['', 'x', false],
    ['/notes/a.md', '', false],
  ])('a tab at %j holding %j is an empty draft: %s', (path, rawMarkdown, empty) => {
    expect(isEmptyDraft({ kind: 'doc', path, rawMarkdown })).toBe(empty);
  });

  it.each([
    ['/home/u/notes/a.md', 'a.md'],
    ['C:\\docs\\b.md', 'b.md'],
    ['/trailing/', '/trailing/'],
  ])('displayNameForPath(%s) is %s', (path, name) => {
    expect(displayNameForPath(path)).toBe(name);
  });

  it.each([
    [{ name: 'untitled', rawMarkdown: '' }, 'Note 2025-03-07 09.05'],
    [{ name: 'untitled', rawMarkdown: '# Plan: Q3 / Q4?' }, 'Plan Q3 Q4'],
    [{ name: 'Journal/Day one.md', rawMarkdown: '# ignored' }, 'Day one'],
    [{ name: 'untitled', rawMarkdown: '# Bank PINs', protectMode: 'read' as const }, 'Note 2025-03-07 09.05'],
  ])('a new document %o is named %s', (tab, base) => {
    expect(newDocumentBaseName(tab, at)).toBe(base);
  });
});

describe('creating a new document under a free name', () => {
  it('takes the base name when it is free', async () => {
    const { fs } = fakeFiles({});
    expect(await createUnderFreeName('/notes', 'Plan', 'text', at)).toBe('/notes/Plan.md');
    expect(fs.get('/notes/Plan.md')).toBe('text');
  });

  it('never overwrites: a taken base and a taken stamped name lead to the next free one', async () => {
    const { fs, shell } = fakeFiles({
      '/notes/Plan.md': 'old plan',
      '/notes/Plan-20250307-090503.md': 'also taken',
    });
    expect(await createUnderFreeName('/notes', 'Plan', 'new', at)).toBe('/notes/Plan-20250307-090503-2.md');
    expect(fs.get('/notes/Plan.md')).toBe('old plan');
    expect(fs.get('/notes/Plan-20250307-090503.md')).toBe('also taken');
    expect(shell.calls.some((c) => c.cmd === 'write_file')).toBe(false);
  });

  it.each([
    ['Save', (id: string) => saveDocTab(id), '/notes/a.md'],
    ['Save As', (id: string) => saveTabAs(id), '/notes/b.md'],
  ])('%s writes what was typed into the block being edited', async (_name, save, target) => {
    const { fs } = fakeFiles({ '/notes/a.md': 'before' });
    const id = s().addTab('/notes/a.md', 'before');
    // The editor writes the block back only when asked, as when the block loses the focus.
    setPendingEditFlush((tabId) => {
      s().commitDocEdit(tabId, 'before and typed');
      return true;
    });
    try {
      expect(await save(id)).toBe(target);
    } finally {
      setPendingEditFlush(null);
    }
    expect(fs.get(target)).toBe('before and typed');
    expect(s().tabs[0].docDirty).toBe(false);
  });

  it.each([
    ['Save', (id: string) => saveDocTab(id), '/notes/a.md'],
    ['Save As', (id: string) => saveTabAs(id), '/notes/b.md'],
  ])('%s keeps the tab unsaved while a block holds typing that could not be written back', async (_n, save, target) => {
    const { fs } = fakeFiles({ '/notes/a.md': 'before' });
    const id = s().addTab('/notes/a.md', 'before');
    s().commitDocEdit(id, 'before, edited');
    setPendingEditFlush(() => false);
    try {
      expect(await save(id)).toBe(target);
    } finally {
      setPendingEditFlush(null);
    }
    expect(fs.get(target)).toBe('before, edited');
    expect(s().tabs[0].docDirty).toBe(true);
  });

  it('a tab not shown is only asked, and stays unsaved while it holds typing that was refused', async () => {
    const { fs } = fakeFiles({ '/notes/a.md': 'before' });
    const id = s().addTab('/notes/a.md', 'before');
    s().commitDocEdit(id, 'before, edited');
    s().addTab('/notes/other.md', 'other');
    const asked: (boolean | undefined)[] = [];
    setPendingEditFlush((_tabId, commit) => {
      asked.push(commit);
      return false;
    });
    try {
      expect(await saveDocTab(id)).toBe('/notes/a.md');
    } finally {
      setPendingEditFlush(null);
    }
    expect(asked).toEqual([false]);
    expect(fs.get('/notes/a.md')).toBe('before, edited');
    expect(s().tabs.find((t) => t.id === id)?.docDirty).toBe(true);
  });

  it('saves a new tab into the notes folder under its derived name and points the tab at it', async () => {
    const { fs } = fakeFiles({ '/notes/Plan Q3 Q4.md': 'someone else' });
    s().setZephFolder('/notes');
    const id = s().addTab('', '# Plan: Q3 / Q4?');
    const path = await saveDocTab(id);
    expect(path).toMatch(/^\/notes\/Plan Q3 Q4-\d{8}-\d{6}\.md$/);
    expect(fs.get('/notes/Plan Q3 Q4.md')).toBe('someone else');
    expect(fs.get(path!)).toBe('# Plan: Q3 / Q4?');
    expect([s().tabs[0].path, s().tabs[0].docDirty, s().recentFiles]).toEqual([path, false, [path]]);
  });

  it('saves a tab with a bare name, such as the welcome document, into the notes folder', async () => {
    const { fs } = fakeFiles({});
    s().setZephFolder('/notes');
    const id = s().addTab('welcome.md', '# Welcome to Kova MD', 'Welcome');
    expect(await saveDocTab(id)).toBe('/notes/Welcome.md');
    expect([...fs.keys()]).toEqual(['/notes/Welcome.md']);
  });

  it('puts a new tab into a relative folder under the notes folder', async () => {
    const { shell } = fakeFiles({});
    s().setZephFolder('/notes');
    const id = s().addTab('', '');
    const path = await saveDocTab(id, 'Journal/2025/');
    expect(path).toMatch(/^\/notes\/Journal\/2025\/Note \d{4}-\d\d-\d\d \d\d\.\d\d\.md$/);
    expect(shell.calls).toContainEqual({ cmd: 'create_dir', args: { path: '/notes/Journal/2025' } });
  });
});

describe('a file changed on disk while its tab has unsaved changes', () => {
  async function openAndEdit(files: Record<string, string>) {
    const disk = fakeFiles(files);
    await openFile('/d/a.md');
    const id = s().tabs.at(-1)!.id;
    s().commitDocEdit(id, '# A\n\nMine.\n');
    return { ...disk, id };
  }

  it.each([
    [{}, '/d/a (conflicted copy).md'],
    [{ '/d/a (conflicted copy).md': 'older copy' }, '/d/a (conflicted copy 2).md'],
  ])('a save with copies %o keeps the outside text as %s and says so', async (copies, copy) => {
    const { fs, id } = await openAndEdit({ '/d/a.md': '# A\n', ...copies });
    fs.set('/d/a.md', '# A\n\nTheirs.\n');
    expect(await saveDocTab(id)).toBe('/d/a.md');
    expect(fs.get('/d/a.md')).toBe('# A\n\nMine.\n');
    expect(fs.get(copy)).toBe('# A\n\nTheirs.\n');
    for (const [path, text] of Object.entries(copies)) expect(fs.get(path)).toBe(text);
    expect(s().tabs.find((t) => t.id === id)?.docDirty).toBe(false);
    expect(confirmModalController.get()?.options).toMatchObject({ title: 'Changed on disk', detail: copy });
    expect(confirmModalController.get()?.options.message).toContain('Both versions are kept');
  });

  it('a file that did not change is written without a copy, and so is the next save', async () => {
    const { fs, id } = await openAndEdit({ '/d/a.md': '# A\n' });
    await saveDocTab(id);
    s().commitDocEdit(id, '# A\n\nMine, again.\n');
    await saveDocTab(id);
    expect(fs.get('/d/a.md')).toBe('# A\n\nMine, again.\n');
    expect([...fs.keys()]).toEqual(['/d/a.md']);
    expect(confirmModalController.get()).toBeNull();
  });

  it('a file reloaded into its tab is the new base: a save after it keeps no copy', async () => {
    const { fs, id } = await openAndEdit({ '/d/a.md': '# A\n' });
    s().setDocDirty(id, false);
    fs.set('/d/a.md', '# A\n\nTheirs.\n');
    const { applyReloadedText } = await import('./documents');
    applyReloadedText(id, '# A\n\nTheirs.\n');
    s().commitDocEdit(id, '# A\n\nTheirs, and mine.\n');
    await saveDocTab(id);
    expect(fs.get('/d/a.md')).toBe('# A\n\nTheirs, and mine.\n');
    expect(fs.size).toBe(1);
  });

  it('the notice can go elsewhere: closing the window gathers them', async () => {
    const { fs, id } = await openAndEdit({ '/d/a.md': '# A\n' });
    fs.set('/d/a.md', 'Theirs.\n');
    const kept = vi.fn();
    await saveDocTab(id, undefined, kept);
    expect(kept).toHaveBeenCalledWith({ path: '/d/a.md', copy: '/d/a (conflicted copy).md', bySync: false });
    expect(confirmModalController.get()).toBeNull();
  });
});

describe('a file changed, moved or deleted on disk under its tab', () => {
  async function opened(files: Record<string, string>, editMode = true) {
    const disk = fakeFiles(files);
    await openFile('/d/a.md');
    const id = s().tabs.at(-1)!.id;
    if (editMode) s().setDocEditMode(id, true);
    return { ...disk, id };
  }
  const tab = (id: string) => s().tabs.find((t) => t.id === id)!;

  it.each([
    ['reading', false],
    ['editing', true],
  ])('a tab without unsaved changes takes the new text while %s', async (_mode, editing) => {
    const { fs, id } = await opened({ '/d/a.md': '# A\n' }, editing);
    fs.set('/d/a.md', '# A\n\nPulled.\n');
    expect(await followFileOnDisk(id)).toBe('followed');
    expect(tab(id)).toMatchObject({ rawMarkdown: '# A\n\nPulled.\n', docDirty: false, editMode: editing });
    // and a save after it finds the file as the tab knows it: no copy
    s().commitDocEdit(id, '# A\n\nPulled, and mine.\n');
    await saveDocTab(id);
    expect([...fs.keys()]).toEqual(['/d/a.md']);
    expect(confirmModalController.get()).toBeNull();
  });

  it.each([
    ['unsaved changes', (id: string) => s().commitDocEdit(id, '# A\n\nMine.\n'), null],
    ['typing not yet written back', () => {}, '# A\n\nTyping.\n'],
  ])('a tab with %s keeps its own text', async (_what, change, typing) => {
    setUncommittedTypingReader(() => typing);
    try {
      const { fs, id } = await opened({ '/d/a.md': '# A\n' });
      change(id);
      fs.set('/d/a.md', 'Theirs.\n');
      expect(await followFileOnDisk(id)).toBe('kept');
      expect(tab(id).rawMarkdown).not.toBe('Theirs.\n');
    } finally {
      setUncommittedTypingReader(null);
    }
  });

  it('a canvas document shown in the canvas editor keeps its text: the editor holds its own model', async () => {
    const canvas = '---\nlayout: canvas\n---\n\n```canvas\nnode a "A"\n```\n';
    const disk = fakeFiles({ '/d/c.md': canvas });
    await openFile('/d/c.md');
    const id = s().tabs.at(-1)!.id;
    s().setDocEditMode(id, true);
    disk.fs.set('/d/c.md', canvas.replace('"A"', '"Outside"'));
    expect(await followFileOnDisk(id)).toBe('kept');
    expect(s().tabs.find((t) => t.id === id)?.rawMarkdown).toBe(canvas);
  });

  it('a save of a tab with nothing unsaved takes a changed file in and writes nothing', async () => {
    const { fs, shell, id } = await opened({ '/d/a.md': '# A\n' });
    fs.set('/d/a.md', 'Pulled.\n');
    expect(await saveDocTab(id)).toBe('/d/a.md');
    expect(tab(id).rawMarkdown).toBe('Pulled.\n');
    expect(fs.get('/d/a.md')).toBe('Pulled.\n');
    expect(shell.calls.map((c) => c.cmd)).not.toContain('write_file_unless_changed');
    expect(confirmModalController.get()).toBeNull();
  });

  it('a file that went is said on the tab, and a save asks before it writes it there again', async () => {
    const { fs, id } = await opened({ '/d/a.md': '# A\n' });
    fs.delete('/d/a.md');
    expect(await followFileOnDisk(id)).toBe('missing');
    expect(isFileMissing(id, '/d/a.md')).toBe(true);
    s().commitDocEdit(id, '# A\n\nMine.\n');
    for (const [answer, written] of [
      [false, undefined],
      [true, '# A\n\nMine.\n'],
    ] as const) {
      const saving = saveDocTab(id);
      await vi.waitFor(() => expect(confirmModalController.get()?.options.title).toBe('File not found'));
      expect(confirmModalController.get()?.options.message).toContain('It may have been moved, renamed, or deleted.');
      confirmModalController.resolve(answer);
      expect(await saving).toBe(answer ? '/d/a.md' : null);
      expect(fs.get('/d/a.md')).toBe(written);
      expect(tab(id).docDirty).toBe(!answer);
    }
    expect(isFileMissing(id, '/d/a.md')).toBe(false);
  });

  it('an outside text equal to the tab’s, or one a copy already holds, is not kept again', async () => {
    const { fs, id } = await opened({ '/d/a.md': '# A\n', '/d/a (conflicted copy).md': 'Theirs.\n' });
    s().commitDocEdit(id, 'Mine.\n');
    fs.set('/d/a.md', 'Mine.\n');
    await saveDocTab(id);
    expect(fs.size).toBe(2);
    expect(confirmModalController.get()).toBeNull();
    s().commitDocEdit(id, 'Mine, more.\n');
    fs.set('/d/a.md', 'Theirs.\n');
    await saveDocTab(id);
    expect(fs.get('/d/a.md')).toBe('Mine, more.\n');
    expect([...fs.keys()].sort()).toEqual(['/d/a (conflicted copy).md', '/d/a.md']);
    expect(confirmModalController.get()?.options.detail).toBe('/d/a (conflicted copy).md');
  });

  it('a conflicted copy open in a tab keeps another version as the next copy of the original', async () => {
    const path = '/d/a (conflicted copy).md';
    const disk = fakeFiles({ [path]: 'one\n', '/d/a.md': 'orig\n' });
    await openFile(path);
    const id = s().tabs.at(-1)!.id;
    s().commitDocEdit(id, 'mine\n');
    disk.fs.set(path, 'theirs\n');
    await saveDocTab(id);
    expect(disk.fs.get('/d/a (conflicted copy 2).md')).toBe('theirs\n');
    expect([...disk.fs.keys()].some((p) => p.includes('copy) (conflicted'))).toBe(false);
  });

  it('the notice says when the other version came from the cloud sync', async () => {
    const { fs, id } = await opened({ '/d/a.md': '# A\n' });
    s().commitDocEdit(id, 'Mine.\n');
    noteSyncedWrite('/d/a.md', 'From another device.\n');
    fs.set('/d/a.md', 'From another device.\n');
    await saveDocTab(id);
    const message = confirmModalController.get()?.options.message ?? '';
    expect(message).toContain('the cloud sync brought in a version of it changed on another device');
    expect(message).not.toContain('another program');
  });
});

describe('saving and opening failures', () => {
  it('a failed write keeps the tab dirty, shows "Save failed" and rejects', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeFiles({ '/d/a.md': 'x' }, true);
    const id = s().addTab('/d/a.md', 'x');
    s().setDocDirty(id, true);
    await expect(saveDocTab(id)).rejects.toThrow('Permission denied');
    expect(s().tabs[0].docDirty).toBe(true);
    expect(confirmModalController.get()?.options).toMatchObject({
      title: 'Save failed',
      detail: 'Permission denied (os error 13)',
    });
  });

  it('cloud documents are not saved', async () => {
    fakeFiles({});
    const id = s().addCloudDocTab('slug', 'Title', 'text');
    expect(await saveDocTab(id)).toBeNull();
  });

  it('opening a missing recent file removes it from the list and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeFiles({});
    s().addRecentFile('/gone.md');
    const opening = openFile('/gone.md');
    await vi.waitFor(() => expect(confirmModalController.get()).not.toBeNull());
    expect(confirmModalController.get()?.options).toMatchObject({
      title: 'Kova MD',
      message:
        'This file no longer exists, so it was removed from Recent. It may have been moved, renamed, or deleted.',
      detail: '/gone.md',
    });
    confirmModalController.resolve(true);
    await opening;
    expect(s().recentFiles).toEqual([]);
  });

  it('reads and shows the file while the old watcher goes, and watches the new one only after that', async () => {
    let unwatched: (() => void) | null = null;
    const shell = installFakeShell((call) => {
      if (call.cmd === 'unwatch_file') return new Promise<null>((done) => (unwatched = () => done(null)));
      if (call.cmd === 'read_file') return '# Text';
      if (call.cmd === 'canonicalize_path') return call.args.path;
      return null;
    });
    const opening = openFile('/d/a.md');
    await vi.waitFor(() => expect(s().tabs.at(-1)?.path).toBe('/d/a.md'));
    expect(shell.calls.map((c) => c.cmd)).not.toContain('watch_file');
    unwatched!();
    await opening;
    expect(shell.calls.map((c) => c.cmd)).toEqual(['canonicalize_path', 'unwatch_file', 'read_file', 'watch_file']);
    expect(s().tabs.at(-1)?.rawMarkdown).toBe('# Text');
  });

  it('opens the launch document read ahead under its canonical path, leaving only the watcher to ask for', async () => {
    const shell = installFakeShell((call) => {
      if (call.cmd === 'get_initial_file') return 'notes/../Launch.md';
      if (call.cmd === 'read_file') return '# Launch';
      if (call.cmd === 'canonicalize_path') return '/home/u/Launch.md';
      return null;
    });
    vi.resetModules();
    const { readLaunchDocument } = await import('./launchDocument');
    const launch = (await readLaunchDocument())!;
    expect(shell.calls.map((c) => [c.cmd, c.args.path])).toEqual([
      ['get_initial_file', undefined],
      ['read_file', 'notes/../Launch.md'],
      ['canonicalize_path', 'notes/../Launch.md'],
    ]);
    shell.calls.length = 0;
    await openFile(launch.path, launch.text);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['unwatch_file', 'watch_file']);
    expect(s().tabs.at(-1)).toMatchObject({ path: '/home/u/Launch.md', rawMarkdown: '# Launch' });
  });

  it('reports a launch document that cannot be read when it opens', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell((call) => {
      if (call.cmd === 'get_initial_file') return '/gone/Launch.md';
      if (call.cmd === 'read_file') throw new Error('No such file or directory (os error 2)');
      if (call.cmd === 'canonicalize_path') throw new Error('No such file or directory (os error 2)');
      return null;
    });
    vi.resetModules();
    const { readLaunchDocument } = await import('./launchDocument');
    const launch = (await readLaunchDocument())!;
    expect(launch.path).toBe('/gone/Launch.md');
    const opening = openFile(launch.path, launch.text);
    await vi.waitFor(() => expect(confirmModalController.get()?.options.detail).toBe('/gone/Launch.md'));
    confirmModalController.resolve(true);
    await opening;
    expect(s().tabs.some((t) => t.path === '/gone/Launch.md')).toBe(false);
  });

  it('opening a file that is already open only activates its tab', async () => {
    const { shell } = fakeFiles({ '/d/a.md': 'a', '/d/b.md': 'b' });
    await openFile('/d/a.md');
    await openFile('/d/b.md');
    await openFile('/d/a.md');
    expect(s().tabs).toHaveLength(2);
    expect(s().currentFile).toBe('/d/a.md');
    expect(shell.calls.filter((c) => c.cmd === 'read_file')).toHaveLength(2);
  });
});
