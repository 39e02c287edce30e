// The container blocks' pipeline steps alone, without their look: the page loads them with
// their style sheet (blockSteps.ts), a rendering worker on their own.

import { fillBlockSlot, type TreeTransform } from '../../../render/pipeline/slots';
import { annotateBlocks } from './annotate';
import { calloutBlocks } from './callouts';
import { layoutGridBlocks } from './layoutGrid';
import { modalBlocks, stepperBlocks, tabsBlocks, timelineBlocks } from './switchBlocks';

const asTransform = (plugin: () => unknown) => plugin() as TreeTransform;

export function fillContainerSlots(): void {
  fillBlockSlot('calloutBlocks', asTransform(calloutBlocks));
  fillBlockSlot('layoutGridBlocks', asTransform(layoutGridBlocks));
  fillBlockSlot('annotateBlocks', asTransform(annotateBlocks));
  fillBlockSlot('tabsBlocks', asTransform(tabsBlocks));
  fillBlockSlot('stepperBlocks', asTransform(stepperBlocks));
  fillBlockSlot('timelineBlocks', asTransform(timelineBlocks));
  fillBlockSlot('modalBlocks', asTransform(modalBlocks));
}
