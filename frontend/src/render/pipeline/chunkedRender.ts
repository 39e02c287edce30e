// Renders a document chunk by chunk: each chunk's HTML is kept by its text and what it reads
// from the rest of the document, so an edit renders only the chunks it touched; block indexes,
// task lines and heading ids are filled in document-wide when the chunks are joined. The work
// runs in slices that give the page back between them, the first screen showing after the first.
import type { Heading } from '../types';
import type { DocProcessor, ParsedChunk } from './createDocProcessor';
import { headingList, placeholderPattern, reservedCharacters, setSoftLineBreaks } from './runState';
import {
  chunksOf,
  definitionLabelAt,
  definitionsFor,
  joinChunks,
  lineAt,
  normalizeLabel,
  restoreCappedMarks,
  scanDefinitions,
  wholeDocumentDefinitions,
  type Chunk,
  repeatMark,
  withoutRepeats,
  type Definitions,
} from './chunks';
import { createHeadingSlugger } from './headingIds';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { withoutByteOrderMark } from './runDocPipeline';
import { joinListParts, listPartsOf, type ParsedPart } from './listParts';
import { rememberPieces, type PieceNumbers, type PieceShape } from './renderedPieces';
import { finishChunkJob, type ChunkJob, type ChunkJobResult } from './chunkJob';
import type { OwnDefinition } from './chunkFacts';
import { chunkWorkers, type ChunkWorkerPool } from './chunkWorkers';
import { FootnoteNumbering, footnoteCallsIn, noCalls, splitFootnotes, type FootnoteList } from './footnotePieces';
import { nextTask, timerTurn } from '../../core/host/nextTask';
import { windowPainted } from '../../core/host/revealWindow';

export interface ChunkedResult {
  html: string;
  headings: Heading[];
  /** The HTML of each chunk, in order; joined they are `html`. */
  pieces: string[];
}

export interface RenderControl {
  /**
   * Called with the first chunks when the rest needs more slices, then again each time the
   * rendering has grown by a quarter (by at least `PART_STEP` and at most `PART_MAX` characters
   * of HTML).
   */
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
  '<div class="qn-render-bound">⊘ Part of this section goes past what a document may hold (nesting too deep, too many formulas or too many marks of emphasis) and is shown as text.</div>';

interface ChunkResult {
  /** Not sanitized yet while `unclean`. */
  html: string;
  unclean: boolean;
  blocks: number;
  headings: Heading[];
  definitions: OwnDefinition[];
  contextReferences: string[];
  /** Identifiers of the footnotes the chunk defines; their list ends its HTML until it is joined. */
  footnotes: string[];
  open: boolean;
  bounded: boolean;
  // `separated` is the HTML after a line break, kept so that an unchanged piece is the same
  // string as before and the view compares it at once.
  joined?: { signature: string; html: string; separated?: string; notes?: FootnoteList };
  template?: Template;
  /** The safe ids of the footnotes its HTML calls, in order. */
  calls?: string[];
}

/**
 * A chunk's HTML cut at its placeholders: `texts[k + 1]` follows placeholder k, of `kinds[k]`
 * (block index, task line, heading id) and chunk-local `numbers[k]`. An edit renumbers every
 * chunk below it; a regular-expression replace with a callback per placeholder was a quarter of
 * that work on a megabyte of text, joining the cut pieces a third of the replace.
 */
interface Template {
  html: string;
  texts: string[];
  kinds: number[];
  numbers: number[];
}

/** The block indexes and task lines a template is filled in with at these offsets. */
function numbersOf({ kinds, numbers }: Template, blockOffset: number, lineOffset: number): PieceNumbers {
  const found: PieceNumbers = { 'block-index': [], 'task-line': [] };
  kinds.forEach((kind, k) => {
    if (kind === 0) found['block-index'].push(String(numbers[k] + blockOffset));
    else if (kind === 1) found['task-line'].push(String(numbers[k] + lineOffset));
  });
  return found;
}

function templateOf(result: ChunkResult): Template {
  if (result.template?.html !== result.html) result.template = cutTemplate(result.html);
  return result.template;
}

function cutTemplate(html: string): Template {
  const template: Template = { html, texts: [], kinds: [], numbers: [] };
  let last = 0;
  for (const m of html.matchAll(placeholderPattern)) {
    template.texts.push(html.slice(last, m.index));
    template.kinds.push(m[1] !== undefined ? 0 : m[2] !== undefined ? 1 : 2);
    template.numbers.push(Number(m[1] ?? m[2] ?? m[3]));
    last = m.index + m[0].length;
  }
  template.texts.push(html.slice(last));
  return template;
}

const SLICE_MS = 12;
// Before the window's first frame, giving the thread back only lets the window be drawn without
// its document, and drawn again once the document is in: at start-up, the first chunk of a launch
// document yielded, and came 100-200 ms later, after that frame. Until the first part is shown
// it may take a long task's length then. So may a first screen's slice before its first chunk is
// joined: giving the thread back there only drew the page as it was, a frame of 10-16 ms each time
// before the first chunk of a long document was shown.
const BEFORE_FIRST_FRAME_SLICE_MS = 48;
// Before that frame, a first screen shorter than `PAGE_FIRST` is not shown on its own either:
// giving the thread back let the start-up's other work in first, and a launch note of 3.6 KB
// came in two parts 260 ms apart. The slice runs on until the first screen is whole, this long
// at most.
const WHOLE_FIRST_SCREEN_SLICE_MS = 150;
// A long document goes onto the page in parts as it renders: written at once, the first style
// and layout of its elements were one task of seconds (1.3-2.6 s for 256 KB). Growing by a
// quarter keeps the number of parts, and the page's work on each, small. The first style and
// layout of a part cost the web view 1-3 ms per KB of its HTML, so a part holds no more than
// `PART_MAX`: later parts of a megabyte of text grew to 200-400 KB, each a task of a second.
const PART_STEP = 65_536;
const PART_MAX = 131_072;
/** The chain after the parse takes about this part of the parse's time, as measured on real documents. */
const REST_OF_CHAIN = 0.25;
// A note this short goes onto the page in two parts at most, its first screen and the rest: each
// part shown meant a frame, a write and a layout of its own, which cost a 20 KB note more than
// rendering it (8-20 parts, its last line 200-330 ms after a one-line note's). Its rest renders
// in one slice of at most this long, the page's frame coming when it is done.
const SHORT_TEXT = 48 * 1024;
const SHORT_REST_SLICE_MS = 80;
/** A text past this many characters starts rendering in a task of its own. */
const BIG_TEXT = 256 * 1024;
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

/** Times the slices of one rendering and learns how long its chunks take per character. */
class Slicer {
  private sliceStart: number;
  private spentMs = 0;
  private chars = 0;

