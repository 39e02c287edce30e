import { beforeEach, describe, expect, it } from 'vitest';
import { codeLangFor, createTab, type Bookmark, useAppStore } from './appStore';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();

beforeEach(() => useAppStore.setState(initial, true));

function openDocs(n: number): string[] {
  return Array.from({ length: n }, (_, i) => s().addTab(`/docs/${i + 1}.md`, `text ${i + 1}`));
}

describe('opening tabs', () => {
  it('activates an open doc tab with the same path and keeps its text', () => {
    const first = s().addTab('/a.md', 'one');
    s().addTab('/b.md', 'two');
    expect(s().addTab('/a.md', 'changed')).toBe(first);
    expect(s().activeTabId).toBe(first);
    expect(s().rawMarkdown).toBe('one');
    expect(s().tabs).toHaveLength(2);
  });

  it('opens a new untitled tab for every empty path, created in the app', () => {
    const a = s().addTab('', '');
    const b = s().addTab('', '');
    expect(a).not.toBe(b);
    expect(s().tabs.map((t) => [t.name, t.createdInApp])).toEqual([
      ['untitled', true],
      ['untitled', true],
    ]);
  });

  it('treats the two spellings of the app-data folder as one path', () => {
    const id = s().addTab('/data/data/app/x.md', 'x');
    expect(s().tabs[0].path).toBe('/data/user/0/app/x.md');
    expect(s().addTab('/data/user/0/app/x.md', 'y')).toBe(id);
  });

  it('raises webRev when a web tab is opened again', () => {
    const id = s().addWebTab('Page', '/p.html');
    expect(s().addWebTab('Page', '/p.html')).toBe(id);
    expect(s().tabs[0].webRev).toBe(1);
  });

  it('keeps the active and main tab when a side tab opens', () => {
    const main = s().addTab('/a.md', 'a');
    const side = s().openSideTab('/b.md', 'b.md', 'b');
    expect([s().activeTabId, s().mainTabId, s().sideTabId]).toEqual([main, main, side]);
  });
});

describe('closing tabs', () => {
  it.each([
    ['the active third of five activates the former fourth', 2, 3],
    ['the last of five activates the new last', 4, 3],
  ])('%s', (_name, closeIndex, expectedIndex) => {
    const ids = openDocs(5);
    s().setActiveTab(ids[closeIndex]);
    s().closeTab(ids[closeIndex]);
    expect(s().activeTabId).toBe(ids[expectedIndex]);
    expect(s().mainTabId).toBe(ids[expectedIndex]);
    expect(s().rawMarkdown).toBe(`text ${expectedIndex + 1}`);
  });

  it('closing the only tab leaves no active tab and an empty mirror', () => {
    const [id] = openDocs(1);
    s().closeTab(id);
    expect([s().activeTabId, s().mainTabId, s().currentFile, s().rawMarkdown]).toEqual([null, null, null, '']);
  });

  it('keeps the side tab active while the side pane is being edited', () => {
    const [a, b] = openDocs(2);
    const side = s().openSideTab('/s.md', 's.md', 'side');
    s().focusSide();
    s().closeTab(a);
    expect(s().activeTabId).toBe(side);
    expect(s().editing).toBe('side');
    s().setActiveTab(b);
    expect(s().mainTabId).toBe(b);
  });

  it('closing the side tab while editing it returns to the main tab', () => {
    const [a] = openDocs(1);
    const side = s().openSideTab('/s.md', 's.md', 'side');
    s().focusSide();
    s().closeTab(side);
    expect([s().sideTabId, s().editing, s().activeTabId]).toEqual([null, 'main', a]);
  });

  it('ignores an id that is not open', () => {
    openDocs(2);
    const before = s().tabs;
    s().closeTab('tab-nope');
    expect(s().tabs).toBe(before);
  });
});

