import '../../test/pipelineSetup';
import { describe, expect, it } from 'vitest';
import {
  appendEmptyBlock,
  blockSourceMap,
  deleteBlock,
  mergeBlockWithPrevious,
  parseSpans,
  replaceBlockSource,
  settlePlaceholders,
  unwrapBlockToParagraph,
} from './blockSourceMap';

const NB = '\u00a0';
const FM = '---\ntheme: dark\n---\n';

describe('blockSourceMap', () => {
  it('gives a link reference definition an index of its own', () => {
    const map = blockSourceMap('one\n\n[ref]: https://x.test\n\ntwo\n');
    expect(map.map((b) => [b.type, b.editable])).toEqual([
      ['paragraph', true],
      ['definition', false],
      ['paragraph', true],
    ]);
    expect(map[2].start).toBe('one\n\n[ref]: https://x.test\n\n'.length);
  });

  it('counts a leading byte order mark into the offsets', () => {
    const body = '\uFEFF# Title\n\nSome words.\n';
    expect(blockSourceMap(body).map((b) => body.slice(b.start, b.end))).toEqual(['# Title', 'Some words.']);
    expect(replaceBlockSource(body, 1, 'Some ==words==.')).toBe('\uFEFF# Title\n\nSome ==words==.\n');
  });

  it.each([
    ['a table', '| a |\n| - |\n| 1 |'],
    ['an indented code block', '    code'],
    ['an opaque fence', '```mermaid\ngraph TD\n```'],
    ['display math', '$$\nx\n$$'],
    ['a rule', '---'],
  ])('%s is not editable', (_name, body) => {
    expect(blockSourceMap(body)[0].editable).toBe(false);
  });
});

describe('text operations', () => {
  it.each<[string, (t: string) => string | null, string, string | null]>([
    [
      'replace strips trailing line breaks',
      (t) => replaceBlockSource(t, 0, 'new\n\n\n'),
      'old\n\nnext\n',
      'new\n\nnext\n',
    ],
    ['replace keeps front matter', (t) => replaceBlockSource(t, 0, '# T'), `${FM}old\n`, `${FM}# T\n`],
    ['replace refuses a table', (t) => replaceBlockSource(t, 0, 'x'), '| a |\n| - |\n| 1 |\n', null],
    ['replace refuses a missing index', (t) => replaceBlockSource(t, 5, 'x'), 'a\n', null],
    ['unwrap a heading with closing hashes', (t) => unwrapBlockToParagraph(t, 0), '## Title ##\n', 'Title\n'],
    [
      'unwrap a task list',
      (t) => unwrapBlockToParagraph(t, 0),
      '- [ ] first\n- [x] second\n',
      'first\n\n- [x] second\n',
    ],
    ['unwrap a two-line quote', (t) => unwrapBlockToParagraph(t, 0), '> one\n> two\n', 'one\n\n> two\n'],
    ['unwrap refuses a paragraph', (t) => unwrapBlockToParagraph(t, 0), 'text\n', null],
    ['merge two paragraphs', (t) => mergeBlockWithPrevious(t, 1), 'one\n\ntwo\n', 'onetwo\n'],
    ['merge a placeholder', (t) => mergeBlockWithPrevious(t, 1), `one\n\n${NB}\n`, 'one\n'],
    ['merge into a placeholder', (t) => mergeBlockWithPrevious(t, 1), `${NB}\n\ntwo\n`, 'two\n'],
    ['merge keeps a fence intact', (t) => mergeBlockWithPrevious(t, 1), '```\ncode\n```\n\ntext\n', null],
    ['merge refuses index 0', (t) => mergeBlockWithPrevious(t, 0), 'a\n', null],
    ['delete the only block', (t) => deleteBlock(t, 0), `${FM}alone\n`, `${FM}${NB}\n`],
    ['delete takes the gap before', (t) => deleteBlock(t, 1), 'one\n\ntwo\n\nthree\n', 'one\n\nthree\n'],
    ['delete the first block', (t) => deleteBlock(t, 0), 'one\n\ntwo\n', 'two\n'],
  ])('%s', (_name, operation, text, expected) => {
    expect(operation(text)).toBe(expected);
  });

  it('front matter survives whatever happens to the first block', () => {
    for (const out of [
      replaceBlockSource(`${FM}a\n`, 0, 'b'),
      unwrapBlockToParagraph(`${FM}# a\n`, 0),
      deleteBlock(`${FM}a\n\nb\n`, 0),
      appendEmptyBlock(`${FM}a\n`).raw,
    ]) {
      expect(out?.startsWith(FM)).toBe(true);
    }
  });

  it('a file whose lines end in CRLF keeps them through every operation', () => {
    const crlf = (text: string) => text.replace(/\n/g, '\r\n');
    const text = crlf(`${FM}# Title\n\nwrapped\nparagraph\n\n- one\n- two\n`);
    expect(replaceBlockSource(text, 1, 'new\nlines\n')).toBe(crlf(`${FM}# Title\n\nnew\nlines\n\n- one\n- two\n`));
    expect(unwrapBlockToParagraph(text, 2)).toBe(crlf(`${FM}# Title\n\nwrapped\nparagraph\n\none\n\n- two\n`));
    expect(mergeBlockWithPrevious(text, 1)).toBe(crlf(`${FM}# Titlewrapped\nparagraph\n\n- one\n- two\n`));
    expect(deleteBlock(text, 1)).toBe(crlf(`${FM}# Title\n\n- one\n- two\n`));
    expect(appendEmptyBlock(text).raw).toBe(crlf(`${FM}# Title\n\nwrapped\nparagraph\n\n- one\n- two\n\n${NB}\n`));
  });

  it('appendEmptyBlock', () => {
    expect(appendEmptyBlock('')).toEqual({ raw: `${NB}\n`, index: 0, appended: true });
    expect(appendEmptyBlock('text\n\n\n')).toEqual({ raw: `text\n\n${NB}\n`, index: 1, appended: true });
    expect(appendEmptyBlock(`text\n\n${NB}\n`)).toEqual({ raw: `text\n\n${NB}\n`, index: 1, appended: false });
    expect(appendEmptyBlock('| a |\n| - |\n').appended).toBe(true);
  });
});

