// The container blocks' pipeline steps and their look, loaded with the pipeline's libraries.

import { fillBlockSlot, type TreeTransform } from '../../../render/pipeline/slots';
import { annotateBlocks } from './annotate';
import { calloutBlocks } from './callouts';
import './containers.css';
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
