// Installs the expression-driven blocks into the renderer: the chart compile
// pass, Mermaid diagrams, Vega charts, image fences and interact scenes.

import { setChartCompiler } from '../../render/pipeline/slots';
import { registerBlockHydrator } from '../../render/view/hydrators';
import { compileChartText } from './charts/compileChartFences';
import { hydrateImageBlocks } from './image/imageBlocks';
import './interact/interact.css';
import { hydrateInteractBlocks } from './interact/interactRuntime';
import { rerenderVegaBlocks } from './vega/vegaBlocks';
import { rerenderMermaidBlocks } from './mermaid/mermaidBlocks';

export function installTesselScenes(): void {
  setChartCompiler(compileChartText);
  registerBlockHydrator('mermaid', (body, context) => rerenderMermaidBlocks(body, context.theme, context.cancelled));
  registerBlockHydrator('vega', (body, context) => rerenderVegaBlocks(body, context.theme, context.cancelled));
  registerBlockHydrator('image', (body) => hydrateImageBlocks(body));
  registerBlockHydrator('interact', (body) => hydrateInteractBlocks(body));
}
