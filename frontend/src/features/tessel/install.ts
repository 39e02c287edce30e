// Installs the expression-driven blocks into the renderer: the chart compile
// pass, Mermaid diagrams, Vega charts, image fences and interact scenes.

import { setChartCompiler } from '../../render/pipeline/slots';
import { registerBlockHydrator } from '../../render/view/hydrators';
import { compileChartText } from './charts/compileChartFences';
import { hydrateImageBlocks, UNCLAIMED_IMAGE_FENCES } from './image/imageBlocks';
import './interact/interact.css';
import { hydrateInteractBlocks } from './interact/interactRuntime';
import { rerenderVegaBlocks, VEGA_BLOCKS } from './vega/vegaBlocks';
import { MERMAID_BLOCKS, rerenderMermaidBlocks } from './mermaid/mermaidBlocks';

export function installTesselScenes(): void {
  setChartCompiler(compileChartText);
  registerBlockHydrator(
    'mermaid',
    (body, context) => rerenderMermaidBlocks(body, context.theme, context.cancelled, context.editMode),
    MERMAID_BLOCKS,
  );
  registerBlockHydrator(
    'vega',
    (body, context) => rerenderVegaBlocks(body, context.theme, context.cancelled, context.editMode),
    VEGA_BLOCKS,
  );
  registerBlockHydrator('image', (body) => hydrateImageBlocks(body), UNCLAIMED_IMAGE_FENCES);
  // Ungated: each pass also hides a chart tooltip left from the body before.
  registerBlockHydrator('interact', (body) => hydrateInteractBlocks(body));
}
