import { describe, expect, test } from 'vitest';
import { parseQuizFence, quizScore, shuffledCopy, type QuizModel } from './quizFence';

const two = '- [x] yes\n- [ ] no';

describe('quiz fence grammar', () => {
  test.each([
    ['what', 'unrecognized header line: what'],
    ['pass = 120', 'pass wants 0-100, got: 120'],
    ['pass = x', 'pass wants 0-100, got: x'],
    ['mode = exam', 'unknown header key: mode'],
    ['shuffle = true', 'quiz has no :::q questions'],
    [':::q one\n- [x] a', 'question 1: needs ≥2 options'],
    [`:::q ok\n${two}\n:::q none\n- [ ] a\n- [ ] b`, 'question 2: no [x] correct option'],
    [':::q two\n- [x] a\n- [x] b', 'question 1: single-choice has multiple [x] — tag it (multi)'],
    [':::q (text) word?', 'question 1: (text) needs = answer lines'],
    [':::q (match) pair\n- a = b', 'question 1: (match) needs ≥2 pairs'],
  ])('%j fails with %j', (body, error) => expect(parseQuizFence(body)).toEqual({ error }));

  test('kinds, prompts, explanations and lines that fit no kind', () => {
    const m = parseQuizFence(
      `pass = 70%\n:::q (Multi) Which?\n${two}\n> because\n:::\n:::q (text) Name\nit\n= table\n> one\n> two\n:::q (match) Pairs\n- a = 1\n- b = 2\n- [x] not an option`,
    ) as QuizModel;
    expect(m.pass).toBe(70);
    expect(m.questions.map((q) => [q.type, q.prompt])).toEqual([
      ['single', '(Multi) Which?'],
      ['text', 'Name it'],
      ['match', 'Pairs - [x] not an option'],
    ]);
    expect(m.questions[0].explanation).toBe('because');
    expect(m.questions[1]).toMatchObject({ answers: ['table'], explanation: 'one two' });
    expect(m.questions[2].pairs).toEqual([
      { left: 'a', right: '1' },
      { left: 'b', right: '2' },
    ]);
  });
});

describe('scoring texts', () => {
  test.each([
    [[null], undefined, 'Answered 0/1 · correct 0', null],
    [[true], undefined, 'Answered 1/1 · correct 1 (100%)', null],
    [[true, true, false], 70, 'Answered 3/3 · correct 2 (67%) — ✗ below the 70% bar', false],
    [[true, true, false], 66.5, 'Answered 3/3 · correct 2 (67%) — ✓ PASS', true],
    [[true, null, false], 50, 'Answered 2/3 · correct 1', null],
  ])('%j with pass %s', (slots, pass, text, passed) => expect(quizScore(slots, pass)).toEqual({ text, passed }));

  test('the shuffle is a permutation and leaves its input alone', () => {
    const list = [1, 2, 3, 4];
    let seed = 0.3;
    const copy = shuffledCopy(list, () => (seed = (seed * 7.13) % 1));
    expect([...copy].sort()).toEqual(list);
    expect(list).toEqual([1, 2, 3, 4]);
    expect(shuffledCopy(list, () => 0)).toEqual([2, 3, 4, 1]);
  });
});
