// The state of one canvas tab outside React: its model, undo history, where
// it writes (the document holding it as a fence, a file, a browser file
// handle), the pending autosave, and the first save into the library folder.
// Timers and key handlers read it directly, so they always see the latest.

import { backendCommands } from '../../../core/channel/backendCommands';
import { isInsideShell } from '../../../core/channel/ipc';
import { noteDiskText } from '../../../core/documents/diskBase';
import { askToRecreate, tellOutsideChangeKept, writeKeepingOutsideChanges } from '../../../core/documents/documents';
import { withLineBreaksOf } from '../../../core/documents/lineBreaks';
import { appAlert } from '../../../core/host/confirm';
import { hostServices } from '../../../core/host/hostServices';
import { zephPersist, zephStore } from '../../../core/seams';
import { useAppStore, type Tab } from '../../../core/store/appStore';
import { canvasFromJsonCanvas } from '../model/canvasBuilders';
import {
  canvasFenceBodies,
  extractCanvasFence,
  newCanvasModel,
  replaceCanvasFence,
  serializeCanvasDocument,
} from '../model/canvasDocuments';
import type { CanvasModel } from '../model/canvasModel';
import { parseCanvas, serializeCanvas } from '../model/lineFormat';
import { inlineFenceIndex } from './inlineFences';
import { canvasFolderIn, exportName, firstSavePaths, savedNotice, withoutCanvasExtension } from './saveLocation';

export const AUTOSAVE_DELAY = 800;
export const HISTORY_LIMIT = 100;
export const NOTICE_MS = 6000;

const FENCE = '```';

/** The part of a browser save-picker handle the tab uses. */
export interface CanvasFileHandle {
  createWritable(): Promise<{ write(data: string): Promise<void>; close(): Promise<void> }>;
}

export interface CanvasSessionOptions {
  /** The library folder, created when none is set; null when there is none. */
  ensureZephFolder?(): Promise<string | null>;
  /** Writes a doc tab's text to its file. */
  onDocSave?(tabId: string): Promise<unknown>;
  /** Running inside the window shell (its file commands are there). */
  desktop?: boolean;
}

const tabOf = (id: string): Tab | undefined => useAppStore.getState().tabs.find((t) => t.id === id);
const copyOf = (model: CanvasModel): CanvasModel => structuredClone(model);

function modelFromText(text: string | null | undefined): CanvasModel {
  return text ? parseCanvas(text) : newCanvasModel();
}

/** The text of a file that holds more than the canvas, with the canvas fence set to the body. */
export function fileTextWithCanvas(fileText: string, body: string): string {
  if (extractCanvasFence(fileText) !== null) return replaceCanvasFence(fileText, body);
  const ending = fileText.endsWith('\n') ? '' : '\n';
  return fileText + withLineBreaksOf(fileText, `${ending}\n${FENCE}canvas\n${body}\n${FENCE}\n`);
}

export class CanvasSession {
  model: CanvasModel;
  /** The doc tab whose text receives the canvas as a fence. */
  readonly documentTabId: string | null;
  writesIntoDocument: boolean;
  readonly fenceIndex: number;
  fileTarget: string | null = null;
  loadedFileText: string | null = null;
  fileHandle: CanvasFileHandle | null = null;
  history: CanvasModel[] = [];
  historyIndex = 0;
  /** A new value means: destroy the view and mount a new one on `model`. */
  generation = 0;
  notice: string | null = null;
  /** Bumped on every change the header shows (history, notice, targets). */
  version = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** The autosave has said that its file is gone; said once until a write gets there. */
  private goneTold = false;
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly desktop: boolean;

