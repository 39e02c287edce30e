import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { UnsavedText } from '../../core/channel/commandTypes';
import { diskHashOf, noteDiskHash } from '../../core/documents/diskBase';
import { useAppStore } from '../../core/store/appStore';
import { restoreUnsavedTabs, startUnsavedTextKeeper, type UnsavedTextKeeper } from './unsavedTexts';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();

/** The back end's recovery folder, in memory, with the calls in the order they arrived. */
function fakeBackend(start: UnsavedText[] = []) {
  const files = new Map(start.map((e) => [e.tabId, e]));
  const calls: string[] = [];
  return {
    files,
    calls,
    keepUnsavedText: vi.fn(async (entry: UnsavedText) => {
      calls.push(`keep ${entry.tabId}`);
      files.set(entry.tabId, { ...entry });
      return null;
    }),
    dropUnsavedText: vi.fn(async (tabId: string) => {
      calls.push(`drop ${tabId}`);
      files.delete(tabId);
      return null;
    }),
    listUnsavedTexts: vi.fn(async () => [...files.values()].sort((a, b) => a.position - b.position)),
  };
}

let keeper: UnsavedTextKeeper | null = null;
beforeEach(() => {
  useAppStore.setState(initial, true);
  vi.useFakeTimers();
});
afterEach(() => {
  keeper?.stop();
  keeper = null;
  vi.useRealTimers();
});

describe('keeping unsaved text', () => {
  it('hands over the text once typing pauses, and drops it when the tab is saved or closed', async () => {
    const backend = fakeBackend();
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    const a = s().addTab('/n/a.md', 'one');
    const b = s().addTab('', '');
    s().setDocRawLive(a, 'one t');
    vi.advanceTimersByTime(200);
    s().setDocRawLive(a, 'one two');
    s().setDocRawLive(b, 'draft');
    expect(backend.keepUnsavedText).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(400);
    expect(backend.files.get(a)).toEqual({ tabId: a, position: 0, path: '/n/a.md', name: 'a.md', text: 'one two' });
    expect(backend.files.get(b)?.text).toBe('draft');
    expect(backend.keepUnsavedText).toHaveBeenCalledTimes(2);

    s().setDocDirty(a, false); // saved
    s().closeTab(b);
    await vi.runAllTimersAsync();
    expect([...backend.files.keys()]).toEqual([]);
  });

  it('never keeps clean tabs or cloud documents, and a tab made clean before the pause sends nothing', async () => {
    const backend = fakeBackend();
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    s().addTab('/n/clean.md', 'clean');
    const cloud = s().addCloudDocTab('slug', 'Cloud', 'text');
    s().setDocRawLive(cloud, 'edited');
    const quick = s().addTab('/n/q.md', 'q');
    s().setDocRawLive(quick, 'q!');
    s().setDocDirty(quick, false);
    // A new document with only the empty paragraph edit mode gives it.
    const empty = s().addTab('', '');
    s().commitDocEdit(empty, '\u00a0\n');
    await vi.runAllTimersAsync();
    expect(backend.calls).toEqual([]);
  });

  it("what the tab's file held goes with the text, and comes back with the tab", async () => {
    const backend = fakeBackend();
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    const a = s().addTab('/n/a.md', 'one');
    noteDiskHash(a, 'c0ffee');
    s().setDocRawLive(a, 'one two');
    await vi.runAllTimersAsync();
    expect(backend.files.get(a)?.diskSha256).toBe('c0ffee');

    keeper.stop();
    useAppStore.setState(initial, true);
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    await restoreUnsavedTabs(keeper, useAppStore, backend);
    const restored = s().tabs.find((t) => t.path === '/n/a.md')!;
    expect(await diskHashOf(restored.id)).toBe('c0ffee');
  });

  it('typing that never pauses is still handed over, within the longest wait', async () => {
    const backend = fakeBackend();
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400, () => null, 1500);
    const a = s().addTab('/n/a.md', '');
    let text = '';
    for (let key = 0; key < 30; key++) {
      text += 'x';
      s().setDocRawLive(a, text);
      await vi.advanceTimersByTimeAsync(100);
      if (key === 9) expect(backend.keepUnsavedText).not.toHaveBeenCalled();
    }
    expect(backend.keepUnsavedText.mock.calls.length).toBeGreaterThanOrEqual(2);
    expect(backend.keepUnsavedText.mock.calls[0][0].text.length).toBeLessThanOrEqual(15);
  });

  it('typing in a block not yet written back is kept, read once the keys pause', async () => {
    const page = new EventTarget();
    vi.stubGlobal('window', page);
    try {
      const backend = fakeBackend();
      const a = s().addTab('/n/a.md', 'one');
      let typing: string | null = null;
      const reader = vi.fn((tabId: string) => (tabId === a ? typing : null));
      keeper = startUnsavedTextKeeper(useAppStore, backend, 400, reader, 1500);
      reader.mockClear();
      for (const next of ['one t', 'one tw', 'one two']) {
        typing = next;
        page.dispatchEvent(new Event('input'));
        await vi.advanceTimersByTimeAsync(100);
      }
      expect(reader).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(400);
      expect(backend.files.get(a)?.text).toBe('one two');
      expect(s().tabs[0].docDirty).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a drop waits for the keep before it', async () => {
    const backend = fakeBackend();
    let release = () => {};
    backend.keepUnsavedText.mockImplementationOnce(async (entry: UnsavedText) => {
      await new Promise<void>((resolve) => (release = resolve));
      backend.calls.push(`keep ${entry.tabId}`);
      backend.files.set(entry.tabId, entry);
      return null;
    });
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    const a = s().addTab('/n/a.md', 'one');
    s().setDocRawLive(a, 'two');
    await vi.advanceTimersByTimeAsync(400);
    s().closeTab(a);
    release();
    await vi.runAllTimersAsync();
    expect(backend.calls).toEqual([`keep ${a}`, `drop ${a}`]);
    expect(backend.files.size).toBe(0);
  });
});