  constructor(
    started: number,
    private readonly control: RenderControl,
    /** The milliseconds the current slice may run. */
    private readonly budget: () => number,
  ) {
    this.sliceStart = started;
  }

  /** Milliseconds cleaning a result is likely to take: none once it is clean. */
  cleaning(result: ChunkResult): number {
    return result.unclean ? this.estimate(result.html.length / 4) : 0;
  }

  /** Milliseconds a step over this many characters is likely to take. */
  estimate(characters: number): number {
    // Until a few chunks were timed, a rate measured on real documents.
    const rate = this.chars >= 4096 ? this.spentMs / this.chars : 0.004;
    return characters * rate;
  }

  record(characters: number, ms: number): void {
    this.spentMs += ms;
    this.chars += characters;
  }

  /** Whether a step of `estimate` ms would carry a slice that has done some work past its budget. */
  wouldOverrun(estimate: number): boolean {
    const spent = performance.now() - this.sliceStart;
    const budget = this.budget();
    return spent > budget || (spent > 1 && spent + estimate > budget);
  }

  async next(): Promise<void> {
    this.done();
    await nextTask();
    await timerTurn();
    if (this.control.cancelled?.()) throw new RenderSuperseded();
    this.sliceStart = performance.now();
  }

  done(): void {
    this.control.sliceDone?.(performance.now() - this.sliceStart);
  }

