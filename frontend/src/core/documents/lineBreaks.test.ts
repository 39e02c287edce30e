import { describe, expect, it } from 'vitest';
import { lineBreakOf, withLineBreak } from './lineBreaks';

describe('line breaks', () => {
  it.each([
    ['', '\n'],
    ['one line', '\n'],
    ['a\nb\n', '\n'],
    ['a\r\nb\r\n', '\r\n'],
    ['\r\nb', '\r\n'],
    // A file with both keeps the editors' "\n".
    ['a\r\nb\nc', '\n'],
    ['\na\r\n', '\n'],
  ])('%j has the line break %j', (text, lineBreak) => {
    expect(lineBreakOf(text)).toBe(lineBreak);
  });

  it('writes every line break of an edit as the file has them, never doubling a CRLF', () => {
    expect(withLineBreak('a\nb\r\nc\n\n', '\r\n')).toBe('a\r\nb\r\nc\r\n\r\n');
    expect(withLineBreak('a\nb', '\n')).toBe('a\nb');
  });
});
