import { expect, test } from 'vitest';
import { listTaskLines, toggleTaskLine } from './taskLines';

test.each([
  ['- [ ] a', 1, false, '- [x] a'],
  ['- [x] a', 1, true, '- [ ] a'],
  ['> 1. [X] quoted', 1, true, '> 1. [ ] quoted'],
  ['- [x] a', 1, false, null],
  ['plain', 1, false, null],
  ['- [ ] a', 2, false, null],
])('toggle %j line %i', (body, line, checked, result) => {
  expect(toggleTaskLine(body, line, checked)).toBe(result);
});

test('task lines outside fences', () => {
  expect(listTaskLines('- [ ] a\n```\n- [ ] no\n```\n> - [x] b')).toEqual([1, 5]);
});
