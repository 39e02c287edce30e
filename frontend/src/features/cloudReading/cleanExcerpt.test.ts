import { describe, expect, it } from 'vitest';
import { cleanExcerpt } from './cleanExcerpt';

const long = `Start ${'word '.repeat(40)}ending`; // 212 characters, no final punctuation

describe('excerpts on cards', () => {
  it.each([
    ['empty', '   ', null],
    ['kept as it is', 'A calm sentence.', 'A calm sentence.'],
    ['shouting is dropped', 'THIS IS A VERY LOUD EXCERPT INDEED', null],
    ['a few capitals are fine', 'NASA and ESA flew there together at last', 'NASA and ESA flew there together at last'],
    ['starts at the next sentence', 'of the river. Then the town began.', 'Then the town began.'],
    ['after a CJK full stop', 'and so。 “Next” came along', '“Next” came along'],
    ['dropped when the next sentence starts too late', `${'x'.repeat(85)}. Then more.`, null],
    ['dropped without a next sentence', 'lower case all the way', null],
    ['a long text ends at its last whole word', long, `Start ${'word '.repeat(39)}word…`],
    ['a long finished text is kept', `W ${'w '.repeat(70)}end.`, `W ${'w '.repeat(70)}end.`],
  ])('%s', (_name, text, expected) => {
    expect(cleanExcerpt(text)).toBe(expected);
  });
});
