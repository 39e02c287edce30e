// One chunk through the chain with the run's switches set around it: the same work whether the
// page or a rendering worker does it, and a result that crosses to the page as plain data.
import type { Heading } from '../types';
import type { ChunkRun, DocProcessor, ParsedChunk } from './createDocProcessor';
import {
  chunkRunOn,
  headingList,
  setChunkRun,
  setFootnotesApart,
  setRawHtmlAsText,
  setSoftLineBreaks,
} from './runState';
import { mathBudgetSpent, startMathBudget } from '../extensions/mathCache';

/** How a run treats line breaks and raw HTML. */
export interface ChunkSwitches {
  softBreaks: boolean;
  htmlAsText: boolean;
  /** The chunk is one of several: its footnote list is joined with the others' at the end. */
  footnotesApart?: boolean;
}

/** What a chunk's rendering needs besides the pipeline. */
export interface ChunkJob extends ChunkSwitches {
  /** The chunk's text, with the definitions it names from elsewhere after `ownLength`. */
  text: string;
  ownLength: number;
}

export interface ChunkJobResult extends ChunkRun {
  headings: Heading[];
  /** More formulas than one run may typeset: the rest stayed as source. */
  mathSpent: boolean;
}

/** The chain after the parse, with the run's switches set around it. */
export function finishChunkJob(processor: DocProcessor, parsed: ParsedChunk, switches: ChunkSwitches): ChunkJobResult {
  const wasChunkRun = chunkRunOn();
  setSoftLineBreaks(switches.softBreaks);
  setChunkRun(true);
  setRawHtmlAsText(switches.htmlAsText);
  setFootnotesApart(switches.footnotesApart === true);
  startMathBudget();
  let run: ChunkRun;
  try {
    run = processor.finishChunk(parsed);
  } finally {
    setChunkRun(wasChunkRun);
    setRawHtmlAsText(false);
    setFootnotesApart(false);
  }
  return { ...run, headings: headingList.map((h) => ({ ...h })), mathSpent: mathBudgetSpent() };
}

/** The whole chain over one chunk. */
export function runChunkJob(processor: DocProcessor, job: ChunkJob): ChunkJobResult {
  return finishChunkJob(processor, processor.parseChunk(job.text, job.ownLength), job);
}
