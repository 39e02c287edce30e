// @vitest-environment jsdom
import '../test/pipelineSetup';
import { describe, expect, test, vi } from 'vitest';
import * as fsPlugin from '../core/channel/fsPlugin';
import { useAppStore } from '../core/store/appStore';
import {
  hydrateRenderedBlocks,
  hydrateStatic,
  isImageFile,
  readImageDataUrl,
  renderMarkdownFragment,
  renderMarkdownStatic,
} from './staticRender';
import { registerBlockHydrator, unregisterBlockHydrator } from './view/hydrators';
import { CONTAINER_NESTING_LIMIT } from './pipeline/chunks';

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

test.each([
  ['a list nested by indentation', (i: number) => `${'  '.repeat(i)}- item ${i}`],
  ['a quote nested on one line', (i: number) => (i === 0 ? `${'>'.repeat(600)} deep` : '')],
  ['a line of emphasis marks', (i: number) => (i === 0 ? 'a*'.repeat(20_000) : '')],
])('%s rendered statically keeps the bounds of the document view', async (_kind, line) => {
  const s = useAppStore.getState();
  s.setActiveTab(s.addTab('/notes/a.md', 'x', 'a'));
  const text = Array.from({ length: 600 }, (_v, i) => line(i)).join('\n');
  const html = await renderMarkdownStatic(`# Deep\n\n${text}\n\nThe last line.\n`);
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  let deepest = 0;
  for (const el of body.querySelectorAll('li, blockquote')) {
    let depth = 0;
    for (let up: Element | null = el; up; up = up.parentElement) if (/^(ul|blockquote)$/i.test(up.tagName)) depth++;
    deepest = Math.max(deepest, depth);
  }
  expect(deepest).toBeLessThanOrEqual(CONTAINER_NESTING_LIMIT + 1);
  expect(body.querySelector('.qn-render-bound')).not.toBeNull();
  expect(body.lastElementChild?.textContent).toBe('The last line.');
});

test('a document rendered statically reads its front matter instead of showing it', async () => {
  const s = useAppStore.getState();
  s.setActiveTab(s.addTab('/notes/a.md', 'x', 'a'));
  const html = await renderMarkdownStatic('---\ntitle: Keen canyon 7\ntags: [a, b]\n---\n\n# Heading\n\nText\n');
  expect(html).not.toContain('Keen canyon');
  expect(html).not.toContain('<hr');
  expect(html).toMatch(/<h1[^>]*>Heading<\/h1>/);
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
  el.innerHTML = '<style>p { color: rgb(1, 2, 3); .x { html:has(&) { color: red } } }</style><p>x</p>';
  document.body.append(el);
  hydrateStatic(el);
  expect(el.style.getPropertyValue('contain')).toBe('layout paint');
  const scope = `:where([data-doc-scope="${el.dataset.docScope}"])`;
  expect(el.querySelector('style')?.textContent).toBe(
    `${scope} p { color: rgb(1, 2, 3); }\n${scope} html:has(:is(:is(p) .x)) { color: red; }`,
  );
  el.remove();
});

