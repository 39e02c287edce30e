import '../../test/pipelineSetup';
import { describe, expect, it } from 'vitest';
import { blockIndexAtLine } from './revealLine';

const text = [
  '---', //  1
  'title: Tides', //  2
  '---', //  3
  '# Tides', //  4  block 0
  '', //  5
  'The moon pulls', //  6  block 1
  'the sea.', //  7
  '', //  8
  '- spring tides', //  9  block 2
  '- neap tides', // 10
  '', // 11
  '', // 12
  '```', // 13  block 3
  'code', // 14
  '```', // 15
].join('\n');

describe('the block at a line of the file', () => {
  it.each<[number, number | null, string]>([
    [2, null, 'a front-matter line'],
    [4, 0, 'a heading'],
    [7, 1, "a paragraph's second line"],
    [8, 1, 'a blank line after a block'],
    [10, 2, "a list's second item"],
    [12, 2, 'blank lines before a fence'],
    [14, 3, 'a line inside a fence'],
    [99, 3, 'a line past the end'],
  ])('line %i gives %s (%s)', (line, index) => {
    expect(blockIndexAtLine(text, line)).toBe(index);
  });

  it('counts lines from the top in a document without front matter', () => {
    expect(blockIndexAtLine('one\n\ntwo\n', 3)).toBe(1);
  });
});
