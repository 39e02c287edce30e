// @vitest-environment jsdom
import { describe, expect, test } from 'vitest';
import { cloudDocProcessor, localDocProcessor } from './createDocProcessor';
import { runDocPipeline } from './runDocPipeline';
import { parseNestedMarkdown } from './nested';
import { headingSlug } from './headingSlug';

const local = (text: string, soft = true) => runDocPipeline(localDocProcessor, text, soft);
const cloud = (text: string) => runDocPipeline(cloudDocProcessor, text, true);
const doc = (html: string) => new DOMParser().parseFromString(html, 'text/html').body;

describe('heading ids', () => {
  test.each([
    ['repeated texts', '# Intro\n\n## Intro\n\n### Intro', ['intro', 'intro-1', 'intro-2']],
    ['empty slug takes the counter', '# A\n\n# B\n\n# !!!', ['a', 'b', 'heading-2']],
    ['collision with a counter id', '# Heading 1\n\n## ???', ['heading-1', 'heading-1-1']],
    ['inline code after text pieces', '# Use `x` now', ['use-nowx']],
    ['any script', '# Über Straße 東京', ['über-straße-東京']],
  ])('%s', async (_name, text, ids) => {
    const { headings, html } = await local(text);
    expect(headings.map((h) => h.id)).toEqual(ids);
    expect(Array.from(doc(html).querySelectorAll('h1,h2,h3')).map((h) => h.id)).toEqual(ids);
  });

  test('heading text keeps text pieces first, then code', async () => {
    const { headings } = await local('## Use `x` now');
    expect(headings).toEqual([{ level: 2, text: 'Use  nowx', id: 'use-nowx' }]);
  });

  test.each([
    [true, 'line oneline two', 'line-oneline-two'],
    [false, 'line one\nline two', 'line-one-line-two'],
  ])('setext heading with soft breaks %s', async (soft, text, id) => {
    const { headings } = await local('line one\nline two\n===', soft);
    expect(headings[0]).toMatchObject({ text, id });
  });

  test('slug keeps leading and trailing dashes from whitespace', () => {
    expect(headingSlug(' A b ')).toBe('-a-b-');
  });
});

describe('soft line breaks', () => {
  test.each([
    [true, /two<br data-qn-soft="1">\nlines/],
    [false, /two\nlines/],
  ])('flag %s', async (soft, pattern) => {
    const { html } = await local('two  \t\nlines', soft);
    expect(html.replace('two  \t', 'two')).toMatch(pattern);
  });
});

describe('block attributes', () => {
  test('link definitions count among top-level blocks', async () => {
    const { html } = await local('first\n\n[ref]: /x\n\nsecond');
    const ps = doc(html).querySelectorAll('p');
    expect(Array.from(ps).map((p) => p.dataset.blockIndex)).toEqual(['0', '2']);
  });

  test.each([
    ['paragraph with inline html', 'a <b>b</b> c', 'p', false],
    ['list whose item holds inline html', '- a <b>b</b>', 'ul', true],
    ['list item with two paragraphs', '- a\n\n  b', 'ul', true],
    ['list item holding code and a quote', '- a\n\n      code\n\n  > q', 'ul', true],
    ['list item holding a table', '- a\n\n  | x |\n  | - |\n  | y |', 'ul', false],
    ['quote holding a list', '> - a', 'blockquote', false],
    ['quote of paragraphs', '> a\n>\n> b', 'blockquote', true],
    ['python fence', '```python\nx\n```', 'code', true],
    ['mermaid fence', '```mermaid\nx\n```', 'code', false],
    ['indented code', '    code', 'code', false],
  ])('%s editable: %s', async (_n, text, selector, editable) => {
    const el = doc((await local(text)).html).querySelector(selector)!;
    expect(el.getAttribute('data-editable') === '1').toBe(editable);
  });

  test.each([
    ['```py title="a"\nx\n```', '```py title="a"'],
    ['  ~~~~ js\nx\n  ~~~~', '  ~~~~ js'],
  ])('fence attributes of %j', async (text, open) => {
    const code = doc((await local(text)).html).querySelector('pre > code')!;
    expect(code.getAttribute('data-fence-open')).toBe(open);
    expect(code.getAttribute('data-block-type')).toBe('code');
    expect(code.getAttribute('spellcheck')).toBe('false');
  });

  test('an image in an editable paragraph keeps its exact source', async () => {
    const img = doc((await local('see ![a *b*](p.png "T") here')).html).querySelector('img')!;
    expect(img.getAttribute('data-qn-raw')).toBe('![a *b*](p.png "T")');
  });
});

describe('task items', () => {
  const text = 'intro\n\n- [ ] one\n- a\n- [x] five';
  test('local documents get enabled boxes with lines and states', async () => {
    const items = doc((await local('a\n\nb\n\n- [x] done')).html).querySelectorAll('li');
    expect(items[0].dataset.taskLine).toBe('5');
    expect(items[0].dataset.taskChecked).toBe('1');
    expect(items[0].querySelector('input')!.hasAttribute('disabled')).toBe(false);
  });
  test('cloud documents keep boxes disabled', async () => {
    const box = doc((await cloud(text)).html).querySelector('li[data-task-line="5"] input')!;
    expect(box.hasAttribute('disabled')).toBe(true);
  });
  test('plain items carry no task attributes', async () => {
    const items = doc((await local(text)).html).querySelectorAll('li');
    expect(items[1].hasAttribute('data-task-line')).toBe(false);
  });
});

