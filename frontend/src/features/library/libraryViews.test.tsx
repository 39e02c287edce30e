import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commandRegistry } from '../../core/registries/registries';
import { FakeZephBackend } from '../../test/fakeZephBackend';
import { mountLibraryTree } from './libraryTree';
import { resetLibrarySearchForTests, searchHistory } from './librarySearch';
import { mountLibrarySearch } from './librarySearchPanel';
import { resetLibraryStatusForTests } from './libraryStatus';
import { testContext, testHost } from './testContext';
import { DOC_DRAG_TYPE } from './treeRows';
import { createZephIndex, zephStore, type ZephIndex } from './zephIndex';
import { createZephPersist, type ZephPersist } from './zephPersist';

let fake: FakeZephBackend;
let index: ZephIndex;
let persist: ZephPersist;
let container: HTMLElement;
let unmounts: (() => void)[] = [];

beforeEach(() => {
  fake = new FakeZephBackend();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  container = document.createElement('div');
  document.body.append(container);
  resetLibrarySearchForTests();
});

afterEach(() => {
  for (const unmount of unmounts) unmount();
  unmounts = [];
  container.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
  zephStore.clear();
});

async function libraryOf(files: Record<string, string>, roots: string[], target: ZephIndex = createZephIndex()) {
  fake.write(files);
  fake.roots = roots;
  fake.charted = new Set(Object.keys(files).filter((p) => p.endsWith('.md')));
  index = target;
  resetLibraryStatusForTests(index);
  persist = createZephPersist({ index, invalidateBooks: () => {} });
  await persist.hydrate();
}

const labels = () =>
  [...container.querySelectorAll<HTMLElement>('[data-zeph-territory]')].map(
    (row) => `${row.dataset.zephDoc ? '·' : '▸'} ${row.textContent}`,
  );

function mountTree(ctx = testContext()) {
  const unmount = mountLibraryTree(container, ctx.context, testHost, { index, persist, mobile: false });
  unmounts.push(unmount);
  return { ctx, unmount };
}

describe('the library tree', () => {
  it('shows only the card for an empty library', async () => {
    await libraryOf({}, []);
    mountTree();
    expect(container.textContent).toContain('Your document lens');
    expect(container.querySelectorAll('[data-zeph-territory]')).toHaveLength(0);
  });

  it('opens only the first root at first, hangs a nested root below its parent and saves toggles', async () => {
    await libraryOf({ '/lib/a.md': '# A', '/lib/in/b.md': '# B', '/other/c.md': '# C' }, ['/lib', '/lib/in', '/other']);
    const { ctx } = mountTree();
    await vi.waitFor(() => expect(labels()).toEqual(['▸ lib2', '▸ in1', '· a.md', '▸ other1']));
    expect(container.textContent).toContain('3 stars · 3 constellations');
    const other = container.querySelector<HTMLElement>('[data-zeph-folder="/other"]')!;
    other.click();
    expect(labels()).toEqual(['▸ lib2', '▸ in1', '· a.md', '▸ other1', '· c.md']);
    await vi.waitFor(() => expect(ctx.settings.get('expandedFolders')).toEqual(['/lib', '/other']));
  });

  it('collapses everything on request and saves an empty list', async () => {
    await libraryOf({ '/lib/a.md': '# A' }, ['/lib']);
    const { ctx } = mountTree();
    await vi.waitFor(() => expect(labels()).toHaveLength(2));
    index.collapseAllFolders();
    expect(labels()).toEqual(['▸ lib1']);
    expect(ctx.settings.get('expandedFolders')).toEqual([]);
  });

  it('highlights the active document and opens a clicked one', async () => {
    await libraryOf({ '/lib/a.md': '# A', '/lib/b.md': '# B' }, ['/lib']);
    const { ctx } = mountTree(testContext({ active: '/lib/b.md' }));
    await vi.waitFor(() => {
      const row = container.querySelector<HTMLElement>('[data-zeph-doc="/lib/b.md"] span:nth-child(2)');
      expect(row?.style.fontWeight).toBe('600');
    });
    container.querySelector<HTMLElement>('[data-zeph-doc="/lib/a.md"]')!.click();
    expect(ctx.workspace.openFile).toHaveBeenCalledWith('/lib/a.md');
  });

  it('moves a document dropped on a row of another folder, and nothing dropped in its own folder', async () => {
    await libraryOf({ '/lib/a.md': '# A', '/lib/sub/b.md': '# B' }, ['/lib']);
    const ctx = testContext();
    ctx.settings.set('expandedFolders', ['/lib', '/lib/sub']);
    mountTree(ctx);
    await vi.waitFor(() => expect(container.querySelector('[data-zeph-doc="/lib/sub/b.md"]')).not.toBeNull());
    const execute = vi.spyOn(commandRegistry, 'execute').mockResolvedValue(undefined);
    const data = new Map<string, string>([[DOC_DRAG_TYPE, '/lib/a.md']]);
    const transfer = {
      types: [DOC_DRAG_TYPE],
      getData: (type: string) => data.get(type) ?? '',
      setData: (type: string, value: string) => data.set(type, value),
      setDragImage: () => {},
      effectAllowed: '',
      dropEffect: '',
    };
    const fire = (target: Element, type: string) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: transfer });
      target.dispatchEvent(event);
    };
    const source = container.querySelector('[data-zeph-doc="/lib/a.md"]')!;
    fire(source, 'dragstart');
    const subRow = container.querySelector<HTMLElement>('[data-zeph-folder="/lib/sub"]')!;
    fire(container.querySelector('[data-zeph-doc="/lib/sub/b.md"]')!, 'dragenter');
    expect(subRow.style.boxShadow).toContain('inset 0 0 0 1px');
    fire(container.querySelector('[data-zeph-doc="/lib/sub/b.md"]')!, 'drop');
    expect(subRow.style.boxShadow).toBe('');
    fire(container.querySelector('[data-zeph-folder="/lib"]')!, 'drop');
    expect(execute.mock.calls).toEqual([['kova.zeph.move', { doc: '/lib/a.md', dest: '/lib/sub' }]]);
  });

  it('paints more than 400 rows as a window and 400 in chunks, the first 300 at once', async () => {
    const files = (n: number) =>
      Object.fromEntries(Array.from({ length: n }, (_, i) => [`/lib/d${String(i).padStart(4, '0')}.md`, 'x']));
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ height: 20, top: 0 } as DOMRect);
    // 400 rows: the root and 399 documents.
    await libraryOf(files(399), ['/lib']);
    mountTree();
    expect(labels()).toHaveLength(300);
    expect(container.querySelector('[data-zeph-tree] > div:last-child')!.children).toHaveLength(300);
    unmounts.pop()!();
    await libraryOf(files(400), ['/lib']);
    mountTree();
    // Without a scroll container the window covers 800px: 40 rows and 24 beyond, between two spacers.
    expect(labels()).toHaveLength(64);
    const list = container.querySelector('[data-zeph-tree] > div:last-child')!;
    expect(list.children).toHaveLength(66);
    expect((list.lastElementChild as HTMLElement).style.height).toBe(`${(401 - 64) * 20}px`);
  });
});