describe('fragments', () => {
  test.each([
    ['/notes/a.md', true],
    ['kova-cloud://slug', false],
  ])('raw HTML follows the active tab %s', (path, kept) => {
    const s = useAppStore.getState();
    s.setActiveTab(s.addTab(path, 'x', 'a'));
    const html = renderMarkdownFragment('<b>bold</b> and $x$');
    expect(html.includes('<b>')).toBe(kept);
    expect(html).toContain('katex');
  });

  test.each([
    ['a list nested by indentation', Array.from({ length: 300 }, (_v, i) => `${'  '.repeat(i)}- item ${i}`).join('\n')],
    ['a line of emphasis marks', 'a*'.repeat(20_000)],
    ['a card of emphasis marks', `\`\`\`layout\n:::card\n${'a*'.repeat(20_000)}\n\`\`\``],
  ])('%s keeps the bounds of the document view, under its notice', (_kind, text) => {
    const s = useAppStore.getState();
    s.setActiveTab(s.addTab('/notes/a.md', 'x', 'a'));
    const html = renderMarkdownFragment(`${text}\n\nThe last line.\n`);
    const body = new DOMParser().parseFromString(html, 'text/html').body;
    expect(body.querySelector('.qn-render-bound')).not.toBeNull();
    let lists = 0;
    for (let l = body.querySelector('ul'); l; l = l.querySelector('ul')) lists++;
    expect(lists).toBeLessThanOrEqual(CONTAINER_NESTING_LIMIT + 1);
    expect(html).not.toMatch(/[\uE000-\uE00F]/);
    expect(body.lastElementChild?.textContent).toBe('The last line.');
  });

  test('a tabs fence at the top level stays a code block; a single line break is a space', () => {
    useAppStore.setState({ strictLineBreaks: false });
    const html = renderMarkdownFragment('one\ntwo\n\n```tabs\n:::tab title=A\nx\n```\n');
    expect(html).toContain('<p>one\ntwo</p>');
    expect(html).not.toContain('<br');
    expect(html).toContain('<code class="hljs language-tabs">');
  });

  test('a graph fence gets the highlighter class, an interact fence stays plain', () => {
    const html = renderMarkdownFragment('```graph\nnode a\n```\n\n```interact\nslider x range=0..1\n```');
    expect(html).toContain('class="hljs language-graph"');
    expect(html).toContain('<code class="language-interact">');
  });

  test('raw HTML is cleaned of scripts and handlers', () => {
    const s = useAppStore.getState();
    s.setActiveTab(s.addTab('/notes/a.md', 'x', 'a'));
    const html = renderMarkdownFragment('<img src="x.png" onerror="alert(1)"><script>alert(2)</script>');
    expect(html).not.toContain('onerror');
    expect(html).not.toContain('<script');
  });

  test('hydration runs image, interact, then vega with the page theme, swallowing vega failures', async () => {
    const order: string[] = [];
    registerBlockHydrator('image', () => void order.push('image'));
    registerBlockHydrator('interact', () => void order.push('interact'));
    registerBlockHydrator('mermaid', () => void order.push('mermaid'));
    registerBlockHydrator('vega', (_body, context) => {
      order.push(`vega:${context.theme}`);
      return Promise.reject(new Error('no vega'));
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    document.documentElement.setAttribute('data-theme', 'dark');
    hydrateRenderedBlocks(document.createElement('div'));
    await Promise.resolve();
    expect(order).toEqual(['image', 'interact', 'vega:dark']);
    expect(error).not.toHaveBeenCalled();
    for (const slot of ['image', 'interact', 'mermaid', 'vega'] as const) unregisterBlockHydrator(slot);
    document.documentElement.removeAttribute('data-theme');
    vi.restoreAllMocks();
  });
});

describe('image files', () => {
  test.each([
    ['photo.PNG', true],
    ['a/b.svg', true],
    ['scan.tiff', false],
    ['png', true],
    ['notes.md', false],
  ])('%s is an image file: %s', (path, expected) => {
    expect(isImageFile(path)).toBe(expected);
  });

  test('a tiff gives null without reading; an unreadable file one console error naming it', async () => {
    const read = vi.spyOn(fsPlugin, 'readFsFileBytes').mockRejectedValue(new Error('ENOENT'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await readImageDataUrl('/a/scan.tiff')).toBeNull();
    expect(read).not.toHaveBeenCalled();
    expect(await readImageDataUrl('/a/gone.png')).toBeNull();
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0].slice(0, 2)).toEqual(['[kova-md] failed to read image file', '/a/gone.png']);
    read.mockResolvedValue(new Uint8Array([137, 80, 78, 71]));
    expect(await readImageDataUrl('/a/ok.PNG')).toBe('data:image/png;base64,iVBORw==');
    vi.restoreAllMocks();
  });
});
