import { describe, expect, test } from 'vitest';
import { createDocProcessor } from './createDocProcessor';
import { splitChunks } from './chunks';
import { joinListParts, listPartsOf, startsListPart } from './listParts';

const items = (count: number, marker = '-') =>
  Array.from(
    { length: count },
    (_v, i) =>
      `${marker} [member ${i}](https://example.invalid/${i}) <<m${i}@example.invalid>>\n  more ==text== ${i}\n`,
  ).join('');

async function joined(text: string, context = '', starts?: number[]) {
  const processor = createDocProcessor({ dangerousHtml: true, wikilinks: true });
  await processor.ready();
  const whole = context ? `${text}\n${context}\n` : text;
  const cuts = starts ?? splitChunks(text, true)[0].listParts;
  const parts = listPartsOf(whole, text.length, cuts).map((part) => ({
    ...part,
    tree: processor.parseTree(part.text),
  }));
  return { parts: parts.length, tree: joinListParts(whole, parts), whole: processor.parseTree(whole) };
}

describe('list parts', () => {
  test.each([
    ['a tight list', items(120)],
    ['a list with a paragraph after it', `# Title\n\n${items(120)}\nAfter the list.\n`],
    ['a list with task items and nested lists', items(120).replaceAll('\n  more', '\n  - [x] more')],
  ])('%s parsed in parts gives the tree of one parse', async (_name, text) => {
    const out = await joined(text);
    expect(out.parts).toBeGreaterThan(2);
    expect(out.tree).toEqual(out.whole);
  });

  test('definitions after the text are seen by every part and kept once', async () => {
    const out = await joined(items(120).replaceAll('more', '[ref]'), '[ref]: /target');
    expect(out.tree).toEqual(out.whole);
    expect(JSON.stringify(out.tree)).toContain('"linkReference"');
  });

  // Cut at the first item line from `at` on (-1: where the splitter cuts).
  test.each([
    ['turns loose later', items(120) + '\n- loose\n', -1, '-'],
    ['changes its marker', items(60) + items(60, '*'), items(60).length - 1, '*'],
    ['is ordered', items(120).replace(/^- /gm, '1. '), 4000, '1.'],
    ['sits in a comment', `<!--\n${items(120)}-->\n`, 4000, '-'],
    ['sits in an HTML block', `<div>\n${items(120)}</div>\n`, 4000, '-'],
  ])('a list that %s does not join', async (_name, text, at, marker) => {
    const start = at < 0 ? undefined : [text.indexOf(`\n${marker} `, at) + 1];
    const out = await joined(text, '', start);
    expect(out.parts).toBeGreaterThan(1);
    expect(out.tree).toBeNull();
  });

  test('a part begins only at an unindented bullet item that is no rule', () => {
    expect(['- a', '* [x] b', '+ c'].every(startsListPart)).toBe(true);
    expect(['  - a', '* * *', '- - -', '1. a', '-', 'text'].some(startsListPart)).toBe(false);
  });

  test('no part begins inside a fence or a math block', () => {
    const open = (start: string, end: string) => `${items(60)}- x\n  ${start}\n${items(60)}${end}\n`;
    for (const [start, end] of [
      ['```', '```'],
      ['$$', '$$'],
    ]) {
      const [chunk] = splitChunks(open(start, end), true);
      const opened = open(start, end).indexOf(start);
      expect(chunk.listParts.every((at) => at < opened)).toBe(true);
    }
  });
});