  /** Waits for `work` done elsewhere: the slice ends before the wait and a new one starts after it. */
  async wait<T>(work: Promise<T>): Promise<T> {
    this.done();
    const out = await work;
    await timerTurn();
    if (this.control.cancelled?.()) throw new RenderSuperseded();
    this.sliceStart = performance.now();
    return out;
  }
}

/** A chunk's text with the definitions it names from elsewhere after it. */
function textOf(chunk: Chunk, context: string): string {
  return context ? `${chunk.text}${chunk.text.endsWith('\n') ? '' : '\n'}\n${context}\n` : chunk.text;
}

function parseOne(processor: DocProcessor, chunk: Chunk, context: string): ParsedChunk {
  return processor.parseChunk(textOf(chunk, context), chunk.text.length);
}

/** A chunk's result as the renderer keeps it. */
function resultOf(processor: DocProcessor, chunk: Chunk, out: ChunkJobResult): ChunkResult {
  return {
    html: out.html,
    unclean: out.rawHtml && processor.keepsRawHtml,
    blocks: out.blocks,
    headings: out.headings,
    definitions: out.definitions,
    contextReferences: out.contextReferences,
    footnotes: out.footnotes,
    open: out.open,
    bounded: chunk.capped || chunk.htmlAsText || out.mathSpent,
  };
}

/** The chain after the parse, with the run's switches set around it. */
function finishOne(run: Run, chunk: Chunk, parsed: ParsedChunk): ChunkResult {
  const { processor, softBreaks } = run;
  const switches = { softBreaks, htmlAsText: chunk.htmlAsText, footnotesApart: footnotesApart(run) };
  return resultOf(processor, chunk, finishChunkJob(processor, parsed, switches));
}

interface Run {
  processor: DocProcessor;
  softBreaks: boolean;
  definitions: Definitions;
  used: Set<string>;
}

/** Chunks of a document rendered in several list their footnotes apart, for the joiner. */
function footnotesApart(run: Run): boolean {
  return !run.definitions.wholeDocument;
}

interface Pending {
  chunk: Chunk;
  context: string;
  key: string;
}

/** What rendering a chunk takes: its text with repeats made harmless, its context and cache key. */
function prepare(run: Run, whole: Chunk, withContext = true): Pending {
  const text = withoutRepeats(whole, run.definitions);
  const chunk = text === whole.text ? whole : { ...whole, text };
  const context = withContext ? definitionsFor(chunk.text, run.definitions) : '';
  const key = `${run.softBreaks ? 's' : 'h'}${chunk.htmlAsText ? 't' : ''}${chunk.capped ? 'c' : ''}${footnotesApart(run) ? 'f' : ''}\u0001${context}\u0001${chunk.text}`;
  return { chunk, context, key };
}

function cached(run: Run, pending: Pending): ChunkResult | undefined {
  return cacheOf(run.processor).get(pending.key);
}

function keep(run: Run, pending: Pending, result: ChunkResult): ChunkResult {
  cacheOf(run.processor).set(pending.key, result);
  run.used.add(pending.key);
  return result;
}

/** The chunk's result, maybe not sanitized yet (see `clean`), in one go. */
function renderPrepared(run: Run, pending: Pending): ChunkResult {
  const result = cached(run, pending);
  if (result) {
    run.used.add(pending.key);
    return result;
  }
  const parsed = parseOne(run.processor, pending.chunk, pending.context);
  return keep(run, pending, finishOne(run, pending.chunk, parsed));
}

/** Sanitizes a result's HTML once; kept results are cleaned in place. */
function clean(result: ChunkResult): ChunkResult {
  if (result.unclean) {
    result.html = sanitizeDocumentHtml(result.html);
    result.unclean = false;
  }
  return result;
}

function renderChunk(run: Run, whole: Chunk, withContext = true): ChunkResult {
  return renderPrepared(run, prepare(run, whole, withContext));
}

// A rendering hands chunks to the workers only once it has met this many characters it must
// render: an edit renders its few chunks on the page at once, and the first screen is drawn
// there while the workers start.
const PAGE_FIRST = 4 * 1024;
// Characters of chunks in one request to a worker: a short note is cut finer, so that the
// workers and the page share it.
const BATCH_CHARS = 16 * 1024;
const BATCH_CHARS_MIN = 2 * 1024;
// Characters waiting for or in each worker: enough that none runs dry while the page spends a
// few hundred milliseconds putting a part of the document on the page. Until the first screen
// is shown, each gets one batch: cutting and sending all of them came first and put the first
// screen off by 12-16 ms.
const AHEAD_PER_WORKER = 96 * 1024;
/** How far ahead of the chunk being joined chunks are read for the workers. */
const AHEAD_CHARS = 1024 * 1024;

interface FarmedChunk {
  result: Promise<ChunkResult | null>;
  settled: boolean;
  /** Takes the chunk's batch back if no worker has started it: true, and the page renders it. */
  reclaim(): boolean;
}

/** Keeps what the workers rendered of `batch` in the chunk cache; undefined when no worker rendered it. */
function keepWorkerResults(
  processor: DocProcessor,
  batch: Pending[],
  outs: ChunkJobResult[] | null,
): ChunkResult[] | undefined {
  return outs?.map((out, k) => {
    const result = resultOf(processor, batch[k].chunk, out);
    cacheOf(processor).set(batch[k].key, result);
    return result;
  });
}

/** What a worker is handed to render a chunk. */
function jobOf(run: Run, { chunk, context }: Pending): ChunkJob {
  return {
    text: textOf(chunk, context),
    ownLength: chunk.text.length,
    softBreaks: run.softBreaks,
    htmlAsText: chunk.htmlAsText,
    footnotesApart: footnotesApart(run),
  };
}

/**
 * Renders chunks on the workers, a batch to a request, into the chunk cache; settles once every
 * request is answered. A chunk no worker rendered is left to the page.
 */
function renderOnWorkers(pool: ChunkWorkerPool, run: Run, pendings: Pending[]): Promise<void> {
  const { processor } = run;
  const owner = {};
  const answered: Promise<void>[] = [];
  for (let from = 0; from < pendings.length;) {
    let to = from;
    for (let chars = 0; to < pendings.length && (to === from || chars < BATCH_CHARS); to++)
      chars += pendings[to].chunk.text.length;
    const batch = pendings.slice(from, to);
    const job = pool.render(
      processor.options,
      batch.map((pending) => jobOf(run, pending)),
      owner,
    );
    answered.push(job.results.then((outs) => void keepWorkerResults(processor, batch, outs)));
    from = to;
  }
  return Promise.all(answered).then(() => undefined);
}

/**
 * Sends the chunks ahead of the one being joined to the rendering workers, a batch at a time,
 * so several render at once off the page's thread. Results go into the chunk cache as they
 * come, so a rendering that replaced this one finds them too.
 */
class Farm {
  private readonly farmed = new Map<string, FarmedChunk>();
  /** The batches sent, oldest first, with the way to take each back. */
  private readonly sent: { pendings: Pending[]; reclaim: () => boolean }[] = [];
  private readonly owner = {};
  private batch: Pending[] = [];
  private batchChars = 0;
  private next = 0;
  private toRender = 0;
  private waitingChars = 0;
  private readonly batchLimit: number;
  private ahead: number;

