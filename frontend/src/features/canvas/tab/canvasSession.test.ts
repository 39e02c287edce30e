import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backendCommands } from '../../../core/channel/backendCommands';
import { confirmModalController } from '../../../core/host/confirm';
import { provideHostServices, type HostServices } from '../../../core/host/hostServices';
import { provideSeams, type SeamFunctions } from '../../../core/seams';
import { useAppStore } from '../../../core/store/appStore';
import { serializeCanvasDocument } from '../model/canvasDocuments';
import { AUTOSAVE_DELAY, CanvasSession, HISTORY_LIMIT, NOTICE_MS, fileTextWithCanvas } from './canvasSession';
import { rememberInlineFence } from './inlineFences';
import { canvasBaseName, firstSavePaths, savedNotice } from './saveLocation';

const store = () => useAppStore.getState();
const tab = (id: string) => store().tabs.find((t) => t.id === id)!;
const FENCE = '```';
const docText = `# Notes\n\n${FENCE}canvas\nnode a "first"\n${FENCE}\n\ntext\n\n${FENCE}canvas\nnode b "second"\n${FENCE}\n`;
const LIBRARY = '/home/u/Kova Notes';

let host: { [K in keyof HostServices]: ReturnType<typeof vi.fn> };
let files: Map<string, string>;
let library: { revealFolder: ReturnType<typeof vi.fn>; autoIngestNewDoc: ReturnType<typeof vi.fn> };
const initial = store();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 3, 4, 5));
  host = {
    openFile: vi.fn(async () => {}),
    saveDocTab: vi.fn(async () => '/n/doc.md'),
    saveActiveDoc: vi.fn(async () => null),
    saveTabAs: vi.fn(async () => null),
    print: vi.fn(),
  };
  provideHostServices(host as unknown as HostServices);
  files = new Map();
  vi.spyOn(backendCommands, 'writeFile').mockImplementation(async (path, text) => {
    files.set(path, text);
    return null;
  });
  vi.spyOn(backendCommands, 'readFile').mockImplementation(async (path) => {
    const text = files.get(path);
    if (text === undefined) throw new Error('ENOENT');
    return text;
  });
  vi.spyOn(backendCommands, 'ensureFile').mockImplementation(async (path, text) => {
    if (files.has(path)) return false;
    files.set(path, text);
    return true;
  });
  vi.spyOn(backendCommands, 'writeFileUnlessChanged').mockImplementation(async (path, text, expected) => {
    const now = files.get(path);
    if (now !== undefined && createHash('sha256').update(now).digest('hex') !== expected) return false;
    files.set(path, text);
    return true;
  });
  vi.spyOn(backendCommands, 'pathExists').mockImplementation(async (path) => files.has(path));
  vi.spyOn(backendCommands, 'createDir').mockResolvedValue(true);
  library = { revealFolder: vi.fn(), autoIngestNewDoc: vi.fn(async () => 1) };
  provideSeams({
    zephStore: { paths: () => [], revealFolder: library.revealFolder },
    zephPersist: {
      chartFolder: async () => {},
      autoIngestNewDoc: library.autoIngestNewDoc,
      coveringRoot: () => null,
      ingestPaths: async () => {},
      renameDoc: async (path) => path,
    },
  } as Partial<SeamFunctions>);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  useAppStore.setState(initial, true);
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

const newCanvas = (options: Parameters<ReturnType<typeof store>['addCanvasTab']>[0] = {}) => {
  const id = store().addCanvasTab(options);
  return { id, session: new CanvasSession(id, { desktop: true, ensureZephFolder: async () => LIBRARY }) };
};

