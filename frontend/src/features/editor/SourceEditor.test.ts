import { describe, expect, it } from 'vitest';
import { ChangeSet, Text } from '@codemirror/state';
import { changedPart, withChanges } from './SourceEditor';

describe('changedPart: the text taken in from the tab replaces only what differs', () => {
  it.each([
    ['abc\ndef\n', 'abc\nXdef\n', { from: 4, to: 4, insert: 'X' }],
    ['one\ntwo\n', 'one\ntwo\nthree\n', { from: 8, to: 8, insert: 'three\n' }],
    ['same', 'same', { from: 4, to: 4, insert: '' }],
    ['a\nb\n', 'a\r\nb\r\nc\r\n', { from: 4, to: 4, insert: 'c\n' }],
    ['aaa', 'aa', { from: 2, to: 3, insert: '' }],
    ['', 'new', { from: 0, to: 0, insert: 'new' }],
  ])('%j → %j', (now, next, change) => {
    expect(changedPart(now, next)).toEqual(change);
    expect(now.slice(0, change.from) + change.insert + now.slice(change.to)).toBe(next.replace(/\r\n/g, '\n'));
  });
});

describe('withChanges: the text handed on is the old one with the changes made on it', () => {
  it.each([
    ['one letter typed', 'abc\ndef\n', [{ from: 2, insert: 'X' }]],
    ['a deletion', 'abc\ndef\n', [{ from: 1, to: 5 }]],
    ['a replacement across lines', 'abc\ndef\nghi', [{ from: 2, to: 9, insert: 'Z\nY' }]],
    [
      'several places at once',
      'a\nb\nc\n',
      [
        { from: 0, insert: '> ' },
        { from: 2, insert: '> ' },
        { from: 4, insert: '> ' },
      ],
    ],
    [
      'at both ends',
      'middle',
      [
        { from: 0, insert: 'start ' },
        { from: 6, insert: ' end' },
      ],
    ],
    ['everything replaced', 'old text', [{ from: 0, to: 8, insert: 'new\n\ntext' }]],
  ])('%s', (_name, text, spec) => {
    const changes = ChangeSet.of(spec, text.length);
    expect(withChanges(text, changes)).toBe(changes.apply(Text.of(text.split('\n'))).toString());
  });
});
