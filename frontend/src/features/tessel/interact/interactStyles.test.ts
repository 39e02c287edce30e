// @vitest-environment jsdom
// The look of an interact block's chart output and of its error text.
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, test } from 'vitest';

beforeAll(() => {
  const style = document.createElement('style');
  style.textContent = readFileSync(`${import.meta.dirname}/interact.css`, 'utf8');
  document.head.append(style);
});

function shown(html: string): Element {
  document.body.innerHTML = html;
  return document.body.firstElementChild!;
}

describe('interact outputs', () => {
  test.each([['qn-interact-output-vega'], ['qn-interact-output-svg']])(
    'the %s chart output is centred and 80px high at least',
    (kind) => {
      const style = getComputedStyle(shown(`<div class="qn-interact-output ${kind}"></div>`));
      expect(style.textAlign).toBe('center');
      expect(style.minHeight).toBe('80px');
    },
  );

  test('the error text is red on a faint tint of it', () => {
    const style = getComputedStyle(shown('<pre class="qn-interact-vega-error">Vega render error: x</pre>'));
    expect(style.color).toBe('rgb(248, 81, 73)');
    expect(style.backgroundColor).toBe('rgba(248, 81, 73, 0.06)');
  });
});
