// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { createDocProcessor } from './createDocProcessor';
import { runChunkJob } from './chunkJob';
import type { ChunkWorkerPool } from './chunkWorkers';
import { warmUpJobs, warmUpRendering, warmUpSample } from './warmUp';

const processor = createDocProcessor({ dangerousHtml: true, interactiveTasks: true, wikilinks: true });

describe('warming the pipeline', () => {
  test('the sample goes through every step of the chain', async () => {
    await processor.ready();
    const out = runChunkJob(processor, warmUpJobs(1)[0]);
    for (const made of [
      'hljs-keyword',
      '<table>',
      'class="katex',
      'data-footnote',
      'data-wikilink',
      '<mark',
      'type="checkbox"',
      '<details>',
    ])
      expect(out.html).toContain(made);
    expect(out.rawHtml).toBe(true);
    expect(out.headings.map((h) => h.text)).toEqual(['A heading with emphasis and code', 'Lists']);
  });

  test('renders the sample on the page and hands it to every rendering worker', async () => {
    const warmUp = vi.fn();
    const parse = vi.spyOn(processor, 'parseChunk');
    await warmUpRendering(processor, { warmUp } as unknown as ChunkWorkerPool);
    expect(warmUp).toHaveBeenCalledTimes(1);
    const [options, jobs] = warmUp.mock.calls[0] as [unknown, { text: string }[]];
    expect(options).toEqual(processor.options);
    expect(jobs.length).toBeGreaterThan(1);
    expect(jobs.every((job) => job.text === warmUpSample)).toBe(true);
    expect(parse.mock.calls.length).toBeGreaterThan(1);
    expect(parse.mock.calls.every(([text]) => text === warmUpSample)).toBe(true);
  });
});