  constructor(
    private readonly pool: ChunkWorkerPool,
    private readonly run: Run,
    textLength: number,
    private readonly chunkAt: (i: number) => Chunk | undefined,
    private readonly prepared: (chunk: Chunk) => Pending,
    firstScreenFirst: boolean,
  ) {
    this.batchLimit = Math.min(BATCH_CHARS, Math.max(BATCH_CHARS_MIN, textLength / (4 * (pool.size + 1))));
    this.ahead = firstScreenFirst ? pool.size * this.batchLimit : pool.size * AHEAD_PER_WORKER;
  }

  /** The first screen is shown: the workers may have all they can hold. */
  widen(): void {
    this.ahead = this.pool.size * AHEAD_PER_WORKER;
  }

  /** Sends chunks after the `i`th to the workers while they have room. */
  fill(i: number): void {
    const here = this.chunkAt(i);
    if (!here) return;
    this.next = Math.max(this.next, i + 1);
    let chunk = this.chunkAt(this.next);
    for (; chunk; chunk = this.chunkAt(this.next)) {
      if (this.waitingChars >= this.ahead || chunk.start - here.start > AHEAD_CHARS) break;
      this.next++;
      const pending = this.prepared(chunk);
      if (cached(this.run, pending) || this.farmed.has(pending.key)) continue;
      this.toRender += pending.chunk.text.length;
      if (this.toRender <= PAGE_FIRST) continue;
      this.batch.push(pending);
      this.batchChars += pending.chunk.text.length;
      if (this.batchChars >= this.batchLimit) this.send();
    }
    // The document's end: what is left goes as it is.
    if (!chunk) this.send();
  }

  private send(): void {
    const batch = this.batch.filter((pending) => !this.farmed.has(pending.key));
    const chars = this.batchChars;
    this.batch = [];
    this.batchChars = 0;
    if (batch.length === 0) return;
    const { processor } = this.run;
    const jobs = batch.map((pending) => jobOf(this.run, pending));
    this.waitingChars += chars;
    const settled = { done: false };
    const job = this.pool.render(processor.options, jobs, this.owner);
    const results = job.results.then((outs) => {
      this.waitingChars -= chars;
      settled.done = true;
      return keepWorkerResults(processor, batch, outs);
    });
    this.sent.push({ pendings: batch, reclaim: job.reclaim });
    batch.forEach((pending, k) => {
      const farmed: FarmedChunk = {
        result: results.then((outs) => outs?.[k] ?? null),
        get settled() {
          return settled.done;
        },
        reclaim: job.reclaim,
      };
      this.farmed.set(pending.key, farmed);
    });
  }

  /** The chunk if a worker has it; its result is null if the worker did not render it. */
  take(pending: Pending): FarmedChunk | undefined {
    const farmed = this.farmed.get(pending.key);
    this.farmed.delete(pending.key);
    // Reached before its batch was full: the page renders it, the rest of the batch goes on.
    if (!farmed && this.batch.includes(pending)) {
      this.batch = this.batch.filter((other) => other !== pending);
      this.batchChars -= pending.chunk.text.length;
    }
    return farmed;
  }

  /**
   * Takes back the last batch no worker has started, for the page to render while it waits for
   * a worker: its chunks, or null when every batch sent is started or answered.
   */
  steal(): Pending[] | null {
    for (let last = this.sent.pop(); last; last = this.sent.pop()) if (last.reclaim()) return last.pendings;
    return null;
  }