describe('where a canvas tab writes', () => {
  it('writes an inline canvas back into the fence it came from, 800 ms after a change', async () => {
    const docId = store().addTab('/n/doc.md', docText, 'doc.md');
    const canvasId = store().addCanvasTab({ source: 'node b "second"', name: 'Inline canvas', inlineDocTabId: docId });
    rememberInlineFence(canvasId, 1);
    const session = new CanvasSession(canvasId, { desktop: true });
    session.model.nodes[0].text = 'edited';
    session.changed();
    expect(tab(canvasId)).toMatchObject({ canvasDirty: true, canvasSource: 'node b "edited"' });
    vi.advanceTimersByTime(AUTOSAVE_DELAY - 1);
    expect(tab(docId).rawMarkdown).toBe(docText);
    await vi.advanceTimersByTimeAsync(1);
    expect(tab(docId).rawMarkdown).toBe(docText.replace('node b "second"', 'node b "edited"'));
    expect(tab(docId).docDirty).toBe(true);
    expect(tab(canvasId).canvasDirty).toBe(false);
    expect(files.size).toBe(0);
  });

  it('keeps the edits of an inline canvas whose document was closed unsaved, and offers Save As', async () => {
    const docId = store().addTab('/n/doc.md', docText, 'doc.md');
    const canvasId = store().addCanvasTab({ source: 'node a "first"', inlineDocTabId: docId });
    const session = new CanvasSession(canvasId, { desktop: true });
    store().closeTab(docId);
    session.model.nodes[0].text = 'kept';
    session.changed();
    await vi.runAllTimersAsync();
    expect(tab(canvasId).canvasDirty).toBe(true);
    host.saveTabAs.mockImplementation(async () => {
      store().updateCanvasTab(canvasId, { path: '/n/kept.md', canvasDirty: false, canvasOwned: true });
      return '/n/kept.md';
    });
    await session.save();
    expect(host.saveTabAs).toHaveBeenCalledWith(canvasId);
    // From then on the chosen file receives the edits.
    session.model.nodes[0].text = 'later';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    expect(files.get('/n/kept.md')).toBe(serializeCanvasDocument(session.model));
    expect(tab(canvasId).canvasDirty).toBe(false);
  });

  it('saves a canvas document tab by writing its fence and then the document', async () => {
    const text = `---\nlayout: canvas\n---\n\n${FENCE}canvas\nnode a at 0,0 "A"\n${FENCE}\n`;
    const docId = store().addTab('/n/c.md', text, 'c.md');
    const onDocSave = vi.fn(async () => {});
    const session = new CanvasSession(docId, { desktop: true, onDocSave });
    session.model.nodes[0].x = 24;
    await session.save();
    expect(tab(docId).rawMarkdown).toContain('node a at 24,0 "A"');
    expect(onDocSave).toHaveBeenCalledWith(docId);
  });

  it('writes into the document at once when the editor goes away with an autosave pending', () => {
    const text = `---\nlayout: canvas\n---\n\n${FENCE}canvas\nnode a at 0,0 "A"\n${FENCE}\n`;
    const docId = store().addTab('/n/c.md', text, 'c.md');
    const session = new CanvasSession(docId, { desktop: true });
    session.model.nodes[0].text = 'B';
    session.changed();
    session.dispose();
    expect(tab(docId).rawMarkdown).toContain('"B"');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('goes back to reading with the edit in the document', () => {
    const text = `---\nlayout: canvas\n---\n\n${FENCE}canvas\nnode a at 0,0 "A"\n${FENCE}\n`;
    const docId = store().addTab('/n/c.md', text, 'c.md');
    store().setDocEditMode(docId, true);
    const session = new CanvasSession(docId, { desktop: true });
    session.model.nodes[0].text = 'C';
    session.changed();
    session.backToReading();
    expect(tab(docId)).toMatchObject({ editMode: false, docDirty: true, canvasDirty: false });
    expect(tab(docId).rawMarkdown).toContain('"C"');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('starts a new canvas with one "Main idea" node that needs saving, and an owned file as target', () => {
    const { session } = newCanvas();
    expect(session.model.nodes.map((n) => n.text)).toEqual(['Main idea']);
    expect(session.needsSaving).toBe(true);
    expect(session.fileTarget).toBeNull();
    expect(newCanvas({ path: '/n/Canvas/x.md', owned: true }).session.fileTarget).toBe('/n/Canvas/x.md');
    expect(newCanvas({ path: '/n/x.md' }).session.fileTarget).toBeNull();
  });

  it('has no target before its first save: a change waits, no timer runs', () => {
    const { id, session } = newCanvas();
    session.changed();
    expect(vi.getTimerCount()).toBe(0);
    expect(tab(id).canvasDirty).toBe(true);
  });
});

describe('autosave timing', () => {
  it('restarts with each change and writes the latest canvas once, 800 ms after the last', async () => {
    const { id, session } = newCanvas({ path: '/n/c.md', owned: true });
    const write = vi.mocked(backendCommands.writeFile);
    for (let i = 0; i < 3; i++) {
      session.model.nodes[0].text = `step ${i}`;
      session.changed();
      await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY - 100);
    }
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(write).toHaveBeenCalledTimes(1);
    expect(files.get('/n/c.md')).toBe(serializeCanvasDocument(session.model));
    expect(tab(id).canvasDirty).toBe(false);
  });

  it('logs a failed autosave and stays dirty; the next change tries again', async () => {
    const { id, session } = newCanvas({ path: '/n/c.md', owned: true });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(backendCommands.writeFile).mockRejectedValueOnce(new Error('disk full'));
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    expect(error).toHaveBeenCalledWith('[canvas] autosave failed', expect.any(Error));
    expect(tab(id).canvasDirty).toBe(true);
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    expect(tab(id).canvasDirty).toBe(false);
  });
});

describe('undo history', () => {
  it('does nothing right after opening', () => {
    const { session } = newCanvas();
    session.undo();
    expect(session.generation).toBe(0);
    expect(session.canUndo).toBe(false);
  });

  it('undoes and redoes with a fresh model and a new view generation', () => {
    const { id, session } = newCanvas();
    const first = session.model;
    first.nodes[0].text = 'changed';
    session.changed();
    session.undo();
    expect(session.model).not.toBe(first);
    expect(session.model.nodes[0].text).toBe('Main idea');
    expect(session.generation).toBe(1);
    expect(tab(id).canvasSource).toContain('"Main idea"');
    expect([session.canUndo, session.canRedo]).toEqual([false, true]);
    session.redo();
    expect(session.model.nodes[0].text).toBe('changed');
    expect(session.generation).toBe(2);
    // A change after an undo drops the steps that could be redone.
    session.undo();
    session.model.nodes[0].text = 'other';
    session.changed();
    expect(session.canRedo).toBe(false);
  });

  it('keeps at most 100 states: after 100 changes undo stops at the state after the first', () => {
    const { session } = newCanvas();
    for (let i = 1; i <= HISTORY_LIMIT; i++) {
      session.model.nodes[0].text = `change ${i}`;
      session.changed();
    }
    expect(session.history).toHaveLength(HISTORY_LIMIT);
    for (let i = 0; i < HISTORY_LIMIT + 5; i++) session.undo();
    expect(session.model.nodes[0].text).toBe('change 1');
  });
});

describe('the first save of a new canvas', () => {
  it('lands in the library folder under Canvas/, named from the tab, with a notice for 6000 ms', async () => {
    const { id, session } = newCanvas();
    await session.save();
    const path = `${LIBRARY}/Canvas/Untitled canvas.md`;
    expect(backendCommands.createDir).toHaveBeenCalledWith(`${LIBRARY}/Canvas`);
    expect(files.get(path)).toBe(serializeCanvasDocument(session.model));
    expect(tab(id)).toMatchObject({ path, name: 'Untitled canvas', canvasDirty: false, canvasOwned: true });
    expect(session.fileTarget).toBe(path);
    expect(session.needsSaving).toBe(false);
    expect(session.notice).toBe('Kova Notes/Canvas/Untitled canvas.md');
    expect(library.revealFolder).toHaveBeenCalledWith(`${LIBRARY}/Canvas`);
    expect(library.autoIngestNewDoc).toHaveBeenCalledWith(path);
    vi.advanceTimersByTime(NOTICE_MS - 1);
    expect(session.notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(session.notice).toBeNull();
    // Later changes go to that file by the autosave.
    session.model.nodes[0].text = 'after';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    expect(files.get(path)).toBe(serializeCanvasDocument(session.model));
  });

  it('keeps a canvas changed outside beside its file, says so, and writes its own; a gone file is not recreated', async () => {
    const { session } = newCanvas();
    await session.save();
    const path = `${LIBRARY}/Canvas/Untitled canvas.md`;
    session.model.nodes[0].text = 'mine';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    await vi.waitFor(() => expect(files.get(path)).toContain('"mine"'));
    // Another program (a sync, another editor) adds a node to the file.
    const theirs = files.get(path)!.replace(/\n```\n$/, '\nnode outside "From outside"\n```\n');
    files.set(path, theirs);
    session.model.nodes[0].text = 'mine again';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    const copy = `${LIBRARY}/Canvas/Untitled canvas (conflicted copy).md`;
    await vi.waitFor(() => expect(files.get(copy)).toBe(theirs));
    await vi.waitFor(() => expect(files.get(path)).toBe(serializeCanvasDocument(session.model)));
    expect(confirmModalController.get()?.options).toMatchObject({ title: 'Changed on disk', detail: copy });
    confirmModalController.resolve(true);
    // The file goes: the autosave does not write it again, says so once, and the canvas stays unsaved.
    files.delete(path);
    session.model.nodes[0].text = 'after it went';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    await vi.waitFor(() => expect(confirmModalController.get()?.options.title).toBe('File not found'));
    expect(files.has(path)).toBe(false);
    expect(session.needsSaving).toBe(true);
  });

  it('gives a second canvas of the same name a timestamped file and leaves the first alone', async () => {
    await newCanvas().session.save();
    const before = files.get(`${LIBRARY}/Canvas/Untitled canvas.md`);
    const { id, session } = newCanvas();
    session.model.nodes[0].text = 'second';
    await session.save();
    expect(tab(id).path).toBe(`${LIBRARY}/Canvas/Untitled canvas-20260102-030405.md`);
    expect(files.get(`${LIBRARY}/Canvas/Untitled canvas.md`)).toBe(before);
  });

  it('does nothing without a library folder', async () => {
    const id = store().addCanvasTab();
    const session = new CanvasSession(id, { desktop: true, ensureZephFolder: async () => null });
    await session.save();
    expect(files.size).toBe(0);
    expect(session.needsSaving).toBe(true);
  });

  it('keeps the canvas unsaved when the write fails in the window shell', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(backendCommands.ensureFile).mockRejectedValue(new Error('read-only'));
    const { id, session } = newCanvas();
    session.changed();
    await session.save();
    expect(error).toHaveBeenCalledWith('[canvas] native save failed, falling back', expect.any(Error));
    expect(tab(id).canvasDirty).toBe(true);
    expect(tab(id).path).toBe('');
  });
});

describe('loading a canvas text', () => {
  it('reads a .canvas file as JSON Canvas, without a path; the next save goes to the library folder', async () => {
    const { id, session } = newCanvas({ path: '/n/old.md', owned: true });
    const json = JSON.stringify({ nodes: [{ id: 'x', type: 'text', text: 'From JSON', x: 0, y: 0 }], edges: [] });
    session.loadCanvasText(json, '/n/board.canvas');
    expect(session.model.nodes[0].text).toBe('From JSON');
    expect(tab(id)).toMatchObject({ name: 'board', path: '', canvasDirty: false });
    expect(session.generation).toBe(1);
    expect(session.canUndo).toBe(false);
    await session.save();
    expect(tab(id).path).toBe(`${LIBRARY}/Canvas/board.md`);
  });

  it('keeps the text around the fence of a Markdown file, and appends a fence when the file lost it', async () => {
    const text = `# Plan\n\n${FENCE}canvas\nnode a "A"\n${FENCE}\n\nAfter.\n`;
    files.set('/n/plan.md', text);
    const { id, session } = newCanvas();
    session.loadCanvasText(text, '/n/plan.md');
    expect(tab(id)).toMatchObject({ name: 'plan', path: '/n/plan.md' });
    session.model.nodes[0].text = 'B';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    await vi.waitFor(() => expect(files.get('/n/plan.md')).toBe(text.replace('"A"', '"B"')));
    files.set('/n/plan.md', '# Plan\n\nNo canvas here.');
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    // Only the text around the canvas changed outside: all of it is in what was written, no copy.
    await vi.waitFor(() =>
      expect(files.get('/n/plan.md')).toBe(`# Plan\n\nNo canvas here.\n\n${FENCE}canvas\nnode a "B"\n${FENCE}\n`),
    );
    expect([...files.keys()]).toEqual(['/n/plan.md']);
  });

  it('stands in the loaded text when the file cannot be read again', async () => {
    const text = `intro\n\n${FENCE}canvas\nnode a "A"\n${FENCE}\n`;
    files.set('/n/gone.md', text);
    const read = backendCommands.readFile;
    vi.spyOn(backendCommands, 'readFile').mockImplementation(async (path) => {
      if (path === '/n/gone.md') throw new Error('Permission denied (os error 13)');
      return read(path);
    });
    const { session } = newCanvas();
    session.loadCanvasText(text, '/n/gone.md', 'gone.md');
    session.model.nodes[0].text = 'Z';
    session.changed();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY);
    await vi.waitFor(() => expect(files.get('/n/gone.md')).toBe(text.replace('"A"', '"Z"')));
  });

  it('switches writing into a document off', () => {
    const docId = store().addTab('/n/doc.md', docText, 'doc.md');
    const { session } = newCanvas({ source: 'node a "first"', inlineDocTabId: docId });
    session.loadCanvasText(`${FENCE}canvas\nnode q "Q"\n${FENCE}\n`);
    session.changed();
    expect(session.writesIntoDocument).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('taking over a path set from outside', () => {
  it('makes the new path the file target and clears the dirty flag', () => {
    const { id, session } = newCanvas({ path: '/n/a.md', owned: true });
    session.changed();
    session.takeOverPath('/n/b.md');
    expect(session.fileTarget).toBe('/n/b.md');
    expect(tab(id).canvasDirty).toBe(false);
  });
});

describe('file names and notices', () => {
  it.each([
    ['Untitled canvas', 'Untitled canvas'],
    ['  ', 'canvas'],
    ['a/b: c?', 'a b c'],
    ['...', 'canvas'],
  ])('names the file of tab %j %j', (name, base) => {
    expect(canvasBaseName(name)).toBe(base);
  });

  it('uses the folder separator and the timestamp rule', () => {
    expect(firstSavePaths('C:\\Notes\\Canvas', 'x', new Date(2026, 11, 9, 23, 5, 7))).toEqual([
      'C:\\Notes\\Canvas\\x.md',
      'C:\\Notes\\Canvas\\x-20261209-230507.md',
    ]);
  });

  it.each([
    ['/home/u/Kova Notes/Canvas/x.md', '/home/u/Kova Notes/', 'Kova Notes/Canvas/x.md'],
    ['C:\\N\\Canvas\\x.md', 'C:\\N', 'N/Canvas/x.md'],
    ['/elsewhere/x.md', '/home/u/Kova Notes', '/elsewhere/x.md'],
  ])('tells where %j was saved', (path, folder, notice) => {
    expect(savedNotice(path, folder)).toBe(notice);
  });

  it('appends a fence after an empty line, adding a missing final line feed', () => {
    expect(fileTextWithCanvas('text', 'node a')).toBe(`text\n\n${FENCE}canvas\nnode a\n${FENCE}\n`);
    expect(fileTextWithCanvas('text\n', 'node a')).toBe(`text\n\n${FENCE}canvas\nnode a\n${FENCE}\n`);
    expect(fileTextWithCanvas('a\r\nb', 'node a')).toBe(`a\r\nb\r\n\r\n${FENCE}canvas\r\nnode a\r\n${FENCE}\r\n`);
  });
});
