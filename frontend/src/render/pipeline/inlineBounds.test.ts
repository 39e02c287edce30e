// @vitest-environment jsdom
// Inline shapes whose parse grew with the square of their length (runs of emphasis and
// strike-through marks, label ends): the parser's work on them, counted as the reads its
// emphasis resolver makes and as the marks that reach it, grows with the text.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { attention } from 'micromark-core-commonmark';
import type { Event, Resolver } from 'micromark-util-types';
import { createDocProcessor } from './createDocProcessor';
import { boundNotice, renderChunked } from './chunkedRender';
import { INLINE_MARKS_LIMIT, MARK_RUN_LIMIT, restoreCappedMarks, splitChunks } from './chunks';

const options = { dangerousHtml: true, interactiveTasks: true, wikilinks: true };

// Reads of the event list by the emphasis resolver: it walked back over the whole paragraph for
// each closing run and moved the rest of the list at each match.
let reads = 0;
const resolveAttention = attention.resolveAll as Resolver;
beforeAll(() => {
  attention.resolveAll = (events: Event[], context) =>
    resolveAttention(
      new Proxy(events, {
        get(target, key, receiver) {
          if (typeof key === 'string' && key >= '0' && key <= '9') reads++;
          return Reflect.get(target, key, receiver) as unknown;
        },
      }),
      context,
    );
});
afterAll(() => {
  attention.resolveAll = resolveAttention;
});

async function render(text: string) {
  reads = 0;
  const out = await renderChunked(createDocProcessor(options), `before\n\n${text}\n\nafter\n`, true);
  return { out, reads, body: new DOMParser().parseFromString(out.html, 'text/html').body };
}

const shapes: [string, (n: number) => string][] = [
  ['a*a*…', (n) => 'a*'.repeat(n / 2)],
  ['*_*_…', (n) => '*_'.repeat(n / 2)],
  ['_a _a …', (n) => '_a '.repeat(n / 3)],
  ['a~a~…', (n) => 'a~'.repeat(n / 2)],
  ['~~a~~a…', (n) => '~~a'.repeat(n / 3)],
  ['[a](…', (n) => '[a]('.repeat(n / 4)],
  ['a run of asterisks around a word', (n) => `${'*'.repeat(n / 2)}a${'*'.repeat(n / 2)}`],
  ['a paragraph of many lines', (n) => 'a* b*\n'.repeat(n / 6)],
  ['a quote', (n) => '> a* b*\n'.repeat(n / 8)],
  ['a tab body', (n) => `\`\`\`tabs\n:::tab\n${'a*'.repeat(n / 2)}\n\`\`\``],
];

/** Marks the parser gets to match in the chunk texts: runs of `*`, `~`, `_` and label ends. */
function liveMarks(text: string): number {
  return splitChunks(text, true).reduce((sum, chunk) => sum + (chunk.text.match(/\*+|~+|_+|\]/g)?.length ?? 0), 0);
}

describe('inline marks past the bound', () => {
  test.each(shapes)('%s: the parser gets as much to match at twice the size', (_name, make) => {
    const small = liveMarks(make(6000));
    const large = liveMarks(make(12000));
    expect(large).toBe(small);
    expect(large).toBeLessThanOrEqual(INLINE_MARKS_LIMIT + 1);
  });

  test.each(shapes.slice(0, 3))('%s: the emphasis resolver works no more than linearly', async (_name, make) => {
    const small = await render(make(3000));
    const large = await render(make(6000));
    expect(small.reads).toBeGreaterThan(0);
    expect(large.reads).toBeLessThan(small.reads * 2.5);
  });

  test.each(shapes)('%s: shown as text under the notice, the rest of the document renders', async (_name, make) => {
    const text = make(6000);
    const { out, body } = await render(text);
    expect(out.html).toContain(boundNotice);
    expect(out.html).not.toMatch(/[\uE000-\uE00F]/);
    expect(body.querySelector('p')?.textContent).toBe('before');
    expect(body.lastElementChild?.textContent).toBe('after');
    // Every mark past the bound is there, as text.
    const marks = (s: string) => s.match(/[*~_\]]/g)?.length ?? 0;
    expect(marks(body.textContent ?? '')).toBeGreaterThan(marks(text) - 2 * INLINE_MARKS_LIMIT * MARK_RUN_LIMIT);
  });

  test('the stand-ins go back to the marks they hold the place of', () => {
    const text = `${'a*'.repeat(400)} ${'_x '.repeat(400)} ${'~'.repeat(100)} ${'[a]('.repeat(300)}`;
    const [chunk] = splitChunks(text, true);
    expect(chunk.capped).toBe(true);
    expect(chunk.text).not.toBe(text);
    expect(restoreCappedMarks(chunk.text)).toBe(text);
  });

  test.each([
    ['a long table of emphasis', `| a | b |\n|---|---|\n${'| *a* | **b** |\n'.repeat(600)}`],
    ['a long list of emphasis', '- *a* and **b**\n'.repeat(600)],
    ['paragraphs of emphasis', '*a* and **b** and ~~c~~ [d](e)\n\n'.repeat(600)],
    ['words joined by underscores', 'snake_case_name '.repeat(2000)],
    ['a code block of asterisks', `\`\`\`c\n${'int *p = *q;\n'.repeat(600)}\`\`\``],
  ])('%s stays as written', async (_name, text) => {
    expect(splitChunks(text, true).some((c) => c.capped)).toBe(false);
    const { out, body } = await render(text);
    expect(out.html).not.toContain(boundNotice);
    expect(body.querySelector('em, strong, del, a, td, code, p')).not.toBeNull();
  });
});

describe("a text holding characters of the renderer's own range", () => {
  test('past a bound it is bounded too, its own characters shown as replacement characters', async () => {
    const without = await render(`x private ${'a*'.repeat(3000)}`);
    const { out, body } = await render(`\uE005 private ${'a*'.repeat(3000)}`);
    expect(out.html).toContain(boundNotice);
    expect(body.textContent).toContain('\uFFFD private');
    expect(body.lastElementChild?.textContent).toBe('after');
    expect(reads).toBeLessThan(without.reads * 1.5);
  });

  test('within the bounds its characters stay as written', async () => {
    const { out, body } = await render('\uE005 private *a*');
    expect(out.html).not.toContain(boundNotice);
    expect(body.textContent).toContain('\uE005 private a');
  });
});
