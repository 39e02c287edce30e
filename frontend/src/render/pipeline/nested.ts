import type { Plugin } from 'unified';
import type { Root, RootContent } from 'mdast';
import { blockSlot } from './slots';
import { softLineBreaks } from './softLineBreaks';
import { compileChartFences } from './slots';
import { highlightMarks } from '../extensions/highlightMarks';
import { wikiLinks } from '../extensions/wikiLinks';
import type { MdNode } from './mdastTypes';
import { loadedPipelineSteps } from './loadedSteps';
import { emailLiteralGate } from './emailLiteralGate';

type NestedStep = Plugin<[], Root>;

const registry: NestedStep[] = [
  blockSlot('calloutBlocks'),
  blockSlot('layoutGridBlocks'),
  blockSlot('annotateBlocks'),
  blockSlot('tabsBlocks'),
  blockSlot('stepperBlocks'),
  blockSlot('timelineBlocks'),
  blockSlot('modalBlocks'),
  highlightMarks,
  wikiLinks,
  softLineBreaks,
] as NestedStep[];

let nestedProcessor: ReturnType<typeof build> | null = null;

function build() {
  const steps = loadedPipelineSteps();
  let processor = steps.unified().use(steps.remarkParse).use(steps.remarkGfm).use(emailLiteralGate);
  for (const step of registry) processor = processor.use(step) as unknown as typeof processor;
  return processor;
}

export function registerNestedPlugin(step: NestedStep): void {
  registry.push(step);
  nestedProcessor = null;
}

function dropPositions(node: MdNode): void {
  delete node.position;
  node.children?.forEach(dropPositions);
}

/** Top-level nodes of a container's own Markdown, without positions (they are not positions of the document). */
export function parseNestedMarkdown(text: string): RootContent[] {
  if (text === '') return [];
  nestedProcessor ??= build();
  const source = compileChartFences(text);
  const tree = nestedProcessor.runSync(nestedProcessor.parse(source), source) as Root;
  tree.children.forEach((child) => dropPositions(child as MdNode));
  return tree.children;
}
