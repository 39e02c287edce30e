import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { confirmModalController } from '../host/confirm';
import { openFile } from '../documents/documents';
import { useAppStore } from '../store/appStore';
import { prepareToClose } from './shellEvents';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();

beforeEach(() => useAppStore.setState(initial, true));
afterEach(() => {
  vi.unstubAllGlobals();
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

/** Files of path → text behind the command channel, compared by hash as the back end does. */
function disk(files: Record<string, string>) {
  const fs = new Map(Object.entries(files));
  const shell = installFakeShell(({ cmd, args }) => {
    const path = args.path as string;
    if (cmd === 'read_file') return fs.get(path);
    if (cmd === 'canonicalize_path') return path;
    if (cmd === 'path_exists') return fs.has(path);
    if (cmd === 'ensure_file') {
      if (fs.has(path)) return false;
      fs.set(path, args.content as string);
      return true;
    }
    if (cmd === 'write_file_unless_changed') {
      const now = fs.get(path);
      if (now !== undefined && createHash('sha256').update(now).digest('hex') !== args.expectedSha256) return false;
      fs.set(path, args.content as string);
      return true;
    }
    return null;
  });
  return { fs, shell };
}

describe('closing the window', () => {
  it('writes no empty new document and closes without a question', async () => {
    const { shell } = disk({});
    for (const text of ['', '\u00a0\n']) {
      const id = s().addTab('', '');
      s().commitDocEdit(id, text);
    }
    expect(await prepareToClose()).toBe(true);
    expect(shell.calls.map((c) => c.cmd)).not.toContain('ensure_file');
    expect(confirmModalController.get()).toBeNull();
  });

  it('keeps another program’s change beside the document and closes only once the notice is read', async () => {
    const { fs } = disk({ '/d/a.md': '# A\n' });
    await openFile('/d/a.md');
    s().commitDocEdit(s().tabs[0].id, '# A\n\nMine.\n');
    fs.set('/d/a.md', '# A\n\nTheirs.\n');
    let closed: boolean | null = null;
    const closing = prepareToClose().then((answer) => (closed = answer));
    await vi.waitFor(() => expect(confirmModalController.get()?.options.title).toBe('Changed on disk'));
    expect(confirmModalController.get()?.options.detail).toBe('/d/a (conflicted copy).md');
    expect(fs.get('/d/a.md')).toBe('# A\n\nMine.\n');
    expect(fs.get('/d/a (conflicted copy).md')).toBe('# A\n\nTheirs.\n');
    expect(closed).toBeNull();
    confirmModalController.resolve(true);
    await closing;
    expect(closed).toBe(true);
  });
});
