import { describe, expect, it } from 'vitest';
import { textHunks } from './textDiff';

const apply = (a: string, b: string) => {
  const hunks = textHunks(a, b)!;
  let out = a;
  for (const h of [...hunks].reverse()) out = out.slice(0, h.from) + b.slice(h.newFrom, h.newTo) + out.slice(h.to);
  return { out, count: hunks.length };
};

describe('textHunks', () => {
  it.each<[string, string, number]>([
    ['abc', 'abc', 0],
    ['abc', 'abXc', 1],
    ['get-pip.py\nSecond link\nThird', 'get-pip.py zq05\nSecond link|\nThird', 2],
    ['hello world', 'hello', 1],
    ['', 'typed', 1],
    ['one two three', 'one 2 three!', 2],
  ])('%j to %j', (a, b, count) => {
    const result = apply(a, b);
    expect(result.out).toBe(b);
    expect(result.count).toBe(count);
  });

  it('gives up on texts that differ everywhere', () => {
    expect(textHunks('a'.repeat(50), 'b'.repeat(50), 20)).toBeNull();
  });
});
