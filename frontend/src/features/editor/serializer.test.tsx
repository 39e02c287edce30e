// Round trips: Markdown rendered by the document pipeline and written back by
// the serializer, plus hand-made edited blocks.

import { describe, expect, it } from 'vitest';
import { localDocProcessor } from '../../render';
import { runDocPipeline } from '../../render/pipeline';
import { blockRemoteEmbeds } from '../../render/view/blockRemoteEmbeds';
import { caretOutsideRawNode, serializeBlock, type BlockKind } from './serializer';

function kindOf(el: Element): BlockKind {
  if (el.getAttribute('data-block-type') === 'code') return 'code';
  if (/^H[1-6]$/.test(el.tagName)) return 'heading';
  if (el.tagName === 'UL' || el.tagName === 'OL') return 'list';
  if (el.tagName === 'BLOCKQUOTE') return 'blockquote';
  return 'paragraph';
}

async function firstBlock(markdown: string, { blockRemote = false } = {}): Promise<Element> {
  const host = document.createElement('div');
  host.innerHTML = await localDocProcessor.process(markdown);
  if (blockRemote) blockRemoteEmbeds(host);
  const block = host.querySelector('[data-editable]');
  if (!block) throw new Error(`no editable block in ${markdown}`);
  return block;
}

function blockFrom(html: string): Element {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host.firstElementChild!;
}

describe('serializeBlock round trips rendered blocks', () => {
  it.each([
    ['plain paragraph', 'Hello world'],
    ['strong, emphasis, strike', 'A **bold** and *soft* and ~~gone~~ word'],
    ['highlight', 'Some ==marked== text'],
    ['inline code', 'Run `make all` now'],
    ['link', 'See [the docs](https://example.com/a) here'],
    ['link with a title', 'See [the docs](https://example.com/a "The \\"best\\" docs") here'],
    ['wiki link with alias and anchor', 'Go to [[Plans#Budget|the budget]] today'],
    ['image atom', 'A picture ![cat](cat.png) here'],
    ['inline math atom', 'Euler $e^{i\\pi}+1=0$ holds'],
    ['heading', '## A heading'],
    ['bullet list', '- one\n- two\n- three'],
    ['task list', '- [x] done\n- [ ] open'],
    ['ordered list from 3', '3. three\n4. four\n5. five'],
    ['nested list', '- outer\n  - inner'],
    ['quote of two paragraphs', '> first\n>\n> second'],
    ['hard break', 'line one  \nline two'],
    ['code fence', '```js\nconst a = 1;\n```'],
    ['tilde fence', '~~~\nplain\n~~~'],
  ])('%s', async (_name, markdown) => {
    const block = await firstBlock(markdown);
    const result = serializeBlock(block, kindOf(block));
    expect(result).toEqual({ md: markdown, faithful: true });
  });
});

it.each<[string, string, BlockKind, number]>([
  ['a paragraph', 'line one\nline two  \nline three\nline four', 'paragraph', 3],
  ['a quote', '> line one  \n> line two\n> line three\n>\n> second  \n> part', 'blockquote', 3],
  [
    'list items',
    '- item one that\n  wraps here\n- item two\n  - inner that\n    wraps too  \n    and breaks',
    'list',
    3,
  ],
])(
  '%s rendered with soft line breaks keep their plain ones; a hard break stays hard',
  async (_name, markdown, kind, breaks) => {
    const host = document.createElement('div');
    host.innerHTML = (await runDocPipeline(localDocProcessor, markdown, true)).html;
    const block = host.querySelector('[data-editable]')!;
    expect(block.querySelectorAll('br')).toHaveLength(breaks);
    expect(serializeBlock(block, kind)).toEqual({ md: markdown, faithful: true });
  },
);

describe('a remote image shown as its notice', () => {
  it.each([
    [
      'in a paragraph',
      'A badge ![build](https://example.com/b.svg) here',
      'A badge ![build](https://example.com/b.svg) here',
    ],
    [
      'inside a link',
      'See [![logo](https://example.com/l.png)](https://example.com) now',
      'See [![logo](https://example.com/l.png)](https://example.com) now',
    ],
    [
      'by reference in a heading',
      '# [![unified][logo]][site]\n\n[logo]: https://example.com/logo.svg\n[site]: https://example.com',
      '# [![unified][logo]][site]',
    ],
  ])('writes back its source, not the notice: %s', async (_name, markdown, block) => {
    const el = await firstBlock(markdown, { blockRemote: true });
    const notice = el.querySelector('.qn-blocked-embed');
    expect(notice?.getAttribute('contenteditable')).toBe('false');
    expect(serializeBlock(el, kindOf(el))).toEqual({ md: block, faithful: true });
  });
});

