import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { provideHostServices } from '../../core/host/hostServices';
import { protectPasswordFor } from '../../core/host/protectionPasswords';
import { detectProtection } from '../../core/seams';
import { buildReadProtectedText } from './protectedText';
import { protectDocument, unlockDocument, unprotectDocument } from './protectionCommands';

const saveDocTab = vi.fn(async () => null);
provideHostServices({
  openFile: async () => {},
  saveDocTab,
  saveActiveDoc: async () => null,
  saveTabAs: async () => null,
  print() {},
});

const s = () => useAppStore.getState();
const tabOf = (id: string) => s().tabs.find((t) => t.id === id)!;

function openTab(path: string, text: string): string {
  const id = s().addTab(path, text, 'doc');
  s().setActiveTab(id);
  return id;
}

beforeEach(() => {
  saveDocTab.mockClear();
  useAppStore.setState({ tabs: [], activeTabId: null, passwordPrompt: null });
});

describe('protect', () => {
  test('an untitled document for reading is marked dirty and written at its first save only', async () => {
    const id = openTab('', '# draft\n');
    expect(await protectDocument({ mode: 'read', password: 'pw' })).toEqual({ protected: 'read', saved: false });
    expect(tabOf(id)).toMatchObject({
      protectMode: 'read',
      protectUnlocked: true,
      docDirty: true,
      rawMarkdown: '# draft\n',
    });
    expect(saveDocTab).not.toHaveBeenCalled();
    expect(protectPasswordFor(id)).toBe('pw');
    expect(JSON.stringify(s())).not.toContain('"pw"');
  });

  test('without a password opens the prompt', async () => {
    const id = openTab('/n/a.md', 'x');
    expect(await protectDocument({ mode: 'write' })).toEqual({ prompted: true });
    expect(s().passwordPrompt).toEqual({ kind: 'protect-write', tabId: id });
  });

  test('for editing writes the lock lines and saves a document with a path', async () => {
    const id = openTab('/n/a.md', '# a\n');
    expect(await protectDocument({ mode: 'write', password: 'pw' })).toEqual({ protected: 'write', saved: true });
    expect(saveDocTab).toHaveBeenCalledWith(id);
    expect(detectProtection(tabOf(id).rawMarkdown)).toEqual({ mode: 'write', hash: tabOf(id).protectHash });
  });

  test.each([['kova-cloud://slug', 'cloud documents cannot be protected — use "Save to Zeph" for a local copy first']])(
    'refuses %s',
    async (path, message) => {
      openTab(path, 'x');
      await expect(protectDocument({ password: 'pw' })).rejects.toThrow(message);
    },
  );

  test('refuses a protected tab and a missing tab', async () => {
    await expect(protectDocument({ password: 'pw' })).rejects.toThrow('no active document tab');
    openTab('/n/a.md', 'x');
    await protectDocument({ password: 'pw' });
    await expect(protectDocument({ password: 'pw' })).rejects.toThrow(
      'document is already protected — unprotect first',
    );
  });
});

describe('unlock and unprotect', () => {
  test('a read-locked tab unlocks with its password and keeps the file id', async () => {
    const plain = '# secret\n';
    const file = await buildReadProtectedText('---\nkova_id: 01HZXK8V2M3N4P5Q6R7S8T9V0W\n---\n' + plain, 'pw');
    const id = openTab('/n/s.md', file);
    const found = detectProtection(file) as { payload: string };
    s().setDocProtection(id, { protectMode: 'read', protectPayload: found.payload, protectUnlocked: false });
    await expect(unlockDocument({})).rejects.toThrow('password required');
    await expect(unlockDocument({ password: 'nope' })).rejects.toThrow('wrong password');
    expect(tabOf(id).protectUnlocked).toBe(false);
    expect(await unlockDocument({ password: 'pw' })).toEqual({ unlocked: true });
    expect(tabOf(id).rawMarkdown).toContain('# secret');
    expect(tabOf(id).rawMarkdown).toContain('kova_id: 01HZXK8V2M3N4P5Q6R7S8T9V0W');
    expect(tabOf(id).docDirty).toBeFalsy();
    await expect(unprotectDocument({ password: 'nope' })).rejects.toThrow('wrong password');
    expect(await unprotectDocument({ password: 'pw' })).toEqual({ unprotected: true, saved: true });
    expect(tabOf(id).protectMode).toBeNull();
    expect(protectPasswordFor(id)).toBeNull();
  });

  test('a locked read tab cannot be unprotected', async () => {
    const id = openTab('/n/s.md', 'x');
    s().setDocProtection(id, { protectMode: 'read', protectPayload: 'v1.a.b.c' });
    await expect(unprotectDocument({ password: 'pw' })).rejects.toThrow('unlock the document first');
  });

  test('unlocking a write lock enters edit mode; removing it drops the lines', async () => {
    const id = openTab('/n/w.md', '# w\n');
    await protectDocument({ mode: 'write', password: 'pw' });
    s().setDocProtection(id, { protectUnlocked: false });
    await expect(unlockDocument({ password: 'bad' })).rejects.toThrow('wrong password');
    await unlockDocument({ password: 'pw' });
    expect(tabOf(id)).toMatchObject({ protectUnlocked: true, editMode: true });
    await unprotectDocument({ password: 'pw' });
    expect(tabOf(id).rawMarkdown).toBe('# w\n');
  });

  test.each([
    [unlockDocument, 'active document is not protected'],
    [unprotectDocument, 'document is not protected'],
  ])('an unprotected tab is refused', async (command, message) => {
    openTab('/n/a.md', 'x');
    await expect(command({ password: 'pw' })).rejects.toThrow(message);
  });
});
