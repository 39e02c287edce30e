// Canvas documents: the model and its line format, the canvas tab and its
// editing tools. Plugs into the frame as the "canvas" tab kind and the canvas
// seams.

import { registerTabKind, type TabViewProps } from '../../core/registries/tabKinds';
import { canvasTemplates, provideSeams, provideSeamViews } from '../../core/seams';
import { CANVAS_TEMPLATES, canvasModelFromData } from './canvasModel';
import { CanvasView } from './CanvasView';

const CanvasTabView = ({ tab, active }: TabViewProps) => <CanvasView tabId={tab.id} active={active} />;

export function installCanvas(): void {
  provideSeams({ canvasModelFromData });
  provideSeamViews({ CanvasView });
  canvasTemplates.push(...CANVAS_TEMPLATES);
  registerTabKind({ id: 'canvas', view: CanvasTabView });
}
