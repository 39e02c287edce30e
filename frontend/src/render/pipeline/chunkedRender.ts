// Renders a document chunk by chunk: each chunk's HTML is kept by its text and what it reads
// from the rest of the document, so an edit renders only the chunks it touched; block indexes,
// task lines and heading ids are filled in document-wide when the chunks are joined. The work
// runs in slices that give the page back between them, the first screen showing after the first.
import type { Heading } from '../types';
import type { ChunkRun, DocProcessor } from './createDocProcessor';
import {
  chunkRunOn,
  headingList,
  placeholderPattern,
  reservedCharacters,
  setChunkRun,
  setRawHtmlAsText,
  setSoftLineBreaks,
} from './runState';
import {
  definitionsFor,
  joinChunks,
  restoreCappedMarks,
  scanDefinitions,
  splitChunks,
  type Chunk,
  repeatMark,
  withoutRepeats,
  type Definitions,
} from './chunks';
import { createHeadingSlugger } from './headingIds';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { rememberPieces } from './renderedPieces';
import { mathBudgetSpent, startMathBudget } from '../extensions/mathCache';

export interface ChunkedResult {
  html: string;
  headings: Heading[];
  /** The HTML of each chunk, in order; joined they are `html`. */
  pieces: string[];
}

export interface RenderControl {
  /** Called once with the first chunks when the rest needs more slices. */
  firstScreen?: (partial: ChunkedResult) => void;
  /** A later rendering replaced this one: stop at the next slice. */
  cancelled?: () => boolean;
  /** Told the milliseconds of each slice of work (for measuring). */
  sliceDone?: (ms: number) => void;
}

/** Thrown by a rendering that a later one replaced before it finished. */
export class RenderSuperseded extends Error {
  constructor() {
    super('rendering superseded');
  }
}

/** Shown in place of what went past one of the rendering bounds. */
export const boundNotice =
  '<div class="qn-render-bound">⊘ Part of this section goes past what a document may hold (nesting too deep, or too many formulas) and is shown as text.</div>';

interface ChunkResult {
  html: string;
  blocks: number;
  headings: Heading[];
  definitions: string[];
  open: boolean;
  bounded: boolean;
  joined?: { signature: string; html: string };
}

const SLICE_MS = 12;
const caches = new WeakMap<DocProcessor, Map<string, ChunkResult>>();

function cacheOf(processor: DocProcessor): Map<string, ChunkResult> {
  let cache = caches.get(processor);
  if (!cache) {
    cache = new Map();
    caches.set(processor, cache);
  }
  return cache;
}

/** Drops every kept chunk of a pipeline, so its next rendering starts cold. */
export function forgetChunks(processor: DocProcessor): void {
  cacheOf(processor).clear();
}

function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });
}

function runOne(processor: DocProcessor, chunk: Chunk, context: string, softBreaks: boolean): ChunkResult {
  const text = context ? `${chunk.text}${chunk.text.endsWith('\n') ? '' : '\n'}\n${context}\n` : chunk.text;
  const wasChunkRun = chunkRunOn();
  setSoftLineBreaks(softBreaks);
  setChunkRun(true);
  setRawHtmlAsText(chunk.htmlAsText);
  startMathBudget();
  let run: ChunkRun;
  try {
    run = processor.runChunk(text, chunk.text.length);
  } finally {
    setChunkRun(wasChunkRun);
    setRawHtmlAsText(false);
  }
  const headings = headingList.map((h) => ({ ...h }));
  const html = run.rawHtml && processor.keepsRawHtml ? sanitizeDocumentHtml(run.html) : run.html;
  return {
    html,
    blocks: run.blocks,
    headings,
    definitions: run.definitions,
    open: run.open,
    bounded: chunk.capped || chunk.htmlAsText || mathBudgetSpent(),
  };
}

interface Run {
  processor: DocProcessor;
  softBreaks: boolean;
  definitions: Definitions;
  used: Set<string>;
}

function renderChunk(run: Run, whole: Chunk, withContext = true): ChunkResult {
  const text = withoutRepeats(whole, run.definitions);
  const chunk = text === whole.text ? whole : { ...whole, text };
  const context = withContext ? definitionsFor(chunk.text, run.definitions) : '';
  const key = `${run.softBreaks ? 's' : 'h'}${chunk.htmlAsText ? 't' : ''}${chunk.capped ? 'c' : ''}\u0001${context}\u0001${chunk.text}`;
  const cache = cacheOf(run.processor);
  let result = cache.get(key);
  if (!result) {
    result = runOne(run.processor, chunk, context, run.softBreaks);
    cache.set(key, result);
  }
  run.used.add(key);
  return result;
}