describe('the search panel', () => {
  const type = (input: HTMLInputElement, text: string) => {
    input.value = text;
    input.dispatchEvent(new Event('input'));
  };

  it('runs one search 180 ms after the last key, literally, and shows at most 5 lines per file', async () => {
    await libraryOf({ '/lib/notes.md': '# Notes' }, ['/lib'], zephStore);
    const lines = Array.from({ length: 7 }, (_, i) => ({ path: '/lib/notes.md', line: i + 1, text: `a.b ${i}` }));
    fake.on('zeph_grep_content', () => lines);
    vi.useFakeTimers();
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    type(input, 'a');
    vi.advanceTimersByTime(100);
    type(input, 'a.');
    vi.advanceTimersByTime(100);
    type(input, 'a.b');
    expect(fake.called('zeph_grep_content')).toEqual([]);
    vi.advanceTimersByTime(180);
    vi.useRealTimers();
    await vi.waitFor(() => expect(container.textContent).toContain('7 matches in 1 file'));
    expect(fake.called('zeph_grep_content').map((c) => c.args.query)).toEqual(['a\\.b']);
    expect(container.textContent).toContain('…and 2 more');
  });

  it('searches at once on Enter and keeps the query in the history', async () => {
    await libraryOf({ '/lib/one.md': '# One' }, ['/lib'], zephStore);
    fake.on('zeph_grep_content', () => [{ path: '/lib/one.md', line: 3, text: 'needle' }]);
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'needle';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await vi.waitFor(() => expect(container.textContent).toContain('1 match in 1 file'));
    expect(searchHistory()).toEqual(['needle']);
  });

  it('opens the document of a clicked title, file or line, highlight included', async () => {
    await libraryOf({ '/lib/one.md': '# One', '/lib/two.md': '# Two' }, ['/lib'], zephStore);
    fake.on('zeph_grep_content', () => [{ path: '/lib/two.md', line: 4, text: 'a needle here' }]);
    const ctx = testContext();
    mountLibrarySearch(container, ctx.context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'needle';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await vi.waitFor(() => expect(container.textContent).toContain('1 match in 1 file'));
    container.querySelector<HTMLElement>('[data-zeph-search] mark')!.click();
    expect(ctx.workspace.openFile).toHaveBeenLastCalledWith('/lib/two.md');
    const head = [...container.querySelectorAll<HTMLElement>('[title="/lib/two.md"]')];
    expect(head.map((h) => h.textContent)).toEqual(['two.md']);
    expect(container.querySelector('[title="a needle here"]')!.textContent).toBe('4: a needle here');
  });

  it('draws the first files at once and the rest after the first frame, in rank order', async () => {
    const files = Object.fromEntries(
      Array.from({ length: 150 }, (_, i) => [`/lib/f${String(i).padStart(3, '0')}.md`, '# F']),
    );
    await libraryOf(files, ['/lib'], zephStore);
    // More lines for earlier files: the rank order is the path order.
    const lines = Object.keys(files).flatMap((path, i) =>
      Array.from({ length: i < 75 ? 2 : 1 }, (_, k) => ({ path, line: k + 1, text: 'hit' })),
    );
    fake.on('zeph_grep_content', () => lines);
    // The first frame is held until the first files are counted, so a slow machine cannot
    // draw the rest before the check.
    const heldFrames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      heldFrames.push(callback);
      return heldFrames.length;
    });
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'hit';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    const heads = () =>
      [...container.querySelectorAll('.kova-zeph-results-file > :first-child')].map((h) => h.textContent);
    await vi.waitFor(() => expect(container.textContent).toContain('225 matches in 150 files'));
    expect(heads().length).toBeGreaterThan(0);
    expect(heads().length).toBeLessThan(150);
    frame.mockRestore();
    for (const callback of heldFrames.splice(0)) callback(performance.now());
    await vi.waitFor(() => expect(heads()).toHaveLength(150));
    expect(heads()).toEqual(Object.keys(files).map((p) => p.slice(5)));
  });

  it("a search that reaches the back end's cap says it stopped there instead of counting", async () => {
    await libraryOf({ '/lib/a.md': '# A', '/lib/b.md': '# B' }, ['/lib'], zephStore);
    const lines = Array.from({ length: 1000 }, (_, i) => ({
      path: i < 600 ? '/lib/a.md' : '/lib/b.md',
      line: i + 1,
      text: 'hit',
    }));
    fake.on('zeph_grep_content', () => lines);
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'hit';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await vi.waitFor(() =>
      expect(container.textContent).toContain('The first 1000 matches, in 2 files: the search stops there'),
    );
  });

  it('says so for an empty library without asking the back end', async () => {
    await libraryOf({}, [], zephStore);
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'x';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(container.textContent).toContain('No documents indexed yet — add a folder in the Zeph panel.');
    expect(fake.called('zeph_grep_content')).toEqual([]);
  });

  it('stays empty when cleared while a search still runs', async () => {
    await libraryOf({ '/lib/one.md': '# One' }, ['/lib'], zephStore);
    let reply: (value: unknown) => void = () => {};
    fake.on('zeph_grep_content', () => new Promise((resolve) => (reply = resolve)));
    mountLibrarySearch(container, testContext().context, testHost);
    const input = container.querySelector('input')!;
    input.value = 'one';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    await vi.waitFor(() => expect(fake.called('zeph_grep_content')).toHaveLength(1));
    container.querySelector<HTMLElement>('[aria-label="Clear search"]')!.click();
    reply([{ path: '/lib/one.md', line: 1, text: 'one' }]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(container.querySelector('[data-zeph-search] > div:last-child')!.textContent).toBe('');
  });
});