describe('editing', () => {
  it('keeps at most 100 undo steps', () => {
    const [id] = openDocs(1);
    for (let i = 0; i < 101; i++) s().commitDocEdit(id, `edit ${i}`);
    const tab = s().tabs[0];
    expect(tab.docUndo).toHaveLength(100);
    expect(tab.docUndo[0]).toBe('edit 0');
    expect(s().docDirty).toBe(true);
  });

  it('undo without steps returns null and changes nothing', () => {
    const [id] = openDocs(1);
    const before = s().tabs;
    expect(s().undoDocEdit(id)).toBeNull();
    expect(s().tabs).toBe(before);
  });

  it('undo and redo move the text between the stacks and mirror it', () => {
    const [id] = openDocs(1);
    s().commitDocEdit(id, 'second');
    expect(s().undoDocEdit(id)).toBe('text 1');
    expect(s().rawMarkdown).toBe('text 1');
    expect(s().redoDocEdit(id)).toBe('second');
    expect(s().rawMarkdown).toBe('second');
  });

  it('leaving edit mode also leaves source mode', () => {
    const [id] = openDocs(1);
    s().setDocEditMode(id, true);
    s().setDocSourceMode(id, true);
    s().setDocEditMode(id, false);
    expect([s().tabs[0].sourceMode, s().docSourceMode, s().docEditMode]).toEqual([false, false, false]);
  });

  it('setDocPath names the tab after the last path part and mirrors the file', () => {
    const id = s().addTab('', 'x');
    s().setDocPath(id, 'C:\\notes\\Plan.md');
    expect([s().tabs[0].name, s().currentFile]).toEqual(['Plan.md', 'C:\\notes\\Plan.md']);
  });
});

describe('lists and settings', () => {
  it('moves a recent file to the front without a duplicate and keeps ten', () => {
    for (let i = 1; i <= 3; i++) s().addRecentFile(`/r${i}.md`);
    s().addRecentFile('/r1.md');
    expect(s().recentFiles).toEqual(['/r1.md', '/r3.md', '/r2.md']);
    for (let i = 4; i <= 12; i++) s().addRecentFile(`/r${i}.md`);
    expect(s().recentFiles).toHaveLength(10);
    expect(s().recentFiles).not.toContain('/r2.md');
  });

  it('keeps one bookmark per document and anchor', () => {
    const mark: Bookmark = {
      docPath: '/a.md',
      docName: 'a',
      kind: 'heading',
      anchorId: 'x',
      anchorLabel: 'X',
      createdAt: 1,
    };
    s().addBookmark(mark);
    s().addBookmark({ ...mark, anchorLabel: 'again' });
    s().addBookmark({ ...mark, anchorId: 'y' });
    expect(s().bookmarks.map((b) => b.anchorId)).toEqual(['x', 'y']);
    s().removeBookmark('/a.md', 'x');
    expect(s().bookmarks.map((b) => b.anchorId)).toEqual(['y']);
  });

  it.each([
    [140, 100],
    [33.4, 33],
    [-5, 0],
    ['bright', 67],
    [Number.NaN, 67],
  ])('setDarkInk(%s) stores %s', (given, stored) => {
    s().setDarkInk(given);
    expect(s().darkInk).toBe(stored);
  });

  it('the palette keeps its seed when closing and when opened without one', () => {
    s().setCommandPaletteOpen(true, '>theme');
    s().setCommandPaletteOpen(false);
    s().setCommandPaletteOpen(true);
    expect(s().commandPaletteSeed).toBe('>theme');
  });
});

describe('codeLangFor', () => {
  it.each([
    ['notes.MD', null],
    ['readme', null],
    ['.env', null],
    ['data.csv', ''],
    ['run.log', ''],
    ['src/app.tsx', 'typescript'],
    ['/x/Dockerfile', 'dockerfile'],
    ['build.cmake', 'makefile'],
    ['', null],
  ])('%s gives %s', (path, lang) => {
    expect(codeLangFor(path)).toBe(lang);
  });
});

it('createTab fills every default and applies the overrides', () => {
  const tab = createTab('t', 'canvas', { name: 'c' });
  expect(tab).toMatchObject({ id: 't', kind: 'canvas', name: 'c', path: '', docUndo: [], webRev: 0, codeLang: null });
  expect('protectPassword' in tab).toBe(false);
});
