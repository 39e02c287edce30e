// Canvas documents: the model and its line format, canvases from data and
// templates, the canvas tab and the read-only canvases of rendered documents.
// The view itself loads on first use.

import './canvas.css';
import { ensureZephFolder } from '../../core/documents/documents';
import { backendCommands } from '../../core/channel/backendCommands';
import { bytesToBase64 } from '../../core/channel/base64';
import { registerFileDropHandler } from '../../core/host/fileDrops';
import { hostServices } from '../../core/host/hostServices';
import { registerTabKind, type TabViewProps } from '../../core/registries/tabKinds';
import { canvasTemplates, provideSeams, provideSeamViews, type SeamFunctions } from '../../core/seams';
import { imageMimeTypes, isImageFile } from '../../render';
import { lazyBlockHydrator, registerBlockHydrator } from '../../render/view/hydrators';
import { LazyCanvasTab, loadCanvasFenceHydrator, UNCLAIMED_CANVAS_FENCES } from './lazyParts';
import { canvasFromRunel, canvasModelFromData } from './model/canvasBuilders';
import { isCanvasDocument, newCanvasModel } from './model/canvasDocuments';
import type { CanvasModel } from './model/canvasModel';
import { CANVAS_TEMPLATES } from './model/canvasTemplates';
import { serializeCanvas } from './model/lineFormat';
import { activeCanvasView } from './view/slots';

const CanvasTabView = ({ tab, active, openFile }: TabViewProps) => (
  <LazyCanvasTab
    tabId={tab.id}
    active={active}
    onOpenFile={(path) => void openFile(path).catch(() => {})}
    ensureZephFolder={ensureZephFolder}
  />
);

/** A canvas document in edit mode: its canvas is edited in place and saved with the document. */
const DocumentCanvasView = ({ tabId, active }: { tabId: string; active: boolean }) => (
  <LazyCanvasTab
    tabId={tabId}
    active={active}
    onOpenFile={(path) =>
      void hostServices()
        .openFile(path)
        .catch(() => {})
    }
    onDocSave={(id) => hostServices().saveDocTab(id)}
  />
);

const extensionOf = (path: string) => path.slice(path.lastIndexOf('.') + 1).toLowerCase();

/**
 * Image files dropped on the window go into the active canvas, each read as a data URL. The
 * user named these files by dropping them: they are read wherever they are, as a dropped
 * document is, not only inside the web view's file scope. A file that cannot be read is left.
 */
export function placeDroppedImages(paths: string[]): boolean {
  const view = activeCanvasView();
  if (!view || !isImageFile(paths[0])) return false;
  for (const path of paths.filter(isImageFile)) {
    backendCommands.readFileBytes(path).then(
      (bytes) => view.addImage(`data:${imageMimeTypes[extensionOf(path)]};base64,${bytesToBase64(bytes)}`),
      (err: unknown) => console.error('[canvas] dropped image unreadable', err),
    );
  }
  return true;
}

export function installCanvas(): void {
  registerFileDropHandler(placeDroppedImages);
  provideSeams({
    isCanvasDocument,
    newCanvasModel,
    serializeCanvas: serializeCanvas as (model: unknown) => string,
    canvasModelFromData,
    canvasFromRunel,
  } as Partial<SeamFunctions>);
  provideSeamViews({ CanvasView: DocumentCanvasView });
  canvasTemplates.push(...CANVAS_TEMPLATES);
  registerTabKind({ id: 'canvas', view: CanvasTabView });
  registerBlockHydrator('canvas', lazyBlockHydrator(loadCanvasFenceHydrator), UNCLAIMED_CANVAS_FENCES);
}

export type { CanvasModel };
