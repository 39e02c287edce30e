// The grammar of quiz fences (single, multiple choice, free text and matching
// questions with an optional pass mark) and the texts of their scoring.

export type QuestionType = 'single' | 'multi' | 'text' | 'match';

export interface QuizQuestion {
  type: QuestionType;
  prompt: string;
  options: { text: string; correct: boolean }[];
  answers: string[];
  pairs: { left: string; right: string }[];
  explanation?: string;
}

export interface QuizModel {
  shuffle: boolean;
  pass?: number;
  questions: QuizQuestion[];
}

export function parseQuizFence(body: string): QuizModel | { error: string } {
  const lines = body.split('\n').map((l) => l.replace(/\r$/, '').trim());
  const model: QuizModel = { shuffle: false, questions: [] };
  let i = 0;
  for (; i < lines.length; i++) {
    const line = lines[i];
    if (line === '' || line.startsWith('#')) continue;
    if (line.startsWith(':::q')) break;
    const m = /^(\w+)\s*=\s*(.+)$/.exec(line);
    if (!m) return { error: `unrecognized header line: ${line.slice(0, 60)}` };
    const value = m[2].trim();
    if (m[1] === 'shuffle') model.shuffle = value === 'true';
    else if (m[1] === 'pass') {
      const n = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(value);
      const pass = n ? Number.parseFloat(n[0]) : NaN;
      if (Number.isNaN(pass) || pass < 0 || pass > 100) return { error: `pass wants 0-100, got: ${value}` };
      model.pass = pass;
    } else return { error: `unknown header key: ${m[1]}` };
  }
  let current: QuizQuestion | null = null;
  for (; i < lines.length; i++) {
    const line = lines[i];
    const open = /^:::q[ \t]*(.*)$/.exec(line);
    if (open) {
      if (current) model.questions.push(current);
      const rest = open[1].trim();
      const typed = /^\((single|multi|text|match)\)\s*(.*)$/.exec(rest);
      current = {
        type: typed ? (typed[1] as QuestionType) : 'single',
        prompt: typed ? typed[2] : rest,
        options: [],
        answers: [],
        pairs: [],
      };
      continue;
    }
    if (!current || line === '' || line === ':::') continue;
    if (line.startsWith('>')) {
      const text = line.slice(1).replace(/^ /, '');
      current.explanation = current.explanation === undefined ? text : `${current.explanation} ${text}`;
      continue;
    }
    const option = /^[-*+]\s+\[([ xX])\]\s+(.*)$/.exec(line);
    if ((current.type === 'single' || current.type === 'multi') && option) {
      current.options.push({ text: option[2].trim(), correct: option[1] !== ' ' });
      continue;
    }
    const pair = /^[-*+]\s+(.+?)\s*=\s*(.+)$/.exec(line);
    if (current.type === 'match' && pair) {
      current.pairs.push({ left: pair[1].trim(), right: pair[2].trim() });
      continue;
    }
    const answer = /^=\s*(.+)$/.exec(line);
    if (current.type === 'text' && answer) {
      current.answers.push(answer[1].trim());
      continue;
    }
    current.prompt = current.prompt === '' ? line : `${current.prompt} ${line}`;
  }
  if (current) model.questions.push(current);
  if (model.questions.length === 0) return { error: 'quiz has no :::q questions' };
  for (const [index, q] of model.questions.entries()) {
    const n = index + 1;
    const correct = q.options.filter((o) => o.correct).length;
    if (q.type === 'single' || q.type === 'multi') {
      if (q.options.length < 2) return { error: `question ${n}: needs ≥2 options` };
      if (correct === 0) return { error: `question ${n}: no [x] correct option` };
      if (q.type === 'single' && correct > 1)
        return { error: `question ${n}: single-choice has multiple [x] — tag it (multi)` };
    }
    if (q.type === 'text' && q.answers.length === 0) return { error: `question ${n}: (text) needs = answer lines` };
    if (q.type === 'match' && q.pairs.length < 2) return { error: `question ${n}: (match) needs ≥2 pairs` };
  }
  return model;
}

export const normalizeAnswer = (text: string): string => text.trim().toLowerCase();

export function shuffledCopy<T>(list: readonly T[], random: () => number = Math.random): T[] {
  const copy = [...list];
  for (let i = copy.length - 1; i >= 1; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

export type AnswerSlot = boolean | null;

/** The score panel's text and its pass/fail state (null while questions are open). */
export function quizScore(slots: AnswerSlot[], pass: number | undefined): { text: string; passed: boolean | null } {
  const total = slots.length;
  const answered = slots.filter((s) => s !== null).length;
  const correct = slots.filter((s) => s === true).length;
  let text = `Answered ${answered}/${total} · correct ${correct}`;
  if (answered < total) return { text, passed: null };
  const percent = Math.round((correct / total) * 100);
  if (pass === undefined) return { text: `${text} (${percent}%)`, passed: null };
  const passed = percent >= pass;
  text += passed ? ` (${percent}%) — ✓ PASS` : ` (${percent}%) — ✗ below the ${pass}% bar`;
  return { text, passed };
}

export function verdictText(correct: boolean, explanation: string | undefined): string {
  return (correct ? '✓ Correct' : '✗ Not quite') + (explanation ? ` — ${explanation}` : '');
}