describe('serializeBlock on edited blocks', () => {
  it.each<[string, string, BlockKind, string, boolean]>([
    ['a lone asterisk stays unescaped', '<p>a * b</p>', 'paragraph', 'a * b', true],
    ['literal bold markup is escaped', '<p>**word**</p>', 'paragraph', '\\*\\*word\\*\\*', true],
    ['literal heading marker is escaped', '<p># not a heading</p>', 'paragraph', '\\# not a heading', true],
    ['literal list marker is escaped', '<p>- not a list</p>', 'paragraph', '\\- not a list', true],
    ['literal number marker is escaped', '<p>1. not a list</p>', 'paragraph', '1\\. not a list', true],
    ['literal link markup is escaped', '<p>[a](b)</p>', 'paragraph', '\\[a\\](b)', true],
    ['inline code with a backtick', '<p><code>a`b</code></p>', 'paragraph', '``a`b``', true],
    ['inline code ending in backticks', '<p><code>a``</code> x</p>', 'paragraph', '``` a`` ``` x', true],
    [
      'a wiki link is written from its source',
      '<p><a class="zeph-wikilink" data-wikilink="Plans" data-raw="Plans|p">p</a></p>',
      'paragraph',
      '[[Plans|p]]',
      true,
    ],
    [
      'a wiki link whose shown text was edited takes it as its label',
      '<p><a class="zeph-wikilink" data-wikilink="Plans" data-raw="Plans#Q1">Plots</a></p>',
      'paragraph',
      '[[Plans#Q1|Plots]]',
      true,
    ],
    [
      'a shown text that cannot be a label is refused',
      '<p><a class="zeph-wikilink" data-wikilink="Plans" data-raw="Plans">Pl]ans</a></p>',
      'paragraph',
      '[[Plans|Pl]ans]]',
      false,
    ],
    [
      "text typed at a wiki link's edges stays beside it",
      '<p><a class="zeph-wikilink" data-wikilink="Plans" data-raw="Plans">See Plans now</a></p>',
      'paragraph',
      'See [[Plans]] now',
      true,
    ],
    [
      'a search mark is no highlight',
      '<p>find <mark data-search="1">me</mark> here</p>',
      'paragraph',
      'find me here',
      true,
    ],
    ['a line break is a hard break', '<p>one<br>\ntwo</p>', 'paragraph', 'one  \ntwo', true],
    [
      'text typed into the end of a footnote reference follows it',
      '<p>Claim<sup data-qn-raw="[^1]" data-qn-shown="1"><a href="#fn-1">1 and more</a></sup></p>',
      'paragraph',
      'Claim[^1] and more',
      true,
    ],
    [
      "typing that replaced an atom's own text is refused, not dropped",
      '<p>Claim<sup data-qn-raw="[^1]" data-qn-shown="1"><a href="#fn-1">x</a></sup></p>',
      'paragraph',
      'Claim[^1]',
      false,
    ],
    [
      'a reference link as it was written',
      '<p>See <a href="./I.md" data-qn-ref="[INSTALL][]" data-qn-shown="INSTALL">INSTALL</a></p>',
      'paragraph',
      'See [INSTALL][]',
      true,
    ],
    [
      'a shortcut reference whose text changed keeps its label',
      '<p>See <a href="./I.md" data-qn-ref="[INSTALL]" data-qn-shown="INSTALL">the <em>install</em></a></p>',
      'paragraph',
      'See [the *install*][INSTALL]',
      true,
    ],
    ['spaces the web view typed as no-break spaces', '<p>two\u00a0 spaces\u00a0</p>', 'paragraph', 'two  spaces', true],
    ['an empty item keeps its placeholder while edited', '<ul><li>\u00a0</li></ul>', 'list', '- \u00a0', true],
    [
      'link destination with a space',
      '<p><a href="my notes.md">notes</a></p>',
      'paragraph',
      '[notes](<my notes.md>)',
      true,
    ],
    ['href with parentheses', '<p><a href="a(1).md">x</a></p>', 'paragraph', '[x](<a(1).md>)', true],
    ['an empty task item', '<ul><li><input type="checkbox"></li></ul>', 'list', '- [ ] \u00a0', true],
    ['ordered list start', '<ol start="3"><li>a</li><li>b</li><li>c</li></ol>', 'list', '3. a\n4. b\n5. c', true],
    [
      'a code run longer than the fence',
      '<code data-block-type="code" data-fence-open="```">a ```` b\n</code>',
      'code',
      '`````\na ```` b\n`````',
      true,
    ],
    [
      'tilde fences are never lengthened',
      '<code data-block-type="code" data-fence-open="~~~">a ```` b</code>',
      'code',
      '~~~\na ```` b\n~~~',
      true,
    ],
    [
      'indented fence with info',
      '<code data-block-type="code" data-fence-open="  ```py title">x</code>',
      'code',
      '  ```py title\nx\n  ```',
      true,
    ],
  ])('%s', (_name, html, kind, md, faithful) => {
    expect(serializeBlock(blockFrom(html), kind)).toEqual({ md, faithful });
  });

  it('a live check box state is written', async () => {
    const block = await firstBlock('- [ ] task');
    (block.querySelector('input') as HTMLInputElement).checked = true;
    expect(serializeBlock(block, 'list').md).toBe('- [x] task');
  });
});

describe('caretOutsideRawNode', () => {
  it('moves a position inside an atom to its nearer side', () => {
    const p = blockFrom('<p>a<span data-qn-raw="$xy$">xyzw</span>b</p>');
    const inner = p.querySelector('span')!.firstChild!;
    expect(caretOutsideRawNode(inner, 1)).toEqual({ node: p, offset: 1 });
    expect(caretOutsideRawNode(inner, 3)).toEqual({ node: p, offset: 2 });
    expect(caretOutsideRawNode(p.firstChild!, 1)).toEqual({ node: p.firstChild, offset: 1 });
  });
});
