// Plugs the container blocks into the pipeline's block slots (loaded with the
// pipeline) and their switching into the view's hydrators.

import { fillBlockSlotsOnLoad } from '../../../render/pipeline/slots';
import { registerBlockHydrator } from '../../../render/view/hydrators';
import { hydrateModals, hydrateSteppers, hydrateTabs } from './switchHydrators';

export function installContainerBlocks(): void {
  fillBlockSlotsOnLoad(async () => (await import('./blockSteps')).fillContainerSlots());
  registerBlockHydrator('tabs', (body) => hydrateTabs(body));
  registerBlockHydrator('stepper', (body) => hydrateSteppers(body));
  registerBlockHydrator('modal', (body) => hydrateModals(body));
}