  /** Chunks no worker has started are not wanted any more. */
  stop(): void {
    this.pool.drop(this.owner);
  }
}

/**
 * Joins chunk results in document order with document-wide indexes, lines and heading ids,
 * one chunk at a time, so the joining is spread over the slices that render them.
 */
class Joiner {
  private readonly slug = createHeadingSlugger();
  private readonly headings: Heading[] = [];
  private readonly pieces: string[] = [];
  private readonly shapes: PieceShape[] = [];
  private readonly footnotes = new FootnoteNumbering();
  // Built as the pieces come: joining 10,000 pieces at the end took 40-60 ms on 4 MB in both
  // script engines, appending them takes a few.
  private html = '';
  private blockOffset = 0;
  private written = false;

  /** `footnotesApart`: the chunks list their footnotes apart, and the joiner lists them at the end. */
  constructor(private readonly footnotesApart: boolean) {}

  /** Characters of HTML joined so far. */
  get length(): number {
    return this.html.length;
  }

  add(chunk: Chunk, result: ChunkResult): void {
    const blockOffset = this.blockOffset;
    const texts = result.headings.map((h) => (chunk.capped ? restoreCappedMarks(h.text) : h.text));
    const ids = texts.map((text) => this.slug(text));
    const calls = this.footnotesApart
      ? this.footnotes.number((result.calls ??= footnoteCallsIn(result.html)))
      : noCalls;
    const signature = `${blockOffset}|${chunk.lineOffset}|${ids.join('\u0001')}|${calls.signature}`;
    if (result.joined?.signature !== signature) {
      const { texts: cut, kinds, numbers } = templateOf(result);
      let html = cut[0];
      for (let k = 0; k < kinds.length; k++) {
        const n = numbers[k];
        html += (kinds[k] === 0 ? n + blockOffset : kinds[k] === 1 ? n + chunk.lineOffset : ids[n]) + cut[k + 1];
      }
      if (chunk.capped) html = restoreCappedMarks(html);
      const split = this.footnotesApart && result.footnotes.length > 0 ? splitFootnotes(html, result.footnotes) : null;
      if (split) html = split.body;
      html = calls.fill(html);
      if (result.bounded) html = boundNotice + html;
      result.joined = { signature, html, notes: split?.list };
    }
    if (result.joined.notes) this.footnotes.define(result.joined.notes);
    else if (result.footnotes.length > 0) this.footnotes.unreadable = true;
    // The converter puts a line break between top-level elements; empty chunks (only
    // definitions) print nothing and take none.
    const html = result.joined.html;
    const separated = html !== '' && this.written;
    const piece = separated ? (result.joined.separated ??= `\n${html}`) : html;
    this.pieces.push(piece);
    const lineOffset = chunk.lineOffset;
    this.shapes.push({
      template: result.html,
      rest: `${chunk.capped ? 'c' : ''}${result.bounded ? 'b' : ''}${separated ? 's' : ''}|${ids.join('\u0001')}|${calls.signature}`,
      // The numbers of a chunk's footnote list are in the list's piece, not in this one.
      numbers: result.footnotes.length > 0 ? undefined : () => numbersOf(templateOf(result), blockOffset, lineOffset),
    });
    this.html += piece;
    if (html !== '') this.written = true;
    result.headings.forEach((h, k) => this.headings.push({ level: h.level, text: texts[k], id: ids[k] }));
    this.blockOffset += result.blocks;
  }

  /** Footnote lists the renderer could not read, or calls inside footnotes: only one run renders them right. */
  get footnotesUnjoinable(): boolean {
    return this.footnotes.unreadable;
  }

