import type { Root as HastRoot, Element, RootContent } from 'hast';
import type { Root as MdRoot } from 'mdast';
import { VFile as VFileClass, type VFile } from 'vfile';
import { containerBlockSteps } from './slots';
import { softLineBreaks } from './softLineBreaks';
import { headingIds } from './headingIds';
import { blockSourceAttributes } from './blockSourceAttributes';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { safeUrls } from './safeUrls';
import { highlightMarks } from '../extensions/highlightMarks';
import { wikiLinks } from '../extensions/wikiLinks';
import { atomicMath, displayMathPromotion, inlineMathGuard, tableMath } from '../extensions/math';
import {
  highlightStepsIfLoaded,
  loadPipelineSteps,
  loadPipelineStepsFor,
  mathStepsIfLoaded,
  type CoreSteps,
} from './loadedSteps';
import { mathFromCache, mathToCache, whenMathLeft } from '../extensions/mathCache';
import { runelGrammar } from '../extensions/runelGrammar';
import { chunkFacts, dropFootnoteCalls, rawHtmlAsText, type ChunkFacts } from './chunkFacts';
import { emailLiteralGate } from './emailLiteralGate';

export interface DocProcessorOptions {
  dangerousHtml?: boolean;
  interactiveTasks?: boolean;
  wikilinks?: boolean;
}

/** One synchronous run over a chunk of a document, not yet sanitized. */
export interface ChunkRun extends ChunkFacts {
  html: string;
  rawHtml: boolean;
}

/** A chunk's syntax tree, parsed and waiting for the rest of the chain. */
export interface ParsedChunk {
  file: VFile;
  tree: unknown;
}

export interface DocProcessor {
  process(text: string): Promise<string>;
  /**
   * Resolves once the libraries are loaded that a run over `text` needs (every library when no text
   * is given); `runChunk` needs it.
   */
  ready(text?: string): Promise<void>;
  /** Runs the chain over a chunk; text past `ownLength` is only context (link definitions). */
  runChunk(text: string, ownLength: number): ChunkRun;
  /** `runChunk` in two parts, so the page may get the thread between them: the parse is most of the work. */
  parseChunk(text: string, ownLength: number): ParsedChunk;
  finishChunk(parsed: ParsedChunk): ChunkRun;
  /** The syntax tree of a text, alone. */
  parseTree(text: string): MdRoot;
  /** A chunk whose tree was parsed by other means (see `parseTree`). */
  parsedChunk(text: string, ownLength: number, tree: MdRoot): ParsedChunk;
  /** Raw HTML is kept, so HTML that holds some must pass the sanitizer. */
  readonly keepsRawHtml: boolean;
  /** What it was made with: a rendering worker makes the same pipeline from them. */
  readonly options: Readonly<DocProcessorOptions>;
}

/** Fence languages that highlighting leaves alone. */
export const plainTextLanguages = ['mermaid', 'vega-lite', 'vega', 'interact', 'image', 'canvas', 'graph'];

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

type HastStep = (tree: HastRoot, file: VFile) => void;

/** Thrown by a run that meets work for a library its text was not expected to need. */
export class StepsNotLoaded extends Error {}

function holdsHighlightable(node: HastRoot | Element): boolean {
  return (node.children as RootContent[]).some((child) => {
    if (child.type !== 'element') return false;
    if (node.type === 'element' && node.tagName === 'pre' && child.tagName === 'code') {
      const classes = child.properties.className;
      if (Array.isArray(classes) && classes.some((c) => /^(language|lang)-/.test(String(c)))) return true;
    }
    return holdsHighlightable(child);
  });
}

/**
 * A step made once its library has loaded (`make` gives null before that); until then a tree the
 * step has no work in passes, and one it has work in throws.
 */
function stepOnceLoaded(make: () => HastStep | null, hasWork: (tree: HastRoot) => boolean, library: string): HastStep {
  let run: HastStep | null = null;
  return (tree, file) => {
    run ??= make();
    if (run) run(tree, file);
    else if (hasWork(tree)) throw new StepsNotLoaded(`the ${library} is not loaded`);
  };
}

