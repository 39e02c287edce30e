// @vitest-environment jsdom
// The settings page's check box keeps the assistant's own accent, whatever the theme's is.
import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';

test('the write-actions check box is 16 pixels square in the assistant accent', () => {
  const style = document.createElement('style');
  style.textContent = `:root { --accent-color: #0969da; }\n${readFileSync(`${import.meta.dirname}/assistant.css`, 'utf8')}`;
  document.head.append(style);
  document.body.innerHTML = '<input type="checkbox" class="kova-ai-check">';
  const box = getComputedStyle(document.body.querySelector('input')!);
  expect([box.width, box.height]).toEqual(['16px', '16px']);
  expect(box.getPropertyValue('accent-color')).toBe('#7e73f7');
});
