// Plugs the container blocks into the pipeline's block slots (loaded with the
// pipeline) and their switching into the view's hydrators.

import { fillBlockSlotsOnLoad } from '../../../render/pipeline/slots';
import { registerBlockHydrator } from '../../../render/view/hydrators';
import { hydrateModals, hydrateSteppers, hydrateTabs, UNBOUND_STEPPERS, UNBOUND_TABS } from './switchHydrators';

export function installContainerBlocks(): void {
  fillBlockSlotsOnLoad(async () => (await import('./blockSteps')).fillContainerSlots());
  registerBlockHydrator('tabs', (body) => hydrateTabs(body), UNBOUND_TABS);
  registerBlockHydrator('stepper', (body) => hydrateSteppers(body), UNBOUND_STEPPERS);
  // Ungated: it also takes away the dialogs of a body written anew.
  registerBlockHydrator('modal', (body) => hydrateModals(body));
}
