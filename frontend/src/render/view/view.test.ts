// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { blockRemoteEmbeds } from './blockRemoteEmbeds';
import { markGenuineImage } from './genuineImages';
import { applyTaskClick } from './taskClick';
import { bookmarkAt } from './bookmark';
import { containerClass } from './containerClass';
import {
  hydratorOrder,
  lazyBlockHydrator,
  registerBlockHydrator,
  runHydrators,
  runHydratorSlots,
  unregisterBlockHydrator,
} from './hydrators';

function body(html: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el;
}

afterEach(() => vi.restoreAllMocks());

describe('remote-content blocking', () => {
  const notice = (kind: string, verb: string) =>
    `⊘ This ${kind} comes from the internet and can't be ${verb} here — Kova MD documents only render content embedded in the file.`;

  test.each([
    ['https image', '<img src="https://x.invalid/a.png">', 'image', 'displayed'],
    ['protocol-relative image', '<img src=" //x.invalid/a.png">', 'image', 'displayed'],
    ['remote srcset', '<img src="a.png" srcset="a.png 1x, HTTPS://x.invalid/b.png 2x">', 'image', 'displayed'],
    [
      'picture source',
      '<picture><source srcset="https://x.invalid/a.webp"><img src="a.png"></picture>',
      'image',
      'displayed',
    ],
    ['audio', '<audio src="http://x.invalid/a.mp3"></audio>', 'audio', 'played'],
    ['video source child', '<video><source src="https://x.invalid/v.mp4"></video>', 'video', 'played'],
    ['video poster', '<video src="v.mp4" poster="https://x.invalid/p.png"></video>', 'video', 'played'],
    ['local iframe', '<iframe src="page.html"></iframe>', 'frame', 'embedded'],
    ['object', '<object data="https://x.invalid/a.swf"></object>', 'frame', 'embedded'],
    ['embed', '<embed src="a.pdf">', 'frame', 'embedded'],
    ['frame the sanitizer took out', '<div data-qn-frame-rejected="iframe"></div>', 'frame', 'embedded'],
  ])('%s becomes a notice', (_n, html, kind, verb) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const el = body(html);
    blockRemoteEmbeds(el);
    const box = el.querySelector('.qn-blocked-embed');
    expect(box?.textContent).toBe(notice(kind, verb));
    expect(el.querySelector('img[src^="http"], iframe, object, embed, source')).toBeNull();
  });

  test.each([
    ['plan.png', 'plan', 'plan'],
    ['plan.png', '', '[image blocked: use ```image fenced block]'],
  ])('a local image %s is emptied and keeps or gets its alternative text', (src, alt, expectedAlt) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const el = body(`<img src="${src}" alt="${alt}">`);
    blockRemoteEmbeds(el);
    const img = el.querySelector('img')!;
    expect(img.hasAttribute('src')).toBe(false);
    expect(img.getAttribute('data-qn-image-rejected')).toBe('1');
    expect(img.getAttribute('alt')).toBe(expectedAlt);
    expect(warn.mock.calls[0][0]).toContain('[kova-md] image src rejected');
  });

  test('a document cannot forge the image-block marker', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const el = body('<img data-qn-image-rendered="1" src="https://x.invalid/t.png">');
    blockRemoteEmbeds(el);
    expect(el.querySelector('img')).toBeNull();
  });

  test('genuine image blocks, local media and linkless images stay', () => {
    const el = body(
      '<img id="g" src="data:image/png;base64,AA"><img alt="none"><video src="v.mp4"></video><link rel="stylesheet" href="x.css">',
    );
    markGenuineImage(el.querySelector('#g')!);
    blockRemoteEmbeds(el);
    expect(el.querySelector('#g')!.getAttribute('src')).toBe('data:image/png;base64,AA');
    expect(el.querySelector('img[alt="none"]')).not.toBeNull();
    expect(el.querySelector('video')).not.toBeNull();
    expect(el.querySelector('link')).toBeNull();
  });
});

describe('task clicks', () => {
  const chart = (text: string) =>
    text.replace(/```chart\n[\s\S]*?```\n/, '```interact\nline 1\nline 2\nline 3\n- [ ] inner\n```\n');

  test.each([
    ['plain body', '---\na: 1\n---\n- [ ] one\n- [ ] two', 2, false, null, '---\na: 1\n---\n- [ ] one\n- [x] two'],
    ['state differs from the file', '- [x] one', 1, false, null, null],
    ['not a task line', 'text\n- [ ] one', 1, false, null, null],
    ['line 0', '- [ ] one', 0, false, null, null],
    [
      'book chapter',
      '---\nkind: book\n---\n# A\n- [ ] a\n# B\n- [ ] b\n# C\ntext\n- [ ] c',
      3,
      false,
      2,
      '---\nkind: book\n---\n# A\n- [ ] a\n# B\n- [ ] b\n# C\ntext\n- [x] c',
    ],
  ])('%s', (_n, text, line, checked, bookChapter, result) => {
    expect(applyTaskClick({ text, line, checked, bookChapter })).toBe(result);
  });

  test('a task below a chart fence maps through the compiled text', () => {
    const text = '```chart\ntype: bar\n```\n- [ ] below';
    // compiled: the fence grew by two lines, so the rendered task sits on line 7
    expect(applyTaskClick({ text, line: 7, checked: false, bookChapter: null, compile: chart })).toBe(
      '```chart\ntype: bar\n```\n- [x] below',
    );
  });

  test('a compiled line that is no task maps to nothing', () => {
    expect(
      applyTaskClick({ text: '```chart\nx\n```\n- [ ] a', line: 2, checked: false, bookChapter: null, compile: chart }),
    ).toBeNull();
  });
});

