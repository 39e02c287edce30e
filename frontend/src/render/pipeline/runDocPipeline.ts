import type { Heading } from '../types';
import type { DocProcessor } from './createDocProcessor';
import { headingList, setSoftLineBreaks } from './runState';

export interface PipelineResult {
  html: string;
  headings: Heading[];
}

// Runs never overlap, so the flag set for a run and the heading list read
// after it belong to that run alone.
let tail: Promise<unknown> = Promise.resolve();

/**
 * The text as the steps see it: the parser drops a leading byte order mark but counts its offsets
 * from after it, and the steps that read the text by those offsets would be one character off.
 */
export function withoutByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

export function runDocPipeline(processor: DocProcessor, text: string, softBreaks: boolean): Promise<PipelineResult> {
  const run = tail.then(async () => {
    setSoftLineBreaks(softBreaks);
    const html = await processor.process(withoutByteOrderMark(text));
    return { html, headings: headingList.map((h) => ({ ...h })) };
  });
  tail = run.catch(() => undefined);
  return run;
}
