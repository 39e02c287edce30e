// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { createDocProcessor } from './createDocProcessor';
import { runChunkJob } from './chunkJob';
import { renderChunked } from './chunkedRender';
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

  test('renders the sample on the page, each run in a task of its own, and keeps no chunk of it', async () => {
    const parse = vi.spyOn(processor, 'parseChunk');
    await warmUpRendering(processor);
    expect(parse.mock.calls.length).toBeGreaterThan(1);
    expect(parse.mock.calls.every(([text]) => text === warmUpSample)).toBe(true);
    // A rendering of the sample after it parses it again: nothing of the warm-up was kept.
    parse.mockClear();
    await renderChunked(processor, warmUpSample, true);
    expect(parse).toHaveBeenCalled();
  });
});
