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

export function runDocPipeline(processor: DocProcessor, text: string, softBreaks: boolean): Promise<PipelineResult> {
  const run = tail.then(async () => {
    setSoftLineBreaks(softBreaks);
    const html = await processor.process(text);
    return { html, headings: headingList.map((h) => ({ ...h })) };
  });
  tail = run.catch(() => undefined);
  return run;
}
