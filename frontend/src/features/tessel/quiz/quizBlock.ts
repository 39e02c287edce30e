// The interactive quiz of a quiz fence: every question graded on the spot,
// "try again" reopens it, the score panel follows the answers.

import { makeElement, takeFenceBlocks } from '../blockDom';
import {
  normalizeAnswer,
  parseQuizFence,
  quizScore,
  shuffledCopy,
  verdictText,
  type AnswerSlot,
  type QuizModel,
  type QuizQuestion,
} from './quizFence';

const make = makeElement;

export function renderQuizBlock(model: QuizModel, doc: Document = document): HTMLDivElement {
  const root = make(doc, 'div', 'qn-quiz');
  root.setAttribute('data-qn-quiz-rendered', '1');
  const slots: AnswerSlot[] = model.questions.map(() => null);
  const score = make(doc, 'div', 'qn-quiz-score');
  const updateScore = () => {
    const { text, passed } = quizScore(slots, model.pass);
    score.textContent = text;
    score.classList.toggle('qn-quiz-pass', passed === true);
    score.classList.toggle('qn-quiz-fail', passed === false);
  };

  model.questions.forEach((question, index) => {
    const box = make(doc, 'div', 'qn-quiz-q');
    const controls = make(doc, 'div');
    const verdict = make(doc, 'div', 'qn-quiz-verdict');
    box.append(make(doc, 'div', 'qn-quiz-prompt', `Q${index + 1}. ${question.prompt}`), controls, verdict);
    root.append(box);

    const record = (correct: boolean) => {
      slots[index] = correct;
      verdict.textContent = verdictText(correct, question.explanation);
      verdict.className = `qn-quiz-verdict ${correct ? 'qn-quiz-ok' : 'qn-quiz-no'}`;
      const again = make(doc, 'button', 'qn-quiz-reset', 'try again');
      again.addEventListener('click', () => {
        slots[index] = null;
        build();
        updateScore();
      });
      verdict.append(doc.createTextNode('  '), again);
      updateScore();
    };

    const build = () => {
      controls.replaceChildren();
      verdict.replaceChildren();
      verdict.className = 'qn-quiz-verdict';
      buildControls(doc, question, model.shuffle, controls, record);
    };
    build();
  });
  root.append(score);
  updateScore();
  return root;
}

function buildControls(
  doc: Document,
  q: QuizQuestion,
  shuffle: boolean,
  controls: HTMLElement,
  record: (correct: boolean) => void,
): void {
  const options = shuffle ? shuffledCopy(q.options) : q.options;
  const mark = (el: Element, right: boolean) => el.classList.add(right ? 'qn-quiz-opt-right' : 'qn-quiz-opt-wrong');
  const check = () => make(doc, 'button', 'qn-quiz-go', 'Check');
  if (q.type === 'single') {
    const buttons = options.map((option) => {
      const button = make(doc, 'button', 'qn-quiz-opt', option.text);
      button.addEventListener('click', () => {
        mark(button, option.correct);
        if (!option.correct) buttons.forEach((b, i) => options[i].correct && mark(b, true));
        buttons.forEach((b) => (b.disabled = true));
        record(option.correct);
      });
      return button;
    });
    controls.append(...buttons);
  } else if (q.type === 'multi') {
    const rows = options.map((option) => {
      const label = make(doc, 'label', 'qn-quiz-check');
      const box = make(doc, 'input');
      box.type = 'checkbox';
      label.append(box, doc.createTextNode(` ${option.text}`));
      return { label, box, option };
    });
    const go = check();
    go.addEventListener('click', () => {
      const correct = rows.every((r) => r.box.checked === r.option.correct);
      for (const r of rows) {
        r.box.disabled = true;
        r.label.classList.add(
          r.option.correct ? 'qn-quiz-opt-right' : r.box.checked ? 'qn-quiz-opt-wrong' : 'qn-quiz-none',
        );
      }
      go.disabled = true;
      record(correct);
    });
    controls.append(...rows.map((r) => r.label), go);
  } else if (q.type === 'text') {
    const field = make(doc, 'input', 'qn-quiz-input');
    field.type = 'text';
    field.placeholder = 'your answer…';
    const go = check();
    const grade = () => {
      const correct = q.answers.some((a) => normalizeAnswer(a) === normalizeAnswer(field.value));
      field.disabled = true;
      go.disabled = true;
      mark(field, correct);
      record(correct);
    };
    go.addEventListener('click', grade);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !field.disabled) grade();
    });
    controls.append(field, go);
  } else {
    const rights = shuffledCopy(q.pairs.map((p) => p.right));
    const rows = q.pairs.map((pair) => {
      const row = make(doc, 'div', 'qn-quiz-matchrow');
      const select = make(doc, 'select');
      const blank = make(doc, 'option', undefined, '—');
      blank.value = '';
      select.append(blank, ...rights.map((r) => Object.assign(make(doc, 'option', undefined, r), { value: r })));
      row.append(make(doc, 'span', undefined, pair.left), select);
      return { row, select, pair };
    });
    const go = check();
    go.addEventListener('click', () => {
      let correct = true;
      for (const r of rows) {
        const right = r.select.value !== '' && r.select.value === r.pair.right;
        correct &&= right;
        r.select.disabled = true;
        mark(r.row, right);
      }
      go.disabled = true;
      record(correct);
    });
    controls.append(...rows.map((r) => r.row), go);
  }
}

export function hydrateQuizBlocks(container: HTMLElement): void {
  takeFenceBlocks(container, 'quiz', (text, pre) => {
    const model = parseQuizFence(text);
    if ('error' in model) console.warn('[kova-md] quiz fence parse failed:', model.error);
    else pre.replaceWith(renderQuizBlock(model, container.ownerDocument));
  });
}