  /** The rendering of the chunks added so far; the document's footnote list closes a finished one. */
  result(finished = false): ChunkedResult {
    const pieces = [...this.pieces];
    const shapes = [...this.shapes];
    let html = this.html;
    const list = finished ? this.footnotes.list() : '';
    if (list) {
      const piece = this.written ? `\n${list}` : list;
      pieces.push(piece);
      shapes.push({ template: piece, rest: 'footnotes' });
      html += piece;
    }
    rememberPieces(html, pieces, shapes, this);
    return { html, headings: [...this.headings], pieces };
  }
}

/**
 * Checks the definitions the chunks were handed against those their parses found: null when
 * they are those of one run, else the definitions of one run, read from the parses (whole
 * document ones when the parses do not tell); the line scan cannot tell a line in code from a
 * definition, nor see one in a quote.
 */
function definitionsOfParses(
  results: ChunkResult[],
  chunks: Chunk[],
  definitions: Definitions,
  text: string,
): Definitions | null {
  const footnotes = footnotesOfParses(results, definitions);
  const links = linkDefinitionsOfParses(results, chunks, definitions, text);
  if (!footnotes) return links;
  return { ...(links ?? definitions), ...footnotes };
}

/**
 * The footnotes the chunks define, where the line scan found others (a line in code, or it
 * missed one in a quote or a list item): null when it found these.
 */
function footnotesOfParses(
  results: ChunkResult[],
  definitions: Definitions,
): Pick<Definitions, 'footnotes' | 'footnoteDefinitions'> | null {
  const notes: string[] = [];
  for (const r of results) notes.push(...r.footnotes.map(normalizeLabel));
  const footnotes = new Set(notes);
  const same =
    notes.length === definitions.footnoteDefinitions &&
    footnotes.size === definitions.footnotes.size &&
    [...definitions.footnotes].every((label) => footnotes.has(label));
  return same ? null : { footnotes, footnoteDefinitions: notes.length };
}

/** The link part of `definitionsOfParses`. */
function linkDefinitionsOfParses(
  results: ChunkResult[],
  chunks: Chunk[],
  definitions: Definitions,
  text: string,
): Definitions | null {
  // The first definition of a label holds in the whole document.
  const firsts = new Map<string, { at: number; line: string }>();
  const defined = new Map<number, string>();
  let same = true;
  for (let i = 0; i < results.length; i++) {
    for (const own of results[i].definitions) {
      const start = chunks[i].start + own.start;
      const at = text.lastIndexOf('\n', start - 1) + 1;
      // A repeat the renderer made harmless lost its label's first character.
      const harmless = own.id.includes(repeatMark);
      const label = harmless ? definitionLabelAt(text, start) : normalizeLabel(own.id);
      if (label === undefined) return wholeDocumentDefinitions();
      defined.set(at, label);
      if (!firsts.has(label)) firsts.set(label, { at, line: own.line });
      // A later definition of a label defines it in its chunk unless made harmless.
      else if (!harmless) same = false;
    }
  }
  for (const [label, first] of firsts) if (definitions.firsts.get(label) !== first.at) same = false;
  // A line made harmless that was no definition (one in code) shows changed.
  for (const at of definitions.repeats) if (!defined.has(at)) same = false;
  // A line the scan took for a definition but the parse did not changed nothing where no chunk
  // handed it made a reference of it.
  for (const result of results)
    for (const reference of result.contextReferences) {
      const label = normalizeLabel(reference);
      if (definitions.lines.has(label) && !firsts.has(label)) same = false;
    }
  if (same) return null;
  const lines = new Map<string, string>();
  const repeats = new Set<number>();
  for (const [label, first] of firsts) {
    // A line of the document where it is one at the top level, so that kept chunks stay kept.
    const scanned = definitions.firsts.get(label) === first.at || definitions.repeats.has(first.at);
    lines.set(label, scanned ? lineAt(text, first.at).replace(/\r$/, '') : first.line);
  }
  for (const [at, label] of defined) if (firsts.get(label)!.at !== at) repeats.add(at);
  const starts = new Map([...firsts].map(([label, first]) => [label, first.at]));
  return { ...definitions, lines, firsts: starts, repeats };
}

/** A text that holds the placeholder characters themselves renders in one plain run. */
const reservedCharactersEverywhere = new RegExp(reservedCharacters.source, 'g');

function chunksPastBounds(text: string, keepHtml: boolean): boolean {
  for (const chunk of chunksOf(text, keepHtml)) if (chunk.capped || chunk.htmlAsText) return true;
  return false;
}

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
  written: string,
  softBreaks: boolean,
  control: RenderControl = {},
): Promise<ChunkedResult> {
  let text = withoutByteOrderMark(written);
  await processor.ready(text);
  // A long text is read in a task of its own, apart from the work that asked for its rendering.
  if (text.length >= BIG_TEXT) {
    await nextTask();
    if (control.cancelled?.()) throw new RenderSuperseded();
  }
  const started = performance.now();
  if (reservedCharacters.test(text)) {
    // The renderer's stand-ins are characters of this range, so such a text renders in one run;
    // one past a bound would hold the page in that run, so it renders in chunks with its own
    // characters of the range shown as replacement characters.
    if (!chunksPastBounds(text, processor.keepsRawHtml)) return plainRun(processor, text, softBreaks);
    text = text.replace(reservedCharactersEverywhere, '\uFFFD');
  }
  const definitions = scanDefinitions(text);
  // Chunks are cut as the rendering reaches them, so the first screen waits for no more.
  let source: Iterator<Chunk> = chunksOf(text, processor.keepsRawHtml);
  const chunks: Chunk[] = [];
  const has = (i: number) => {
    while (chunks.length <= i) {
      const next = source.next();
      if (next.done) break;
      chunks.push(next.value);
    }
    return i < chunks.length;
  };
  const run: Run = { processor, softBreaks, definitions, used: new Set() };
  if (definitions.wholeDocument) {
    chunks.push([...chunksOf(text, processor.keepsRawHtml)].reduce(joinChunks));
    source = [].values();
    definitions.lines.clear();
    definitions.repeats.clear();
    definitions.footnotes.clear();
  }
  const results: ChunkResult[] = [];
  const joiner = new Joiner(!definitions.wholeDocument);
  let shownLength = -1;
  let joinedText = 0;
  let shownText = 0;
  const short = text.length <= SHORT_TEXT;
  // Until the first part is shown, before the window's first frame or while no chunk is joined,
  // giving the thread back would only draw the page as it was.
  const slicer = new Slicer(started, control, () => {
    if (short && shownLength >= 0) return SHORT_REST_SLICE_MS;
    if (control.firstScreen === undefined || shownLength >= 0) return SLICE_MS;
    if (!windowPainted()) return joinedText < PAGE_FIRST ? WHOLE_FIRST_SCREEN_SLICE_MS : BEFORE_FIRST_FRAME_SLICE_MS;
    return results.length === 0 ? BEFORE_FIRST_FRAME_SLICE_MS : SLICE_MS;
  });
  const preparedChunks = new WeakMap<Chunk, Pending>();
  const prepared = (chunk: Chunk) => {
    let pending = preparedChunks.get(chunk);
    if (!pending) preparedChunks.set(chunk, (pending = prepare(run, chunk)));
    return pending;
  };
  // A short note renders on the page alone: warm, the page renders it sooner than workers that
  // must start and compile the pipeline first (after start-up, or after their rest), and the
  // batches cut for them cost the page a turn each.
  const pool = short ? null : chunkWorkers();
  const farm =
    pool &&
    new Farm(pool, run, text.length, (i) => (has(i) ? chunks[i] : undefined), prepared, Boolean(control.firstScreen));
  // The first part is what the first slice rendered; the second follows as soon as the text the
  // page renders before the workers' first is joined: the first alone could fill two thirds of
  // the window, with the rest of it coming only with the next long part.
  const firstScreenShort = () => shownText < PAGE_FIRST;
  const showsMore = () =>
    shownLength < 0 ||
    (!short &&
      ((firstScreenShort() && joinedText >= PAGE_FIRST) ||
        joiner.length - shownLength >= Math.min(PART_MAX, Math.max(PART_STEP, Math.floor(shownLength / 4)))));
  // Showing the first screen, or a later part, is a task of its own; true when it showed one.
  const showPart = async (): Promise<boolean> => {
    if (!control.firstScreen || results.length === 0 || !showsMore()) return false;
    // Once the window is drawn, a first slice past its budget gives the thread back before the
    // first screen is written: the two back to back held the page for 60 ms, the frame between
    // them costs 10.
    if (shownLength < 0 && windowPainted() && slicer.wouldOverrun(0)) await slicer.next();
    shownLength = joiner.length;
    shownText = joinedText;
    control.firstScreen(joiner.result());
    farm?.widen();
    await slicer.next();
    return true;
  };
  // The page gets the thread back before a step that would carry the slice past its budget:
  // a chunk the rate of this rendering says is long, or the sanitizer.
  const breakBefore = async (estimate: number) => {
    if (!slicer.wouldOverrun(estimate)) return;
    // The first screen goes on the page before the slice ends: other work waited for the page's
    // thread, and came first.
    if (firstScreenShort() && (await showPart())) return;
    await slicer.next();
    await showPart();
  };
  // A chunk not kept from before renders in two steps, the parse and the rest of the chain.
  const renderIn = async (pending: Pending) => {
    if (cached(run, pending)) {
      await breakBefore(0);
      return renderPrepared(run, pending);
    }
    const farmed = farm?.take(pending);
    if (farmed) {
      await breakBefore(0);
      // Rather than wait for a worker to start on it, the page renders it; while a worker has
      // it, the page would wait idle: a good time to show what is joined so far.
      const reclaimed = !farmed.settled && farmed.reclaim();
      if (!reclaimed) {
        if (!farmed.settled) await showPart();
        // Rather than wait idle for the worker, the page renders chunks of a later batch that no
        // worker has started: a note's batches all went out at once, and the page waited while
        // the workers rendered them one after the other.
        for (
          let stolen = farmed.settled ? null : farm!.steal();
          stolen;
          stolen = farmed.settled ? null : farm!.steal()
        ) {
          for (const other of stolen) {
            if (cached(run, other)) continue;
            await breakBefore(slicer.estimate(other.chunk.text.length));
            const t0 = performance.now();
            renderPrepared(run, other);
            slicer.record(other.chunk.text.length, performance.now() - t0);
          }
        }
        const result = await slicer.wait(farmed.result);
        if (result) return keep(run, pending, result);
      }
    }
    const size = pending.chunk.text.length;
    let parseMs = 0;
    const timed = <T>(step: () => T): T => {
      const t0 = performance.now();
      const out = step();
      parseMs += performance.now() - t0;
      return out;
    };
    let parsed: ParsedChunk | null = null;
    const { chunk } = pending;
    if (chunk.listParts.length > 0 && !chunk.capped && !chunk.htmlAsText && !chunk.text.includes(']:')) {
      const text = textOf(chunk, pending.context);
      const parts: ParsedPart[] = [];
      for (const part of listPartsOf(text, chunk.text.length, chunk.listParts)) {
        await breakBefore(slicer.estimate(part.ownLength));
        parts.push({ ...part, tree: timed(() => processor.parseTree(part.text)) });
      }
      const tree = joinListParts(text, parts);
      if (tree) parsed = processor.parsedChunk(text, chunk.text.length, tree);
    }
    if (!parsed) {
      await breakBefore(slicer.estimate(size));
      parsed = timed(() => parseOne(processor, chunk, pending.context));
    }
    await breakBefore(parseMs * REST_OF_CHAIN);
    const t1 = performance.now();
    const result = finishOne(run, pending.chunk, parsed);
    slicer.record(size, parseMs + performance.now() - t1);
    return keep(run, pending, result);
  };
  try {
    await breakBefore(0);
    for (let i = 0; has(i); i++) {
      farm?.fill(i);
      let result = await renderIn(prepared(chunks[i]));
      while (result.open) {
        const last = !has(i + 1);
        if (!last) {
          chunks[i] = joinChunks(chunks[i], chunks[i + 1]);
          chunks.splice(i + 1, 1);
        }
        result = await renderIn(last ? prepare(run, chunks[i], false) : prepared(chunks[i]));
        if (last) break;
      }
      if (result.unclean) await breakBefore(slicer.cleaning(result));
      results.push(clean(result));
      joiner.add(chunks[i], result);
      joinedText += chunks[i].text.length;
      // Chunks the workers rendered join faster than a slice ends: a part is shown once it is
      // long enough, not at the slice's end.
      if (shownLength >= 0 && showsMore()) {
        if (!firstScreenShort()) await slicer.next();
        await showPart();
      }
    }
  } finally {
    farm?.stop();
  }
  // Rendered again with the definitions the parses found: only the chunks they change render.
  const renderAgain = async (corrected: Definitions): Promise<ChunkedResult | null> => {
    const again: Run = { ...run, definitions: corrected };
    // Spread over slices: looking up 4 MB of chunks in the kept ones held the page 250 ms.
    const pendings: Pending[] = [];
    // What the corrected definitions change renders on the workers when it is long: a chunk of a
    // megabyte that an unclosed element made, rendered here, held the page for seconds.
    const changed: Pending[] = [];
    for (const chunk of chunks) {
      if (slicer.wouldOverrun(0)) await slicer.next();
      const pending = prepare(again, chunk);
      pendings.push(pending);
      if (!cached(again, pending)) changed.push(pending);
    }
    if (pool && changed.reduce((chars, pending) => chars + pending.chunk.text.length, 0) > PAGE_FIRST)
      await slicer.wait(renderOnWorkers(pool, again, changed));
    const joined = new Joiner(true);
    const redone: ChunkResult[] = [];
    for (let i = 0; i < chunks.length; i++) {
      const chunk = chunks[i];
      const pending = pendings[i];
      const known = cached(again, pending);
      if (slicer.wouldOverrun(known ? slicer.cleaning(known) : slicer.estimate(chunk.text.length))) await slicer.next();
      const result = clean(renderPrepared(again, pending));
      if (result.open) return null;
      redone.push(result);
      joined.add(chunk, result);
    }
    if (joined.footnotesUnjoinable || definitionsOfParses(redone, chunks, corrected, text)) return null;
    return joined.result(true);
  };
  let out: ChunkedResult | null = null;
  if (!joiner.footnotesUnjoinable) {
    const corrected = definitionsOfParses(results, chunks, definitions, text);
    if (!corrected) out = joiner.result(true);
    else if (!corrected.wholeDocument) out = await renderAgain(corrected);
  }
  if (!out) {
    // Footnote lists the joiner cannot read, or definitions a second pass did not settle: only
    // the whole text tells which there are.
    run.definitions = wholeDocumentDefinitions();
    const whole = chunks.reduce(joinChunks);
    const joined = new Joiner(false);
    joined.add(whole, clean(renderChunk(run, whole, false)));
    evict(run);
    return joined.result(true);
  }
  evict(run);
  slicer.done();
  return out;
}