describe('the settings page', () => {
  it('shows the saved switches, flips and saves one, and runs the reset command', async () => {
    const { mountZephSettings } = await import('./zephSettings');
    const ctx = testContext();
    ctx.settings.set('galaxyAmbientEdges', true);
    const execute = vi.spyOn(ctx.context.commands, 'execute').mockResolvedValue(undefined);
    mountZephSettings(container, ctx.context, testHost);
    await vi.waitFor(() => expect(container.querySelectorAll('[role="switch"]')).toHaveLength(7));
    const states = Object.fromEntries(
      [...container.querySelectorAll('[role="switch"]')].map((s) => [
        s.getAttribute('aria-label'),
        s.getAttribute('aria-checked'),
      ]),
    );
    expect(states).toEqual({
      'Deep space in My Galaxy': 'true',
      'Wikilink references': 'true',
      'Folder membership': 'false',
      'Folder tree': 'false',
      Tags: 'false',
      Categories: 'false',
      Tensions: 'true',
    });
    container.querySelector<HTMLElement>('[aria-label="Tags"]')!.click();
    expect(container.querySelector('[aria-label="Tags"]')!.getAttribute('aria-checked')).toBe('true');
    await vi.waitFor(() => expect(ctx.settings.get('galaxy.edge.tagged')).toBe(true));
    container.querySelector<HTMLElement>('[aria-label="Reset library…"]')!.click();
    expect(execute).toHaveBeenCalledWith('kova.zeph.resetLibrary');
  });
});

