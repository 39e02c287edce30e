// Canvas documents: the model and its line format, canvases from data and
// templates, the canvas tab and the read-only canvases of rendered documents.
// The view itself loads on first use.

import './canvas.css';
import { ensureZephFolder } from '../../core/documents/documents';
import { hostServices } from '../../core/host/hostServices';
import { registerTabKind, type TabViewProps } from '../../core/registries/tabKinds';
import { canvasTemplates, provideSeams, provideSeamViews, type SeamFunctions } from '../../core/seams';
import { registerBlockHydrator } from '../../render/view/hydrators';
import { LazyCanvasTab, hydrateCanvasFencesLazily, UNCLAIMED_CANVAS_FENCES } from './lazyParts';
import { canvasFromRunel, canvasModelFromData } from './model/canvasBuilders';
import { isCanvasDocument, newCanvasModel } from './model/canvasDocuments';
import type { CanvasModel } from './model/canvasModel';
import { CANVAS_TEMPLATES } from './model/canvasTemplates';
import { serializeCanvas } from './model/lineFormat';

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

export function installCanvas(): void {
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
  registerBlockHydrator('canvas', hydrateCanvasFencesLazily, UNCLAIMED_CANVAS_FENCES);
}

export type { CanvasModel };
