import '../../test/pipelineSetup';
import { describe, expect, it } from 'vitest';
import { placeAtSourceOffset, sourceOffsetOfPlace } from './readingPlace';

const FM = '---\ntheme: dark\n---\n';
const TEXT = `${FM}# Title\n\nFirst paragraph of some length.\n\n| a |\n|---|\n| 1 |\n\nLast words.\n`;
const at = (needle: string) => TEXT.indexOf(needle);

describe('the reading place in the text', () => {
  it.each([
    ['the start of a heading', at('# Title'), { index: 0, fraction: 0 }],
    ['halfway into a paragraph', at('of some length'), { index: 1 }],
    ['inside a table, which no view edits: the next editable block', at('| 1 |'), { index: 3, fraction: 0 }],
    ['in the front matter: the first block', 3, { index: 0, fraction: 0 }],
    ['past the end: the last block', TEXT.length + 5, { index: 3, fraction: 1 }],
  ])('%s', (_what, offset, place) => {
    expect(placeAtSourceOffset(TEXT, offset)).toMatchObject({ ...place, gap: 0 });
  });

  it('a place found in the text leads back to the same offset', () => {
    for (const needle of ['# Title', 'First', 'some length', 'Last words']) {
      const place = placeAtSourceOffset(TEXT, at(needle))!;
      expect(sourceOffsetOfPlace(TEXT, place)).toBe(at(needle));
    }
  });

  it('a text without blocks has no place, and a block that is gone leads to the top', () => {
    expect(placeAtSourceOffset('', 0)).toBeNull();
    expect(sourceOffsetOfPlace(TEXT, { index: 42, fraction: 0, gap: 0 })).toBe(0);
  });
});