/** The highlighter's step; before its library loads only code-free trees pass. */
function highlighting(): HastStep {
  return stepOnceLoaded(
    () => {
      const steps = highlightStepsIfLoaded();
      const languages = { ...steps?.commonGrammars, runel: runelGrammar };
      return steps && (steps.rehypeHighlight({ plainText: plainTextLanguages, languages }) as HastStep);
    },
    holdsHighlightable,
    'code highlighter',
  );
}

/** The math typesetter's step; `whenMathLeft` calls it only for a tree with formulas to set. */
function typesetting(): HastStep {
  return stepOnceLoaded(
    () => (mathStepsIfLoaded()?.rehypeKatex() as HastStep) ?? null,
    () => true,
    'math typesetter',
  );
}

// The chain mixes steps of both trees; its static types cannot follow them.
interface Chain {
  use(plugin: unknown, options?: unknown): Chain;
  process(text: string): Promise<VFile>;
  parse(file: VFile): unknown;
  runSync(tree: unknown, file: VFile): unknown;
  stringify(tree: unknown, file: VFile): unknown;
  freeze(): Chain;
}

function buildChain(options: DocProcessorOptions, steps: CoreSteps): Chain {
  const dangerousHtml = options.dangerousHtml === true;
  return (steps.unified() as unknown as Chain)
    .use(steps.remarkParse)
    .use(steps.remarkGfm)
    .use(emailLiteralGate)
    .use(rawHtmlAsText)
    .use(containerBlockSteps)
    .use(steps.remarkMath)
    .use(inlineMathGuard)
    .use(displayMathPromotion)
    .use(highlightMarks)
    .use(options.wikilinks ? wikiLinks : passThrough)
    .use(softLineBreaks)
    .use(headingIds)
    .use(blockSourceAttributes)
    .use(chunkFacts)
    .use(steps.remarkRehype, { allowDangerousHtml: dangerousHtml })
    .use(dropFootnoteCalls)
    .use(enableTaskBoxes(options.interactiveTasks === true))
    .use(highlighting)
    .use(atomicMath)
    .use(mathFromCache)
    .use(whenMathLeft(typesetting))
    .use(mathToCache)
    .use(dangerousHtml ? tableMath : passThrough)
    .use(dangerousHtml ? noteRawHtml : passThrough)
    .use(safeUrls)
    .use(steps.rehypeStringify, { allowDangerousHtml: dangerousHtml })
    .freeze();
}

export function createDocProcessor(options: DocProcessorOptions = {}): DocProcessor {
  let chain: Chain | null = null;
  const ready = async (text?: string) => {
    const steps = text === undefined ? await loadPipelineSteps() : await loadPipelineStepsFor(text);
    chain ??= buildChain(options, steps);
  };
  return {
    keepsRawHtml: options.dangerousHtml === true,
    options: { ...options },
    ready,
    async process(text: string): Promise<string> {
      await ready(text);
      const file = await chain!.process(text);
      const html = String(file);
      return file.data.rawHtml ? sanitizeDocumentHtml(html) : html;
    },
    runChunk(text: string, ownLength: number): ChunkRun {
      return this.finishChunk(this.parseChunk(text, ownLength));
    },
    parseChunk(text: string, ownLength: number): ParsedChunk {
      return this.parsedChunk(text, ownLength, this.parseTree(text));
    },
    parseTree(text: string): MdRoot {
      if (!chain) throw new Error('the document pipeline is not loaded yet');
      return chain.parse(new VFileClass(text)) as MdRoot;
    },
    parsedChunk(text: string, ownLength: number, tree: MdRoot): ParsedChunk {
      const file = new VFileClass(text);
      file.data.ownLength = ownLength;
      return { file, tree };
    },
    finishChunk({ file, tree }: ParsedChunk): ChunkRun {
      if (!chain) throw new Error('the document pipeline is not loaded yet');
      const html = String(chain.stringify(chain.runSync(tree, file), file));
      const facts = file.data.chunkFacts as ChunkFacts;
      return { html, rawHtml: file.data.rawHtml === true, ...facts };
    },
  };
}

export const localDocProcessor = createDocProcessor({ dangerousHtml: true, interactiveTasks: true, wikilinks: true });
export const cloudDocProcessor = createDocProcessor({ dangerousHtml: false, wikilinks: true });
