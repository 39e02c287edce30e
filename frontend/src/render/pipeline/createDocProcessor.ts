import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkRehype from 'remark-rehype';
import rehypeHighlight from 'rehype-highlight';
import rehypeKatex from 'rehype-katex';
import rehypeStringify from 'rehype-stringify';
import { common } from 'lowlight';
import type { Root as HastRoot, Element, RootContent } from 'hast';
import type { VFile } from 'vfile';
import { blockSlot } from './slots';
import { softLineBreaks } from './softLineBreaks';
import { headingIds } from './headingIds';
import { blockSourceAttributes } from './blockSourceAttributes';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { safeUrls } from './safeUrls';
import { highlightMarks } from '../extensions/highlightMarks';
import { wikiLinks } from '../extensions/wikiLinks';
import { atomicMath, displayMathPromotion, inlineMathGuard, tableMath } from '../extensions/math';
import { runelGrammar } from '../extensions/runelGrammar';

export interface DocProcessorOptions {
  dangerousHtml?: boolean;
  interactiveTasks?: boolean;
  wikilinks?: boolean;
}

export interface DocProcessor {
  process(text: string): Promise<string>;
}

/** Fence languages that highlighting leaves alone. */
export const plainTextLanguages = ['mermaid', 'vega-lite', 'vega', 'interact', 'image', 'canvas', 'graph'];

export const highlightLanguages = { ...common, runel: runelGrammar };

function passThrough() {
  return () => undefined;
}

function enableTaskBoxes(on: boolean) {
  return () => (tree: HastRoot) => {
    if (!on) return;
    const visit = (node: HastRoot | Element) => {
      for (const child of node.children as RootContent[]) {
        if (child.type !== 'element') continue;
        if (child.tagName === 'input' && child.properties.type === 'checkbox') delete child.properties.disabled;
        visit(child);
      }
    };
    visit(tree);
  };
}

/** Marks on the file whether the tree holds raw HTML, which then gets cleaned. */
export function noteRawHtml() {
  return (tree: HastRoot, file: VFile) => {
    const visit = (node: HastRoot | Element): boolean =>
      (node.children as RootContent[]).some(
        (child) => child.type === 'raw' || (child.type === 'element' && visit(child)),
      );
    file.data.rawHtml = visit(tree);
  };
}

// The chain mixes steps of both trees; its static types cannot follow them.
interface Chain {
  use(plugin: unknown, options?: unknown): Chain;
  process(text: string): Promise<VFile>;
}

export function createDocProcessor(options: DocProcessorOptions = {}): DocProcessor {
  const dangerousHtml = options.dangerousHtml === true;
  const processor = (unified() as unknown as Chain)
    .use(remarkParse)
    .use(remarkGfm)
    .use(blockSlot('calloutBlocks'))
    .use(blockSlot('layoutGridBlocks'))
    .use(blockSlot('annotateBlocks'))
    .use(blockSlot('tabsBlocks'))
    .use(blockSlot('stepperBlocks'))
    .use(blockSlot('timelineBlocks'))
    .use(blockSlot('modalBlocks'))
    .use(remarkMath)
    .use(inlineMathGuard)
    .use(displayMathPromotion)
    .use(highlightMarks)
    .use(options.wikilinks ? wikiLinks : passThrough)
    .use(softLineBreaks)
    .use(headingIds)
    .use(blockSourceAttributes)
    .use(remarkRehype, { allowDangerousHtml: dangerousHtml })
    .use(enableTaskBoxes(options.interactiveTasks === true))
    .use(rehypeHighlight, { plainText: plainTextLanguages, languages: highlightLanguages })
    .use(atomicMath)
    .use(rehypeKatex)
    .use(dangerousHtml ? tableMath : passThrough)
    .use(dangerousHtml ? noteRawHtml : passThrough)
    .use(safeUrls)
    .use(rehypeStringify, { allowDangerousHtml: dangerousHtml });

  return {
    async process(text: string): Promise<string> {
      const file = await processor.process(text);
      const html = String(file);
      return file.data.rawHtml ? sanitizeDocumentHtml(html) : html;
    },
  };
}

export const localDocProcessor = createDocProcessor({ dangerousHtml: true, interactiveTasks: true, wikilinks: true });
export const cloudDocProcessor = createDocProcessor({ dangerousHtml: false, wikilinks: true });