describe('the kept maps', () => {
  const base = [
    '# Title',
    'Intro paragraph.',
    '- a\n- b',
    'Between.',
    '- c',
    '> quoted',
    '```js\nx\n```',
    '<!-- note -->',
    'Last one.',
  ].join('\n\n');
  const at = (text: string, find: string) => text.indexOf(find);
  it.each<[string, (t: string) => string]>([
    ['typing inside a paragraph', (t) => t.replace('Intro paragraph.', 'Intro paragraph, longer.')],
    ['a paragraph turned into a list item next to a list', (t) => t.replace('Between.', '- Between.')],
    ['the blank line between two paragraphs removed', (t) => t.replace('Between.\n\n- c', 'Between.\n- c')],
    ['an unclosed fence swallowing the rest', (t) => t.replace('Between.', '```\nBetween.')],
    ['an unclosed comment', (t) => t.replace('Between.', '<!--\n\nBetween.')],
    ['a block split in two', (t) => t.replace('Intro paragraph.', 'Intro\n\nparagraph.')],
    ['the last block removed', (t) => t.slice(0, at(t, '\n\nLast one.'))],
    ['the first block removed', (t) => t.slice(at(t, 'Intro'))],
    ['a setext underline', (t) => t.replace('Between.', 'Between.\n---')],
  ])('%s maps as a whole parse would', (_name, edit) => {
    blockSourceMap(base);
    const next = edit(base);
    expect(blockSourceMap(next)).toEqual(parseSpans(next));
  });
});

describe('settlePlaceholders', () => {
  it.each<[string, string, number[] | undefined, string, number[]]>([
    ['an empty paragraph goes with its gap', `One.\n\n${NB}\n\nTwo.\n`, undefined, 'One.\n\nTwo.\n', [1]],
    ['a first empty paragraph goes with the gap after it', `${NB}\n\nTwo.\n`, undefined, 'Two.\n', [0]],
    ['two empty paragraphs in a row', `One.\n\n${NB}\n\n${NB}\n\nTwo.\n`, undefined, 'One.\n\nTwo.\n', [1, 2]],
    ['only the block asked for', `${NB}\n\nOne.\n\n${NB}\n`, [2], `${NB}\n\nOne.\n`, [2]],
    ['an empty document becomes empty', `${NB}\n`, undefined, '', [0]],
    ['an empty heading keeps its hashes', `## ${NB}\n`, undefined, '##\n', []],
    ['an empty item keeps its marker', `- a\n- ${NB}\n`, undefined, '- a\n-\n', []],
    ['an empty task keeps its box', `- [ ] ${NB}\n`, undefined, '- [ ]\n', []],
    ['an empty quote line keeps its marker', `> a\n>\n> ${NB}\n`, undefined, '> a\n>\n>\n', []],
    ['a typed no-break space inside text stays', `a${NB}b\n`, undefined, `a${NB}b\n`, []],
  ])('%s', (_name, text, indexes, expected, removed) => {
    expect(settlePlaceholders(text, indexes)).toEqual({ text: expected, removed });
  });
});
