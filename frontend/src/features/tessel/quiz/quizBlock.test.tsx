import { describe, expect, test, vi } from 'vitest';
import { hydrateQuizBlocks } from './quizBlock';

function quiz(text: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = '<pre><code class="language-quiz"></code></pre>';
  div.querySelector('code')!.textContent = text;
  document.body.replaceChildren(div);
  hydrateQuizBlocks(div);
  return div;
}
const score = (div: HTMLElement) => div.querySelector('.qn-quiz-score')!;

describe('quiz block', () => {
  test('a single choice grades, shows the right option, and try again reopens it', () => {
    const div = quiz('pass = 50\n:::q Pick\n- [ ] wrong\n- [x] right\n> it is right');
    expect(score(div).textContent).toBe('Answered 0/1 · correct 0');
    const options = div.querySelectorAll<HTMLButtonElement>('.qn-quiz-opt');
    options[0].click();
    expect([...options].map((o) => [o.className, o.disabled])).toEqual([
      ['qn-quiz-opt qn-quiz-opt-wrong', true],
      ['qn-quiz-opt qn-quiz-opt-right', true],
    ]);
    const verdict = div.querySelector('.qn-quiz-verdict')!;
    expect(verdict.className).toBe('qn-quiz-verdict qn-quiz-no');
    expect(verdict.textContent).toBe('✗ Not quite — it is right  try again');
    expect([score(div).textContent, score(div).className]).toEqual([
      'Answered 1/1 · correct 0 (0%) — ✗ below the 50% bar',
      'qn-quiz-score qn-quiz-fail',
    ]);
    div.querySelector<HTMLButtonElement>('.qn-quiz-reset')!.click();
    expect([score(div).textContent, score(div).className]).toEqual(['Answered 0/1 · correct 0', 'qn-quiz-score']);
    div.querySelectorAll<HTMLButtonElement>('.qn-quiz-opt')[1].click();
    expect(score(div).className).toBe('qn-quiz-score qn-quiz-pass');
  });

  test('multi, text and match questions', () => {
    const div = quiz(
      ':::q (multi) Both\n- [x] a\n- [x] b\n- [ ] c\n:::q (text) Word\n= table\n:::q (match) Same\n- x = one\n- y = one',
    );
    const [multi, text, match] = [...div.querySelectorAll('.qn-quiz-q')];
    multi.querySelector<HTMLInputElement>('input')!.click();
    multi.querySelector<HTMLButtonElement>('.qn-quiz-go')!.click();
    expect([...multi.querySelectorAll('label')].map((l) => l.className)).toEqual([
      'qn-quiz-check qn-quiz-opt-right',
      'qn-quiz-check qn-quiz-opt-right',
      'qn-quiz-check qn-quiz-none',
    ]);
    expect(multi.querySelector('.qn-quiz-verdict')!.classList.contains('qn-quiz-no')).toBe(true);
    const field = text.querySelector<HTMLInputElement>('.qn-quiz-input')!;
    expect(field.placeholder).toBe('your answer…');
    field.value = '  Table ';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect([field.disabled, field.classList.contains('qn-quiz-opt-right')]).toEqual([true, true]);
    const selects = match.querySelectorAll('select');
    expect([...selects[0].options].map((o) => o.textContent)).toEqual(['—', 'one', 'one']);
    selects.forEach((s) => (s.value = 'one'));
    match.querySelector<HTMLButtonElement>('.qn-quiz-go')!.click();
    expect(match.querySelector('.qn-quiz-verdict')!.textContent!.startsWith('✓ Correct')).toBe(true);
    expect(score(div).textContent).toBe('Answered 3/3 · correct 2 (67%)');
  });

  test('a failed quiz stays code and warns', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const div = quiz('nothing');
    expect(div.querySelector('pre')).not.toBeNull();
    expect(warn).toHaveBeenCalledWith('[kova-md] quiz fence parse failed:', 'unrecognized header line: nothing');
    warn.mockRestore();
  });
});
