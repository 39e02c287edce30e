// What a rendering worker's pipeline takes from Tessel: the container blocks' tree steps and the
// chart compile pass (container bodies are compiled as they are parsed). No styles, no views.

import { setChartCompiler } from '../../render/pipeline/slots';
import { compileChartText } from './charts/compileChartFences';
import { fillContainerSlots } from './containers/containerSteps';

export function installTesselWorkerSteps(): void {
  fillContainerSlots();
  setChartCompiler(compileChartText);
}