describe('bookmark of a right-click', () => {
  const headings = [
    { level: 1, text: 'A', id: 'a' },
    { level: 2, text: 'B', id: 'b' },
  ];
  const tops: Record<string, number> = { a: 100, b: 400 };
  test.each([
    [500, 'b'],
    [200, 'a'],
    [50, 'a'],
  ])('pointer at %i picks %s', (y, id) => {
    expect(bookmarkAt('/d.md', 'd', headings, y, (h) => tops[h])).toMatchObject({ kind: 'heading', anchorId: id });
  });
  test('without headings it points at the document', () => {
    expect(bookmarkAt('/d.md', 'd', [], 0, () => null)).toEqual({
      docPath: '/d.md',
      docName: 'd',
      kind: 'doc',
      anchorId: '',
      anchorLabel: 'd',
    });
  });
});

test.each([
  ['canvas', false, 'comfortable', 'relative qn-fullbleed h-full w-full'],
  [
    'book',
    false,
    'comfortable',
    'relative qn-book h-full w-full overflow-hidden [touch-action:none] px-5 pt-14 pb-6 md:px-14 md:py-10',
  ],
  ['book', true, 'full', 'relative p-8 pb-32'],
  [null, false, 'comfortable', 'relative p-8 kova-reading-column pb-32'],
] as const)('container of layout %j edit %s width %s', (layout, edit, width, cls) => {
  expect(containerClass(layout, edit, width)).toBe(cls);
});

test('hydrators run in the fixed order and a failing one does not stop the rest', () => {
  const order: string[] = [];
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  for (const slot of [...hydratorOrder].reverse()) {
    registerBlockHydrator(slot, () => {
      order.push(slot);
      if (slot === 'table') throw new Error('bad');
    });
  }
  runHydrators(body(''), { theme: 'light', editMode: false, cancelled: () => false });
  hydratorOrder.forEach(unregisterBlockHydrator);
  expect(order).toEqual([...hydratorOrder]);
});

test('a block whose code is still loading holds the later blocks; once loaded the pass runs at once', async () => {
  const order: string[] = [];
  let release: () => void = () => undefined;
  const loaded = new Promise<void>((resolve) => (release = resolve));
  registerBlockHydrator('mermaid', () => {
    order.push('mermaid');
    return new Promise<void>(() => undefined);
  });
  registerBlockHydrator(
    'table',
    lazyBlockHydrator(async () => {
      await loaded;
      return () => void order.push('table');
    }),
  );
  registerBlockHydrator('interact', () => void order.push('interact'));
  const context = { theme: 'light', editMode: false, cancelled: () => false } as const;
  try {
    runHydrators(body(''), context);
    expect(order).toEqual(['mermaid']);
    release();
    await vi.waitFor(() => expect(order).toEqual(['mermaid', 'table', 'interact']));
    order.length = 0;
    runHydrators(body(''), context);
    expect(order).toEqual(['mermaid', 'table', 'interact']);
  } finally {
    hydratorOrder.forEach(unregisterBlockHydrator);
  }
});

test('a pass replaced while a block loads leaves the later blocks to its successor', async () => {
  const order: string[] = [];
  let cancelled = false;
  registerBlockHydrator(
    'table',
    lazyBlockHydrator(async () => () => void order.push('table')),
  );
  registerBlockHydrator('interact', () => void order.push('interact'));
  try {
    runHydrators(body(''), { theme: 'light', editMode: false, cancelled: () => cancelled });
    cancelled = true;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(order).toEqual(['table']);
  } finally {
    hydratorOrder.forEach(unregisterBlockHydrator);
  }
});

test('a hydrator given what it works on runs only when the body holds some; the others always run', () => {
  const ran: string[] = [];
  registerBlockHydrator('image', () => void ran.push('image'), 'code.language-image:not([data-claimed])');
  registerBlockHydrator('tabs', () => void ran.push('tabs'), '.qn-tabs');
  registerBlockHydrator('modal', () => void ran.push('modal'));
  const context = { theme: 'light', editMode: false, cancelled: () => false } as const;
  try {
    runHydrators(body('<p>Plain text.</p><pre><code class="language-image" data-claimed="1">x</code></pre>'), context);
    expect(ran).toEqual(['modal']);
    ran.length = 0;
    runHydrators(
      body('<div><pre><code class="language-image">x</code></pre></div><div class="qn-tabs"></div>'),
      context,
    );
    expect(ran).toEqual(['image', 'tabs', 'modal']);
    ran.length = 0;
    runHydratorSlots(body('<div class="qn-tabs"></div>'), ['modal', 'image', 'tabs'], context);
    expect(ran).toEqual(['modal', 'tabs']);
  } finally {
    hydratorOrder.forEach(unregisterBlockHydrator);
  }
});
