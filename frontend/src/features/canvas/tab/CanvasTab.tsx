// The canvas editor of one tab: builds the model once, mounts the editable
// view on it (loaded on first use), keeps the tab's canvas text in step and
// writes the canvas to its target: the document that holds it as a fence, or
// the canvas file the tab owns.

import { useEffect, useRef } from 'react';
import { backendCommands } from '../../../core/channel/backendCommands';
import { hostServices } from '../../../core/host/hostServices';
import { useAppStore, type Tab } from '../../../core/store/appStore';
import type { CanvasModel } from '../model/canvasModel';
import {
  extractCanvasFence,
  newCanvasModel,
  canvasFenceBodies,
  replaceCanvasFence,
  serializeCanvasDocument,
} from '../model/canvasDocuments';
import { parseCanvas, serializeCanvas } from '../model/lineFormat';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { setActiveCanvasView } from '../view/slots';
import { inlineFenceIndex } from './inlineFences';

export const AUTOSAVE_DELAY = 800;

const tabOf = (id: string): Tab | undefined => useAppStore.getState().tabs.find((t) => t.id === id);

/** Where one canvas tab writes; kept outside React so timers and key handlers see the latest. */
export class CanvasTarget {
  private timer: ReturnType<typeof setTimeout> | null = null;
  readonly documentTabId: string | null;
  readonly fenceIndex: number;
  constructor(
    readonly tabId: string,
    readonly model: CanvasModel,
  ) {
    const tab = tabOf(tabId);
    this.documentTabId = tab?.kind === 'doc' ? tab.id : (tab?.canvasInlineDocTabId ?? null);
    this.fenceIndex = tab?.kind === 'doc' ? 0 : inlineFenceIndex(tabId);
  }

  static modelFor(tabId: string): CanvasModel {
    const tab = tabOf(tabId);
    const text = tab?.kind === 'doc' ? extractCanvasFence(tab.rawMarkdown ?? '') : (tab?.canvasSource ?? '');
    return text ? parseCanvas(text) : newCanvasModel();
  }

  /** A file this tab may write: its own path when it created or was saved to it. */
  get filePath(): string | null {
    const tab = tabOf(this.tabId);
    return tab?.kind === 'canvas' && tab.canvasOwned && tab.path ? tab.path : null;
  }

  /** The view reported a change: the tab is dirty, its text follows, an autosave is due. */
  changed(): void {
    const store = useAppStore.getState();
    store.updateCanvasTab(this.tabId, { canvasDirty: true, canvasSource: serializeCanvas(this.model) });
    this.scheduleAutosave();
  }

  scheduleAutosave(): void {
    if (!this.documentTabId && !this.filePath) return;
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.write()
        .then((done) => {
          if (done) this.markClean();
        })
        .catch((error) => console.error('[canvas] autosave failed', error));
    }, AUTOSAVE_DELAY);
  }

  cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  private markClean(): void {
    if (tabOf(this.tabId)?.kind === 'canvas')
      useAppStore.getState().updateCanvasTab(this.tabId, { canvasDirty: false });
  }

  /** Writes the fence into its document. False when that document's tab is gone. */
  writeIntoDocument(): boolean {
    if (!this.documentTabId) return false;
    const doc = tabOf(this.documentTabId);
    if (!doc) return false;
    const store = useAppStore.getState();
    const body = serializeCanvas(this.model);
    // A later fence is found again by its place among the document's canvas fences.
    const index = this.fenceIndex < canvasFenceBodies(doc.rawMarkdown).length ? this.fenceIndex : 0;
    const text = replaceCanvasFence(doc.rawMarkdown, body, index);
    if (text !== doc.rawMarkdown) {
      store.updateDocTabMarkdown(doc.id, text);
      store.setDocDirty(doc.id, true);
    }
    return true;
  }

  /** Resolves true when the canvas reached its target. */
  async write(): Promise<boolean> {
    if (this.documentTabId) return this.writeIntoDocument();
    const path = this.filePath;
    if (!path) return false;
    await backendCommands.writeFile(path, serializeCanvasDocument(this.model));
    return true;
  }

  async save(): Promise<void> {
    this.cancel();
    const tab = tabOf(this.tabId);
    if (this.documentTabId) {
      const written = this.writeIntoDocument();
      if (tab?.kind === 'doc') await hostServices().saveDocTab(tab.id);
      // Edits of an inline canvas whose document tab is gone have nowhere to go: they stay unsaved.
      if (written || tab?.kind === 'doc') this.markClean();
      else await hostServices().saveTabAs(this.tabId);
      return;
    }
    if (this.filePath) {
      await this.write();
      this.markClean();
      return;
    }
    await hostServices().saveTabAs(this.tabId);
  }
}

export function CanvasTab({
  tabId,
  active,
  onOpenFile,
}: {
  tabId: string;
  active: boolean;
  onOpenFile?(path: string): void;
}) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<CanvasViewHandle | null>(null);
  const target = useRef<CanvasTarget | null>(null);
  const openFile = useRef(onOpenFile);
  openFile.current = onOpenFile;

  useEffect(() => {
    const element = host.current;
    if (!element) return;
    const model = CanvasTarget.modelFor(tabId);
    const writer = new CanvasTarget(tabId, model);
    target.current = writer;
    let gone = false;
    void import('../view/mountCanvasView').then(({ mountCanvasView }) => {
      if (gone) return;
      view.current = mountCanvasView(element, model, {
        editable: true,
        onChange: () => writer.changed(),
        onOpenFile: (path) => openFile.current?.(path),
      });
    });
    return () => {
      gone = true;
      // A document's canvas must not lose the last edits when the editor closes.
      if (writer.pending && writer.documentTabId) {
        writer.cancel();
        writer.writeIntoDocument();
      }
      view.current?.destroy();
      view.current = null;
      element.replaceChildren();
    };
  }, [tabId]);

  useEffect(() => {
    if (!active) return;
    const globals = window as unknown as { __kovaCanvasModel?: CanvasModel };
    const publish = () => {
      setActiveCanvasView(view.current);
      if (target.current) globals.__kovaCanvasModel = target.current.model;
    };
    publish();
    const frame = requestAnimationFrame(publish);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        view.current?.clearSelection();
        return;
      }
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's') {
        event.preventDefault();
        event.stopPropagation();
        target.current?.save().catch((error) => console.error('[canvas] save failed', error));
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('keydown', onKey, true);
      setActiveCanvasView(null);
      if (globals.__kovaCanvasModel === target.current?.model) delete globals.__kovaCanvasModel;
    };
  }, [active]);

  return (
    <div className="kova-canvas-tab" data-canvas-tab={tabId}>
      <div ref={host} className="kova-canvas-stage" />
    </div>
  );
}
