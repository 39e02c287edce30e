// A canvas node's section panel renders its Markdown synchronously: it loads every library of the
// pipeline first, whatever the documents rendered so far needed.
import { expect, it, vi } from 'vitest';
import { loadPipelineStepsFor } from '../../../render/pipeline/loadedSteps';
import { hydrateCanvasFences } from '../hydrateCanvasFences';

it('a section with a formula and code renders typeset and highlighted after notes that needed neither', async () => {
  await loadPipelineStepsFor('A note without formulas or fences.');
  const body = document.createElement('div');
  body.innerHTML = '<pre><code class="language-canvas">node a at 0,0 "A" link "a.md#x"</code></pre>';
  document.body.append(body);
  const section = { title: 'Section', md: 'Sum: $x^2$\n\n```js\nconst a = 1;\n```\n' };
  await hydrateCanvasFences(body, { onOpenFile: vi.fn(), onResolveSection: async () => section });
  body.querySelector('[data-node-id="a"] .qn-canvas-label')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  await vi.waitFor(() => expect(body.querySelector('.qn-dd-title')!.textContent).toBe('Section'));
  const panel = body.querySelector('.qn-canvas-deepdive-panel')!;
  expect(panel.querySelectorAll('.katex').length).toBe(1);
  expect(panel.querySelector('code.hljs .hljs-keyword')?.textContent).toBe('const');
  body.remove();
});