describe('the right side-bar sections', () => {
  it('shows tags, category and confidence of a charted document, and writes a removed tag', async () => {
    const { mountPropertiesView } = await import('./propertiesView');
    await libraryOf({ '/lib/a.md': '---\ntags: [alpha, beta]\ntheme: dark\n---\n# A\n' }, ['/lib'], zephStore);
    fake.on('zeph_persist_meta', () => JSON.stringify({ doc: { ...fake.entry('/lib/a.md'), tags: ['beta'] } }));
    const ctx = testContext({ active: '/lib/a.md' });
    unmounts.push(mountPropertiesView(container, ctx.context, testHost));
    await vi.waitFor(() => expect(container.textContent).toContain('frontmatter'));
    expect(container.textContent).not.toContain('theme');
    expect([...container.querySelectorAll('span[title^="Remove tag"]')].map((x) => x.getAttribute('title'))).toEqual([
      'Remove tag "alpha"',
      'Remove tag "beta"',
    ]);
    [...container.querySelectorAll<HTMLElement>('span[title^="Remove tag"]')]
      .find((x) => x.title.includes('alpha'))!
      .click();
    await vi.waitFor(() => expect(fake.called('zeph_persist_meta')[0]?.args).toMatchObject({ removeTags: ['alpha'] }));
    await vi.waitFor(() => expect(container.querySelectorAll('span[title^="Remove tag"]')).toHaveLength(1));
  });

  it('offers to chart a document outside the library with its folder count', async () => {
    const { mountPropertiesView } = await import('./propertiesView');
    await libraryOf({ '/lib/a.md': '# A' }, ['/lib'], zephStore);
    fake.write({ '/out/x.md': '# X', '/out/y.md': '# Y' });
    unmounts.push(mountPropertiesView(container, testContext({ active: '/out/x.md' }).context, testHost));
    await vi.waitFor(() => expect(container.textContent).toContain('Chart “out” (2 documents)'));
    expect(container.textContent).toContain('Not charted in Zeph yet.');
  });

  it('shows a cloud document under its title and offers no charting for it', async () => {
    const { mountPropertiesView } = await import('./propertiesView');
    const { useAppStore } = await import('../../core/store/appStore');
    await libraryOf({ '/lib/a.md': '# A' }, ['/lib'], zephStore);
    useAppStore.getState().addCloudDocTab('tides-explained', 'Tides explained', '# Tides');
    unmounts.push(
      mountPropertiesView(container, testContext({ active: 'kova-cloud://tides-explained' }).context, testHost),
    );
    await vi.waitFor(() => expect(container.textContent).toContain('Tides explained'));
    expect(container.textContent).not.toContain('tides-explained');
    expect(container.textContent).not.toContain('Chart');
    expect(container.textContent).not.toContain('Not charted in Zeph yet.');
  });

  it('centres the local graph on the active document once a sync brings it into the library', async () => {
    const { mountLocalGraph } = await import('./localGraph');
    await libraryOf({ '/lib/a.md': '# A' }, ['/lib'], zephStore);
    const ctx = testContext({ active: '/lib/new.md' });
    unmounts.push(mountLocalGraph(container, ctx.context, testHost));
    const centreTitle = () => (container.firstElementChild?.firstElementChild as HTMLElement | null)?.title;
    await vi.waitFor(() => expect(centreTitle()).toBe('/lib/a.md'));
    zephStore.upsert([{ ...zephStore.meta('/lib/a.md')!, path: '/lib/new.md', title: 'New' }]);
    await vi.waitFor(() => expect(centreTitle()).toBe('/lib/new.md'));
    ctx.setActive('/elsewhere/outside.md');
    expect(centreTitle()).toBe('/lib/new.md');
  });

  it('lists backlinks and cancels a running unlinked-mention scan on a second click', async () => {
    const { mountConnectionsView } = await import('./connectionsView');
    await libraryOf({ '/lib/target.md': '# Target', '/lib/b.md': '# B' }, ['/lib'], zephStore);
    zephStore.upsert([{ ...zephStore.meta('/lib/b.md')!, links: ['/lib/target.md'] }]);
    let reply: (value: unknown) => void = () => {};
    fake.on('zeph_grep_content', () => new Promise((resolve) => (reply = resolve)));
    unmounts.push(mountConnectionsView(container, testContext({ active: '/lib/target.md' }).context, testHost));
    await vi.waitFor(() => expect(container.textContent).toContain('Backlinks · 1'));
    const heading = () =>
      [...container.querySelectorAll('div')].find((d) => /^[▸▾] Unlinked/.test(d.textContent ?? ''))!;
    heading().click();
    expect(heading().textContent).toBe('▸ Unlinked mentions · …');
    heading().click();
    reply([{ path: '/lib/other.md', line: 1, text: 'Target' }]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(heading().textContent).toBe('▸ Unlinked mentions');
  });
});
