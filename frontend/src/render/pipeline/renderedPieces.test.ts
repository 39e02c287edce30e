import { describe, expect, test } from 'vitest';
import { piecesOf, rememberPieces } from './renderedPieces';

describe('kept pieces of renderings', () => {
  test('the parts of one rendering take each other’s place, the other renderings stay', () => {
    const other = ['<p>Another tab.</p>'];
    rememberPieces(other.join(''), other);
    const rendering = {};
    let shown: string[] = [];
    // A long document comes in many parts, each the whole rendering so far.
    for (let part = 1; part <= 10; part++) {
      shown = Array.from({ length: part }, (_v, i) => `<p>Part ${i}.</p>`);
      rememberPieces(shown.join(''), shown, undefined, rendering);
    }
    expect(piecesOf(shown.join(''))).toBe(shown);
    expect(piecesOf(other.join(''))).toBe(other);
    expect(piecesOf('<p>Part 0.</p><p>Part 1.</p>')).toBeUndefined();
  });
});
