// @vitest-environment jsdom
import { expect, test, vi } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import { hydrateStatic, renderMarkdownStatic } from './staticRender';
import { registerBlockHydrator, unregisterBlockHydrator } from './view/hydrators';

test.each([
  ['/notes/a.md', true],
  ['kova-cloud://slug', false],
])('raw HTML follows the active tab %s', async (path, kept) => {
  const s = useAppStore.getState();
  s.setActiveTab(s.addTab(path, 'x', 'a'));
  const html = await renderMarkdownStatic('<b>bold</b> and $x$');
  expect(html.includes('<b>')).toBe(kept);
  expect(html).toContain('katex');
});

test('hydrating static HTML blocks remote content and swallows a failing hydrator', () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  registerBlockHydrator('quiz', () => {
    throw new Error('broken');
  });
  const el = document.createElement('div');
  el.innerHTML = '<iframe src="x.html"></iframe>';
  expect(() => hydrateStatic(el)).not.toThrow();
  unregisterBlockHydrator('quiz');
  expect(el.querySelector('.qn-blocked-embed')).not.toBeNull();
  vi.restoreAllMocks();
});

test('hydrating static HTML keeps its styles inside the pane', () => {
  const el = document.createElement('div');
  el.innerHTML = '<style>p { color: rgb(1, 2, 3) }</style><p>x</p>';
  document.body.append(el);
  hydrateStatic(el);
  expect(el.style.getPropertyValue('contain')).toBe('layout paint');
  expect(el.querySelector('style')?.textContent).toContain(`:where([data-doc-scope="${el.dataset.docScope}"]) p`);
  el.remove();
});
