import type { Root } from 'mdast';
import type { VFile } from 'vfile';

/** Block steps of the pipeline whose bodies are built elsewhere; each passes the tree through until filled. */
export type BlockSlot =
  | 'calloutBlocks'
  | 'layoutGridBlocks'
  | 'annotateBlocks'
  | 'tabsBlocks'
  | 'stepperBlocks'
  | 'timelineBlocks'
  | 'modalBlocks';

export type TreeTransform = (tree: Root, file: VFile) => void;

const filled = new Map<BlockSlot, TreeTransform>();

export function fillBlockSlot(slot: BlockSlot, transform: TreeTransform): void {
  filled.set(slot, transform);
}

let slotLoader: (() => Promise<void>) | null = null;
let slotsLoading: Promise<void> | null = null;

/** Fills block slots from a module loaded with the pipeline's libraries, off the main script. */
export function fillBlockSlotsOnLoad(loader: () => Promise<void>): void {
  slotLoader = loader;
  slotsLoading = null;
}

export function loadBlockSlots(): Promise<void> {
  if (!slotLoader) return Promise.resolve();
  slotsLoading ??= slotLoader();
  return slotsLoading;
}

export function blockSlot(slot: BlockSlot) {
  const step = () => (tree: Root, file: VFile) => filled.get(slot)?.(tree, file);
  Object.defineProperty(step, 'name', { value: slot });
  return step;
}

/** The container blocks' steps, in the order every Markdown chain runs them. */
export const containerBlockSteps = [
  blockSlot('calloutBlocks'),
  blockSlot('layoutGridBlocks'),
  blockSlot('annotateBlocks'),
  blockSlot('tabsBlocks'),
  blockSlot('stepperBlocks'),
  blockSlot('timelineBlocks'),
  blockSlot('modalBlocks'),
];

type ChartCompiler = (text: string) => string;
let chartCompiler: ChartCompiler = (text) => text;

/** Chart fences are compiled before a text reaches the pipeline; identity until the chart pass is installed. */
export function compileChartFences(text: string): string {
  return chartCompiler(text);
}

export function setChartCompiler(compiler: ChartCompiler): void {
  chartCompiler = compiler;
}
