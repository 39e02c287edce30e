import { beforeAll, describe, expect, test } from 'vitest';
import { loadValidatorParsers, validateTesselDocument } from '../validator';
import { installContentBlocks } from './contentBlocks';

beforeAll(async () => {
  installContentBlocks();
  await loadValidatorParsers();
});

const fence = (info: string, body: string) => `\`\`\`${info}\n${body}\n\`\`\``;
const messages = (text: string) => validateTesselDocument(text).issues.map((i) => i.message);

describe("the validator reads content fences with the blocks' own grammars", () => {
  test('errors and unknown columns of each kind are reported', () => {
    const text = [
      fence('table', 'sort = owner asc\n| task |\n|-|'),
      fence('quiz', ':::q Only one\n- [x] a'),
      fence('media', 'src = https://x/a.mp3'),
      fence('branch', 'start = a\n:::node a\n- Go -> nowhere\n:::node b'),
      fence('graph', 'node a x=1'),
    ].join('\n\n');
    const found = messages(text);
    expect(found.some((m) => m.includes("table references unknown column 'owner'"))).toBe(true);
    expect(found.some((m) => m.includes('quiz parse failed: question 1: needs ≥2 options'))).toBe(true);
    expect(found.some((m) => m.includes('media parse failed: network src refused'))).toBe(true);
    expect(found.some((m) => m.includes('branch dangling targets: a → nowhere'))).toBe(true);
    expect(found.some((m) => m.includes('graph: node needs id + numeric x/y'))).toBe(true);
    expect(found.some((m) => m.includes('graph parse failed'))).toBe(true);
  });

  test('well-formed fences pass', () => {
    const text = [
      fence('table', '| a |\n|-|\n| 1 |'),
      fence('quiz', ':::q Pick\n- [x] a\n- [ ] b'),
      fence('media', 'src = data:audio/mpeg;base64,AA'),
      fence('graph', 'node a x=1 y=2'),
    ].join('\n\n');
    expect(validateTesselDocument(text).ok).toBe(true);
  });
});
