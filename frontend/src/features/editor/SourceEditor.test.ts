import { describe, expect, it } from 'vitest';
import { changedPart } from './SourceEditor';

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