describe('bringing tabs back', () => {
  it('reopens each kept document dirty with its text, keeps it under the new tab, then drops the old records', async () => {
    const backend = fakeBackend([
      { tabId: 'tab-7', position: 1, path: '', name: 'untitled', text: 'new draft' },
      { tabId: 'tab-3', position: 0, path: '/n/a.md', name: 'a.md', text: 'unsaved a' },
    ]);
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    expect(await restoreUnsavedTabs(keeper, useAppStore, backend)).toBe(2);
    expect(s().tabs.map((t) => [t.path, t.name, t.rawMarkdown, t.docDirty])).toEqual([
      ['/n/a.md', 'a.md', 'unsaved a', true],
      ['', 'untitled', 'new draft', true],
    ]);
    const ids = s().tabs.map((t) => t.id);
    expect([...backend.files.keys()].sort()).toEqual([...ids].sort());
    // The new records are written before any old one goes.
    const firstDrop = backend.calls.findIndex((c) => c.startsWith('drop'));
    expect(
      backend.calls.slice(0, firstDrop === -1 ? undefined : firstDrop).filter((c) => c.startsWith('keep')),
    ).toHaveLength(2);
  });

  it('the unsaved text wins over an already open tab of the same file', async () => {
    const backend = fakeBackend([{ tabId: 'tab-1', position: 0, path: '/n/a.md', name: 'a.md', text: 'unsaved' }]);
    const open = s().addTab('/n/a.md', 'on disk');
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    await restoreUnsavedTabs(keeper, useAppStore, backend);
    expect(s().tabs).toHaveLength(1);
    expect(s().tabs[0]).toMatchObject({ id: open, rawMarkdown: 'unsaved', docDirty: true });
    expect(backend.files.get(open)?.text).toBe('unsaved');
  });

  it('nothing kept opens nothing', async () => {
    const backend = fakeBackend();
    keeper = startUnsavedTextKeeper(useAppStore, backend, 400);
    expect(await restoreUnsavedTabs(keeper, useAppStore, backend)).toBe(0);
    expect(s().tabs).toEqual([]);
  });
});