  constructor(
    readonly tabId: string,
    private readonly options: CanvasSessionOptions = {},
  ) {
    this.desktop = options.desktop ?? isInsideShell();
    const tab = tabOf(tabId);
    const isDoc = tab?.kind === 'doc';
    this.model = modelFromText(isDoc ? extractCanvasFence(tab.rawMarkdown ?? '') : tab?.canvasSource);
    this.documentTabId = isDoc ? tab.id : (tab?.canvasInlineDocTabId ?? null);
    this.writesIntoDocument = this.documentTabId !== null;
    this.fenceIndex = isDoc ? 0 : inlineFenceIndex(tabId);
    if (this.desktop && tab?.kind === 'canvas' && tab.canvasOwned && tab.path) this.fileTarget = tab.path;
    this.resetHistory();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private emit(): void {
    this.version += 1;
    for (const listener of this.listeners) listener();
  }

  private update(partial: Partial<Tab>): void {
    if (tabOf(this.tabId)) useAppStore.getState().updateCanvasTab(this.tabId, partial);
  }

  get tab(): Tab | undefined {
    return tabOf(this.tabId);
  }

  /** What the Save button shows: unwritten changes, or a canvas tab with no file yet. */
  get needsSaving(): boolean {
    const tab = this.tab;
    return !!tab && (tab.canvasDirty || (tab.kind === 'canvas' && !tab.path));
  }

  get canUndo(): boolean {
    return this.historyIndex > 0;
  }

  get canRedo(): boolean {
    return this.historyIndex < this.history.length - 1;
  }

  resetHistory(): void {
    this.history = [copyOf(this.model)];
    this.historyIndex = 0;
    this.emit();
  }

  /** The view reported a change: one undo step, the tab's text follows, an autosave is due. */
  changed(): void {
    this.history = this.history.slice(0, this.historyIndex + 1);
    this.history.push(copyOf(this.model));
    if (this.history.length > HISTORY_LIMIT) this.history = this.history.slice(-HISTORY_LIMIT);
    this.historyIndex = this.history.length - 1;
    this.update({ canvasDirty: true, canvasSource: serializeCanvas(this.model) });
    this.scheduleAutosave();
    this.emit();
  }

  undo(): void {
    this.moveInHistory(-1);
  }

  redo(): void {
    this.moveInHistory(1);
  }

  private moveInHistory(step: number): void {
    const index = this.historyIndex + step;
    if (index < 0 || index >= this.history.length) return;
    this.historyIndex = index;
    this.model = copyOf(this.history[index]);
    this.update({ canvasDirty: true, canvasSource: serializeCanvas(this.model) });
    this.scheduleAutosave();
    this.generation += 1;
    this.emit();
  }

  private get hasTarget(): boolean {
    return this.writesIntoDocument || (this.desktop && !!this.fileTarget) || !!this.fileHandle;
  }

  scheduleAutosave(): void {
    if (!this.hasTarget) return;
    this.cancelAutosave();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.writeCanvasTarget(serializeCanvasDocument(this.model))
        .then((done) => {
          if (done) this.update({ canvasDirty: false });
        })
        .catch((error) => console.error('[canvas] autosave failed', error));
    }, AUTOSAVE_DELAY);
  }

  cancelAutosave(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  get autosavePending(): boolean {
    return this.timer !== null;
  }

  /** Puts the canvas into its document's fence. False when that document's tab is gone. */
  writeIntoDocument(): boolean {
    const doc = this.documentTabId ? tabOf(this.documentTabId) : undefined;
    // Edits of an inline canvas whose document was closed have nowhere to go: they stay unsaved.
    if (!doc) return false;
    const store = useAppStore.getState();
    // A later fence is found again by its place among the document's canvas fences.
    const index = this.fenceIndex < canvasFenceBodies(doc.rawMarkdown).length ? this.fenceIndex : 0;
    const text = replaceCanvasFence(doc.rawMarkdown, serializeCanvas(this.model), index);
    if (text !== doc.rawMarkdown) {
      store.updateDocTabMarkdown(doc.id, text);
      store.setDocDirty(doc.id, true);
    }
    return true;
  }

  /**
   * Writes the canvas where it belongs; resolves true when it got there. A file changed outside
   * meanwhile keeps its version as a conflicted copy, as a document's save does; a file gone
   * from its place is written again only when the user says so (`asked`, for a Save).
   */
  async writeCanvasTarget(text: string, asked = false): Promise<boolean> {
    if (this.writesIntoDocument) return this.writeIntoDocument();
    if (this.desktop && this.fileTarget) {
      const path = this.fileTarget;
      let content = text;
      if (this.loadedFileText !== null) {
        const current = await backendCommands.readFile(path).catch(() => this.loadedFileText ?? '');
        content = fileTextWithCanvas(current, serializeCanvas(this.model));
        // Text changed around the canvas stays in what is written: only a canvas changed
        // outside has a version of its own to keep.
        const fence = extractCanvasFence(current);
        if (current !== this.loadedFileText && (fence === null || fence === extractCanvasFence(this.loadedFileText))) {
          noteDiskText(this.tabId, current);
        }
      }
      let write = await writeKeepingOutsideChanges(this.tabId, path, content);
      if (!write.written) {
        if (!asked) {
          this.tellFileGone(path);
          return false;
        }
        if (!(await askToRecreate(path))) return false;
        write = await writeKeepingOutsideChanges(this.tabId, path, content, true);
      }
      this.goneTold = false;
      if (this.loadedFileText !== null) this.loadedFileText = content;
      if (write.kept) tellOutsideChangeKept(write.kept);
      return true;
    }
    if (this.fileHandle) {
      await writeThroughHandle(this.fileHandle, text);
      return true;
    }
    return false;
  }

  private tellFileGone(path: string): void {
    if (this.goneTold) return;
    this.goneTold = true;
    void appAlert(
      'File not found',
      `"${path.split(/[\\/]/).pop()}" no longer exists. It may have been moved, renamed, or deleted. Your changes stay unsaved here; Save asks whether to write the canvas there again.`,
      path,
    );
  }

  async save(): Promise<void> {
    this.cancelAutosave();
    if (this.writesIntoDocument) {
      const written = this.writeIntoDocument();
      if (this.tab?.kind === 'doc') await this.options.onDocSave?.(this.tabId);
      if (written) this.update({ canvasDirty: false });
      else await this.saveAsElsewhere();
      return;
    }
    const text = serializeCanvasDocument(this.model);
    if (this.desktop) {
      try {
        if (this.fileTarget) {
          if (await this.writeCanvasTarget(text, true)) this.update({ canvasDirty: false });
          return;
        }
        await this.firstSave(text);
        return;
      } catch (error) {
        console.error('[canvas] native save failed, falling back', error);
        // The window shell has no download to fall back on: the canvas stays unsaved and the user is told.
        if (!hasSavePicker()) {
          void appAlert(
            'Save failed',
            'The canvas could not be written. Your changes are still unsaved.',
            String(error),
          );
          return;
        }
      }
    }
    await this.browserSave(text);
  }

  /** The source document of an inline canvas is gone: the edits go to a file the user picks. */
  private async saveAsElsewhere(): Promise<void> {
    const path = await hostServices().saveTabAs(this.tabId);
    if (path) this.takeOverPath(path);
  }

  private async firstSave(text: string): Promise<void> {
    const library = await this.options.ensureZephFolder?.();
    if (!library) return;
    const folder = canvasFolderIn(library);
    await backendCommands.createDir(folder).catch(() => false);
    const [first, stamped] = firstSavePaths(folder, this.tab?.name ?? '');
    // Created only where no file is: an existing canvas of the same name is never overwritten.
    let path = first;
    if (!(await backendCommands.ensureFile(first, text))) {
      path = stamped;
      if (!(await backendCommands.ensureFile(stamped, text))) throw new Error(`${stamped} already exists`);
    }
    this.fileTarget = path;
    this.loadedFileText = null;
    noteDiskText(this.tabId, text);
    const name = (path.split(/[\\/]/).pop() ?? '').replace(/\.md$/i, '');
    this.update({ path, name, canvasDirty: false, canvasOwned: true });
    zephStore.revealFolder(folder);
    this.showNotice(savedNotice(path, library));
    zephPersist
      .autoIngestNewDoc(path)
      .catch((error) => console.error('Zeph auto-ingest on canvas save failed (non-fatal)', error));
  }

  private async browserSave(text: string): Promise<void> {
    const suggestedName = `${exportName(this.tab?.name ?? '')}.md`;
    const picker = savePicker();
    if (picker) {
      try {
        const handle = await picker({
          suggestedName,
          types: [{ description: 'Markdown', accept: { 'text/markdown': ['.md'] } }],
        });
        await writeThroughHandle(handle, text);
        this.fileHandle = handle;
        this.update({ canvasDirty: false });
      } catch (error) {
        if ((error as { name?: string })?.name !== 'AbortError') console.error('[canvas] save failed', error);
      }
      return;
    }
    downloadText(text, 'text/markdown', suggestedName);
    this.update({ canvasDirty: false });
  }

  showNotice(text: string): void {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.notice = text;
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = null;
      this.notice = null;
      this.emit();
    }, NOTICE_MS);
    this.emit();
  }

  /** The shell's Save As wrote the canvas elsewhere and set the tab's path: that file is the target now. */
  takeOverPath(path: string): void {
    if (!path || path === this.fileTarget) return;
    this.fileTarget = path;
    this.loadedFileText = null;
    this.fileHandle = null;
    // A closed source document no longer receives anything; the file does.
    if (this.documentTabId && !tabOf(this.documentTabId)) this.writesIntoDocument = false;
    this.update({ canvasDirty: false });
    this.emit();
  }

  /** Loads a canvas from a text (JSON Canvas or Markdown with a canvas fence); published for the page. */
  loadCanvasText(text: string, path?: string, name?: string): void {
    const label = name || path || '';
    let model: CanvasModel | null = null;
    if (/\.canvas$/i.test(label) || /^\s*\{/.test(text)) model = canvasFromJsonCanvas(text);
    const fromFence = model === null;
    if (!model) model = modelFromText(extractCanvasFence(text));
    this.fileTarget = fromFence && path ? path : null;
    this.loadedFileText = fromFence && path ? text : null;
    if (this.fileTarget) noteDiskText(this.tabId, text);
    this.fileHandle = null;
    this.writesIntoDocument = false;
    this.cancelAutosave();
    this.model = model;
    const last = (name || (path ?? '').split(/[\\/]/).pop() || 'canvas').trim();
    this.update({
      name: withoutCanvasExtension(last) || 'canvas',
      path: fromFence && path ? path : '',
      canvasDirty: false,
      canvasSource: serializeCanvas(model),
    });
    this.resetHistory();
    this.generation += 1;
    this.emit();
  }

  /** Doc tabs: the edits go into the document and the rendered document shows again. */
  backToReading(): void {
    this.cancelAutosave();
    this.writeIntoDocument();
    this.update({ canvasDirty: false });
    useAppStore.getState().setDocEditMode(this.tabId, false);
  }

  /** The editor goes away: a document's canvas must not lose an edit still waiting for its autosave. */
  dispose(): void {
    if (this.autosavePending && this.writesIntoDocument) {
      this.cancelAutosave();
      this.writeIntoDocument();
    }
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.listeners.clear();
  }
}

type SavePicker = (options: {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}) => Promise<CanvasFileHandle>;

const savePicker = (): SavePicker | undefined => (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
const hasSavePicker = () => typeof savePicker() === 'function';

async function writeThroughHandle(handle: CanvasFileHandle, text: string): Promise<void> {
  const stream = await handle.createWritable();
  await stream.write(text);
  await stream.close();
}

/** A download through a temporary object address, released right after. */
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

export const downloadText = (text: string, type: string, name: string) =>
  downloadBlob(new Blob([text], { type }), name);
