// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import type { Element, Root as HastRoot } from 'hast';
import { VFile } from 'vfile';
import { localDocProcessor, cloudDocProcessor } from '../pipeline/createDocProcessor';
import { runDocPipeline } from '../pipeline/runDocPipeline';
import { parseWikiLink } from './wikiLinks';
import { mathFromCache, whenMathLeft } from './mathCache';

const render = async (text: string) =>
  new DOMParser().parseFromString((await runDocPipeline(localDocProcessor, text, true)).html, 'text/html').body;

describe('highlight marks', () => {
  test.each([
    ['a ==b== c', ['b'], 'a b c'],
    ['a == b == c', [], 'a == b == c'],
    ['a ==b c', [], 'a ==b c'],
    ['==**bold**==', ['bold'], 'bold'],
    ['x ==== y', [], 'x ==== y'],
    ['`==code==`', [], '==code=='],
    ['**==in** out==', [], 'in out'],
  ])('%j', async (text, marks, shown) => {
    const body = await render(text);
    expect(Array.from(body.querySelectorAll('mark')).map((m) => m.textContent)).toEqual(marks);
    expect(body.textContent!.replace(/=+/g, (m) => m)).toContain(shown.replace(/\*/g, ''));
  });

  test('a pair around bold text holds the bold node', async () => {
    expect((await render('==**bold**==')).querySelector('mark > strong')?.textContent).toBe('bold');
  });

  test('code blocks are never touched', async () => {
    expect((await render('```\n==a==\n```')).querySelector('mark')).toBeNull();
  });
});

describe('wiki links', () => {
  test.each([
    ['Note#Setup|see', { target: 'Note', anchor: 'Setup', label: 'see', shown: 'see' }],
    ['Note#Setup', { target: 'Note', anchor: 'Setup', label: '', shown: 'Note#Setup' }],
    [' Note # Setup | see ', { target: 'Note', anchor: 'Setup', label: 'see', shown: 'see' }],
    ['#Setup', { target: '', anchor: 'Setup', label: '', shown: '#Setup' }],
  ])('parts of %j', (inner, parts) => {
    expect(parseWikiLink(inner)).toEqual(parts);
  });

  test('renders as a wiki link carrying its source', async () => {
    const a = (await render('go [[ Note # Setup | see ]] now')).querySelector('a.zeph-wikilink')!;
    expect(a.getAttribute('data-wikilink')).toBe('Note');
    expect(a.getAttribute('data-anchor')).toBe('Setup');
    expect(a.getAttribute('data-raw')).toBe(' Note # Setup | see ');
    expect(a.hasAttribute('href')).toBe(false);
    expect(a.textContent).toBe('see');
  });

  test.each([
    ['only an anchor', 'x [[#Part]] y'],
    ['inside a link text', '[see [[Note]]](http://example.invalid/)'],
    ['across a line break', '[[No\nte]]'],
  ])('stays literal: %s', async (_n, text) => {
    expect((await render(text)).querySelector('a.zeph-wikilink')).toBeNull();
  });
});

describe('math', () => {
  test.each([
    ['two prices', 'It costs $5 and $10 today.', 0, false],
    ['inline formula', 'so $x$ holds', 1, false],
    ['double-dollar with a leading space stays math', 'a $$ x$$ b', 1, false],
    ['display promotion', '$$x^2$$', 1, true],
    ['double dollars inside a sentence stay inline', 'then $$x^2$$ here', 1, false],
    ['a math fence', '```math\nx^2\n```', 1, true],
  ])('%s', async (_n, text, count, display) => {
    const body = await render(text);
    expect(body.querySelectorAll('.katex').length).toBe(count);
    expect(body.querySelector('.katex-display') !== null).toBe(display);
    if (count === 0) expect(body.textContent).toContain(text);
  });

  test('editable inline math is one atomic span with its source', async () => {
    const span = (await render('a $x+1$ b')).querySelector('[data-qn-atomic="math"]')!;
    expect(span.getAttribute('data-qn-raw')).toBe('$x+1$');
    expect(span.querySelector('.katex')).not.toBeNull();
  });

  test('a formula met again renders from its kept output', async () => {
    for (let run = 0; run < 2; run++)
      expect((await render('kept $k_1$ here')).querySelectorAll('.katex').length).toBe(1);
  });

  // Sources no other test typesets: a kept formula leaves the renderer nothing to do.
  const element = (tagName: string, className: string[], children: Element[] = []): Element => ({
    type: 'element',
    tagName,
    properties: className.length ? { className } : {},
    children: children.length ? children : [{ type: 'text', value: `${tagName}_${className.join('')}` }],
  });
  test.each([
    ['no formula', [element('p', [])], false],
    ['an inline formula', [element('p', [], [element('code', ['language-math', 'math-inline'])])], true],
    ['a math fence', [element('pre', [], [element('code', ['language-math'])])], true],
    [
      'math that is not a fence in a pre',
      [element('pre', [], [element('span', []), element('code', ['language-math'])])],
      true,
    ],
  ])('the math renderer runs only when a run holds math: %s', (_n, children, runs) => {
    const tree: HastRoot = { type: 'root', children };
    const file = new VFile('');
    const render = vi.fn();
    mathFromCache()(tree, file);
    whenMathLeft(() => render)()(tree, file);
    expect(render).toHaveBeenCalledTimes(runs ? 1 : 0);
  });

  test('rejected math renders as an error instead of failing the run', async () => {
    const body = await render('bad $\\frac{$ end');
    expect(body.textContent).toContain('end');
  });

  test('math inside a raw HTML table renders in local documents', async () => {
    const body = await render('<table><tr><td>$a&lt;b$</td><td>$5 and $</td></tr></table>');
    expect(body.querySelectorAll('td .katex').length).toBe(1);
    expect(body.querySelector('annotation')?.textContent ?? body.querySelector('td')!.textContent).toContain('a');
  });

  // The guard looks only at whitespace inside the dollars: what a template literal or a raw
  // code element holds between two dollars is math, as Markdown reads it.
  test.each([
    ['a template literal in prose', 'path ${a}/${b} here', 'p .katex'],
    ['inline raw code', 'run <code>$x$</code> now', 'code .katex'],
    ['code in a raw table', '<table><tr><td><code>$x$</code></td></tr></table>', 'td code .katex'],
  ])('%s is math', async (_n, text, selector) => {
    expect((await render(text)).querySelector(selector)).not.toBeNull();
  });

  test('cloud documents show no raw table at all', async () => {
    const { html } = await runDocPipeline(cloudDocProcessor, '<table><tr><td>$x$</td></tr></table>', true);
    expect(html).not.toContain('table');
  });
});
