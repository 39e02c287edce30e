// Plugs the container blocks into the pipeline's block slots and their
// switching into the view's hydrators.

import { fillBlockSlot } from '../../../render/pipeline/slots';
import type { TreeTransform } from '../../../render/pipeline/slots';
import { registerBlockHydrator } from '../../../render/view/hydrators';
import { annotateBlocks } from './annotate';
import { calloutBlocks } from './callouts';
import { layoutGridBlocks } from './layoutGrid';
import { modalBlocks, stepperBlocks, tabsBlocks, timelineBlocks } from './switchBlocks';
import { hydrateModals, hydrateSteppers, hydrateTabs } from './switchHydrators';
import './containers.css';

const asTransform = (plugin: () => unknown) => plugin() as TreeTransform;

export function installContainerBlocks(): void {
  fillBlockSlot('calloutBlocks', asTransform(calloutBlocks));
  fillBlockSlot('layoutGridBlocks', asTransform(layoutGridBlocks));
  fillBlockSlot('annotateBlocks', asTransform(annotateBlocks));
  fillBlockSlot('tabsBlocks', asTransform(tabsBlocks));
  fillBlockSlot('stepperBlocks', asTransform(stepperBlocks));
  fillBlockSlot('timelineBlocks', asTransform(timelineBlocks));
  fillBlockSlot('modalBlocks', asTransform(modalBlocks));
  registerBlockHydrator('tabs', (body) => hydrateTabs(body));
  registerBlockHydrator('stepper', (body) => hydrateSteppers(body));
  registerBlockHydrator('modal', (body) => hydrateModals(body));
}