describe('highlighting', () => {
  test.each([
    ['python', true],
    ['mermaid', false],
    ['nosuchlang', true],
  ])('%s block gets hljs: %s', async (lang, hljs) => {
    const code = doc((await local(`\`\`\`${lang}\nx = 1\n\`\`\``)).html).querySelector('pre > code')!;
    expect(code.classList.contains('hljs')).toBe(hljs);
  });

  test('runel colours node names, arrows, modifier lists and comments, not loose strings', async () => {
    const code = doc((await local('```runel\n[a] → [b] ::mod(k="v", n=2) "loose" // c\n# d\n```')).html).querySelector(
      'code',
    )!;
    const classes = Array.from(code.querySelectorAll('span')).map((s) => `${s.className}:${s.textContent}`);
    expect(classes).toEqual(
      expect.arrayContaining([
        'hljs-symbol:[a]',
        'hljs-operator:→',
        'hljs-attr:k',
        'hljs-string:"v"',
        'hljs-number:2',
        'hljs-comment:// c',
        'hljs-comment:# d',
      ]),
    );
    expect(classes.some((c) => c.endsWith(':"loose"'))).toBe(false);
  });
});

describe('raw HTML', () => {
  test('local documents keep showing markup', async () => {
    const { html } = await local(
      '<div class="x">block</div>\n\ninline <b>bold</b>\n\n<details><summary>S</summary>body</details>\n\n<svg width="4"><circle r="1"/></svg>\n\n<p style="color:red">s</p>',
    );
    const body = doc(html);
    expect(body.querySelector('div.x')?.textContent).toBe('block');
    expect(body.querySelector('b')?.textContent).toBe('bold');
    expect(body.querySelector('details > summary')).not.toBeNull();
    expect(body.querySelector('svg circle')).not.toBeNull();
    expect(body.querySelector('p[style]')).not.toBeNull();
  });

  test.each([
    ['script', '<script>alert(1)</script>', 'script'],
    ['event handler', '<img src="a.png" onerror="alert(1)">', '[onerror]'],
    ['javascript address', '<a href="javascript:alert(1)">x</a>', 'a[href]'],
    ['iframe', '<iframe src="x.html"></iframe>', 'iframe'],
    ['object', '<object data="x"></object>', 'object'],
    ['embed', '<embed src="x">', 'embed'],
    ['form', '<form action="/x"><input name="a"></form>', 'form'],
    ['meta', '<meta http-equiv="refresh" content="0;url=x">', 'meta'],
    ['base', '<base href="http://x/">', 'base'],
    ['link', '<link rel="stylesheet" href="http://x/a.css">', 'link'],
    ['popover', '<div id="p" popover>over the frame</div>', '[popover]'],
    ['popover target', '<button popovertarget="p" popovertargetaction="show">next</button>', '[popovertarget]'],
  ])('local documents drop %s', async (_n, raw, selector) => {
    const body = doc((await local(`before\n\n${raw}\n\nafter`)).html);
    expect(body.querySelector(selector)).toBeNull();
    expect(body.textContent).toContain('after');
  });

  test.each(['<iframe src="x.html"></iframe>', '<object data="x"></object>', '<embed src="x">'])(
    '%s leaves an inert mark for the view to replace by its notice',
    async (raw) => {
      const body = doc((await local(`before\n\n${raw}\n\nafter`)).html);
      const mark = body.querySelector('[data-qn-frame-rejected]');
      expect(mark?.outerHTML).toMatch(/^<div data-qn-frame-rejected="(iframe|object|embed)"><\/div>$/);
    },
  );

  test('heading ids that name document properties survive sanitizing', async () => {
    const body = doc((await local('# Title\n\n## Location\n\n<b>x</b>')).html);
    expect(Array.from(body.querySelectorAll('h1,h2')).map((h) => h.id)).toEqual(['title', 'location']);
  });

  test('cloud documents drop html blocks whole and inline tags only', async () => {
    const { html } = await cloud('<div>block</div>\n\ninline <b>bold</b> text');
    expect(html).not.toContain('block');
    expect(html).not.toContain('<b>');
    expect(html).toContain('inline bold text');
  });
});

describe('nested markdown', () => {
  test('keeps dollars literal, makes wiki links and drops positions', () => {
    const nodes = parseNestedMarkdown('a $x$ [[Note]]\n\n- [ ] t');
    expect(JSON.stringify(nodes)).not.toContain('"position"');
    expect(JSON.stringify(nodes)).toContain('"wikilink"');
    expect(JSON.stringify(nodes)).toContain('$x$');
  });
  test('empty text gives no nodes', () => {
    expect(parseNestedMarkdown('')).toEqual([]);
  });
});

test('a later run does not mix headings into an earlier one', async () => {
  const [a, b] = await Promise.all([local('# One'), local('# Two\n\n# Three')]);
  expect(a.headings.map((h) => h.id)).toEqual(['one']);
  expect(b.headings.map((h) => h.id)).toEqual(['two', 'three']);
});