/** Joins the chunks rendered so far with document-wide indexes, lines and heading ids. */
function join(chunks: Chunk[], results: ChunkResult[]): ChunkedResult {
  const slug = createHeadingSlugger();
  const headings: Heading[] = [];
  const pieces: string[] = [];
  let blockOffset = 0;
  let written = false;
  results.forEach((result, i) => {
    const chunk = chunks[i];
    const texts = result.headings.map((h) => (chunk.capped ? restoreCappedMarks(h.text) : h.text));
    const ids = texts.map((text) => slug(text));
    const signature = `${blockOffset}|${chunk.lineOffset}|${ids.join('\u0001')}`;
    if (result.joined?.signature !== signature) {
      let html = result.html.replace(placeholderPattern, (_m, block?: string, line?: string, heading?: string) => {
        if (block !== undefined) return String(Number(block) + blockOffset);
        if (line !== undefined) return String(Number(line) + chunk.lineOffset);
        return ids[Number(heading)];
      });
      if (chunk.capped) html = restoreCappedMarks(html);
      if (result.bounded) html = boundNotice + html;
      result.joined = { signature, html };
    }
    // The converter puts a line break between top-level elements; empty chunks (only
    // definitions) print nothing and take none.
    const html = result.joined.html;
    pieces.push(html !== '' && written ? `\n${html}` : html);
    if (html !== '') written = true;
    result.headings.forEach((h, k) => headings.push({ level: h.level, text: texts[k], id: ids[k] }));
    blockOffset += result.blocks;
  });
  const html = pieces.join('');
  rememberPieces(html, pieces);
  return { html, headings, pieces };
}

function sameDefinitions(results: ChunkResult[], definitions: Definitions): boolean {
  const found = new Set<string>();
  for (const r of results) for (const id of r.definitions) if (!id.includes(repeatMark)) found.add(id.toLowerCase());
  if (found.size !== definitions.lines.size) return false;
  for (const label of definitions.lines.keys()) if (!found.has(label.toLowerCase())) return false;
  return true;
}

/** A text that holds the placeholder characters themselves renders in one plain run. */
function plainRun(processor: DocProcessor, text: string, softBreaks: boolean): ChunkedResult {
  setSoftLineBreaks(softBreaks);
  const run = processor.runChunk(text, text.length);
  const headings = headingList.map((h) => ({ ...h }));
  const html = run.rawHtml && processor.keepsRawHtml ? sanitizeDocumentHtml(run.html) : run.html;
  return { html, headings, pieces: [html] };
}

function evict(run: Run): void {
  const cache = cacheOf(run.processor);
  if (cache.size <= run.used.size * 2 + 512) return;
  for (const key of cache.keys()) if (!run.used.has(key)) cache.delete(key);
}

/** Renders a document's processed text; the result equals one run of the pipeline over it. */
export async function renderChunked(
  processor: DocProcessor,
  text: string,
  softBreaks: boolean,
  control: RenderControl = {},
): Promise<ChunkedResult> {
  await processor.ready();
  const started = performance.now();
  if (reservedCharacters.test(text)) return plainRun(processor, text, softBreaks);
  const definitions = scanDefinitions(text);
  let chunks = splitChunks(text, processor.keepsRawHtml);
  const run: Run = { processor, softBreaks, definitions, used: new Set() };
  if (definitions.wholeDocument) {
    chunks = [chunks.reduce(joinChunks)];
    definitions.lines.clear();
    definitions.repeats.clear();
  }
  const results: ChunkResult[] = [];
  let sliceStart = started;
  let shown = false;
  for (let i = 0; i < chunks.length; i++) {
    let result = renderChunk(run, chunks[i]);
    while (result.open) {
      if (i + 1 < chunks.length) {
        chunks[i] = joinChunks(chunks[i], chunks[i + 1]);
        chunks.splice(i + 1, 1);
        result = renderChunk(run, chunks[i]);
      } else {
        result = renderChunk(run, chunks[i], false);
        break;
      }
    }
    results.push(result);
    if (i + 1 < chunks.length && performance.now() - sliceStart > SLICE_MS) {
      if (!shown && control.firstScreen) {
        shown = true;
        control.firstScreen(join(chunks, results));
      }
      control.sliceDone?.(performance.now() - sliceStart);
      await yieldToPage();
      if (control.cancelled?.()) throw new RenderSuperseded();
      sliceStart = performance.now();
    }
  }
  if (!sameDefinitions(results, definitions)) {
    // A definition the line scan could not place (inside a quote, a list or a code block):
    // only the whole text tells which definitions there are.
    run.definitions = { lines: new Map(), repeats: new Set(), wholeDocument: true };
    const whole = [chunks.reduce(joinChunks)];
    const out = join(whole, [renderChunk(run, whole[0], false)]);
    evict(run);
    return out;
  }
  evict(run);
  const out = join(chunks, results);
  control.sliceDone?.(performance.now() - sliceStart);
  return out;
}
