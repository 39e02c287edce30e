// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { createDocProcessor } from './createDocProcessor';
import { runDocPipeline } from './runDocPipeline';
import { boundNotice, renderChunked } from './chunkedRender';
import {
  CONTAINER_NESTING_LIMIT,
  HTML_NESTING_LIMIT,
  definitionsFor,
  repeatMark,
  scanDefinitions,
  splitChunks,
  HTML_HOLD_LIMIT,
  withoutRepeats,
} from './chunks';
import { sanitizeDocumentHtml } from './sanitizeHtml';
import { FORMULAS_PER_RUN } from '../extensions/mathCache';
import { chunkDocuments as documents, filler, longList, padded } from '../../test/chunkDocuments';

const windowState = vi.hoisted(() => ({ painted: true }));
vi.mock('../../core/host/revealWindow', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/host/revealWindow')>()),
  windowPainted: () => windowState.painted,
}));

const options = { dangerousHtml: true, interactiveTasks: true, wikilinks: true };
const partedText = Array.from({ length: 200 }, (_v, i) => `## Part ${i}\n\n${filler(i)}`).join('\n');
const headingsIn = (html: string) => html.split('<h2 ').length - 1;

/** The parts `partedText` is shown in on a slow page: every look at the clock finds 3 ms gone, so slices end early. */
async function partsOnSlowPage(): Promise<string[]> {
  let now = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (now += 3));
  const partials: string[] = [];
  try {
    await renderChunked(createDocProcessor(options), partedText, true, { firstScreen: (p) => partials.push(p.html) });
  } finally {
    vi.restoreAllMocks();
  }
  return partials;
}
/** The DOM a text renders to, after the sanitizer, so both sides are compared as the page sees them. */
function dom(html: string): string {
  const t = document.createElement('template');
  t.innerHTML = sanitizeDocumentHtml(html);
  return t.innerHTML;
}

describe('chunked rendering', () => {
  test.each(documents)('%s: same page as one run of the pipeline', async (_name, text) => {
    const processor = createDocProcessor(options);
    const whole = await runDocPipeline(processor, text, true);
    const chunked = await renderChunked(processor, text, true);
    expect(dom(chunked.html)).toBe(dom(whole.html));
    expect(chunked.headings).toEqual(whole.headings);
    expect(chunked.pieces.join('')).toBe(chunked.html);
  });

  test.each(documents)('%s: an edit renders as a cold rendering of the new text', async (_name, text) => {
    const warm = createDocProcessor(options);
    await renderChunked(warm, text, true);
    const edits = [
      text.replace('Filler paragraph 1 ', 'Filler paragraph 1 edited '),
      text.replace(filler(0), filler(0) + '# Intro\n\nNew [o] paragraph\n\n- [ ] new task\n\n'),
      text.slice(0, Math.floor(text.length / 2)),
    ];
    for (const edited of edits) {
      const incremental = await renderChunked(warm, edited, true);
      const cold = await renderChunked(createDocProcessor(options), edited, true);
      expect(incremental).toEqual(cold);
      expect(dom(incremental.html)).toBe(dom((await runDocPipeline(createDocProcessor(options), edited, true)).html));
    }
  });

  test.each([
    'a definition inside a quote',
    'a definition inside a quote, escaped characters in it',
    'a label defined in a quote, then at the top level',
    'a label defined at the top level, then in a quote',
    'a label defined twice in quotes alike',
    'a definition line inside a code block',
    'a definition line in code repeating a label',
    'a definition line in code, the definition later',
    'a footnote definition line in code',
    'a footnote definition line in code, the footnote defined too',
    'a footnote defined in a quote',
    'footnotes defined in list items, called around them',
    'a footnote defined in a quote, then at the top level',
    'a footnote defined at the top level, then in a quote',
  ])('%s: renders in chunks, not in one run', async (name) => {
    const text = documents.find(([known]) => known === name)![1];
    expect((await renderChunked(createDocProcessor(options), text, true)).pieces.length).toBeGreaterThan(1);
  });

  test('definitions the line scan misread: the second pass parses only the chunks they touch', async () => {
    const text = padded('Use [q].', 'Other text.', '> [q]: /quoted');
    const processor = createDocProcessor(options);
    const parsed: string[] = [];
    const parseTree = processor.parseTree.bind(processor);
    processor.parseTree = (chunk) => {
      parsed.push(chunk);
      return parseTree(chunk);
    };
    const out = await renderChunked(processor, text, true);
    expect(out.html).toContain('href="/quoted"');
    const again = parsed.slice(parsed.findIndex((chunk) => chunk.includes('> [q]')) + 1);
    expect(again.map((chunk) => chunk.slice(0, 8))).toEqual(['Use [q].', '> [q]: /']);
  });

  test('a definition changed far from its use renders the use again', async () => {
    const warm = createDocProcessor(options);
    const text = padded('See [the site].', 'Other text.', '[the site]: https://example.invalid/old');
    expect((await renderChunked(warm, text, true)).html).toContain('href="https://example.invalid/old"');
    const moved = text.replace('/old', '/new');
    const out = await renderChunked(warm, moved, true);
    expect(out.html).toContain('href="https://example.invalid/new"');
    expect(out.html).not.toContain('/old');
    expect((await renderChunked(warm, text, true)).html).toContain('href="https://example.invalid/old"');
  });

  test.each([
    ['one per line start', '[a]: x\n  [b]: y\n', ['[a]: x', '  [b]: y'], []],
    ['not in the middle of a line, nor four spaces in', 'see [a]: x\n    [b]: y\n', [], []],
    ['only after a line feed', 'a\r[b]: x\n\u2028[c]: y\n[d]: z', ['[d]: z'], []],
    ['a later "]:" on a definition line', '[a]: x ]: [b]: y\n]: [c]: z\n', ['[a]: x ]: [b]: y'], []],
    ['an escaped bracket in the label', '[x\\]y]: z\n', ['[x\\]y]: z'], []],
    ['a repeated label', '[a]: x\ntext\n[A]: y\n', ['[a]: x'], [12]],
    ['a footnote definition is none', '[^a]: note\n[b]: y\n', ['[b]: y'], []],
    ['a no-break space before the destination', '[a]:\u00a0x\n', ['[a]:\u00a0x'], []],
  ])('definition lines: %s', (_name, text, lines, repeats) => {
    const found = scanDefinitions(text);
    expect([...found.lines.values()]).toEqual(lines);
    expect([...found.repeats]).toEqual(repeats);
  });

  test('repeated definitions are made harmless in the chunk that holds them, every other line kept', () => {
    const text = '[a]: /1\n[b]: /2\n\npara\n\n[A]: /3\n[b]: /4\n\n[a]: /5\n[c]: /6\n';
    const definitions = scanDefinitions(text);
    const mark = (line: string) => `[${repeatMark}${line.slice(2)}`;
    const whole = { text, start: 0, lineOffset: 0, capped: false, htmlAsText: false, listParts: [] };
    expect(withoutRepeats(whole, definitions)).toBe(
      `[a]: /1\n[b]: /2\n\npara\n\n${mark('[A]: /3')}\n${mark('[b]: /4')}\n\n${mark('[a]: /5')}\n[c]: /6\n`,
    );
    const start = text.indexOf('[a]: /5');
    expect(withoutRepeats({ ...whole, text: text.slice(start), start }, definitions)).toBe(
      `${mark('[a]: /5')}\n[c]: /6\n`,
    );
  });

  test('an edit far from the footnotes of a long document parses the chunk it changed', async () => {
    const text = padded('Calls[^a] and[^b].', '[^a]: First note.', 'Again[^a].', '[^b]: Second note.');
    const processor = createDocProcessor(options);
    await renderChunked(processor, text, true);
    let parsed = 0;
    const parseTree = processor.parseTree.bind(processor);
    processor.parseTree = (chunk) => {
      parsed += chunk.length;
      return parseTree(chunk);
    };
    const edited = text.replace('Filler paragraph 2 ', 'Filler paragraph 2 edited ');
    const out = await renderChunked(processor, edited, true);
    expect(parsed).toBeGreaterThan(0);
    expect(parsed).toBeLessThan(edited.length / 3);
    expect(dom(out.html)).toBe(dom((await runDocPipeline(createDocProcessor(options), edited, true)).html));
  });

  test.each([
    ['a shortcut, a full and a collapsed reference', 'See [a], [text][B] and [c][].', '[a]: /a\n[b]: /b\n[c]: /c'],
    [
      'a label over two lines, and one with an escaped bracket',
      'See [two\nlines] and [x\\]y].',
      '[two lines]: /t\n[x\\]y]: /x',
    ],
    ['labels only in plain text or after an escaped bracket', 'The words a and b, and \\[c].', ''],
    ['a footnote call', 'A note[^n].', '[^N]: x'],
  ])('a chunk is handed the definitions it names: %s', (_name, chunk, context) => {
    const definitions = scanDefinitions('[a]: /a\n[b]: /b\n[c]: /c\n[two lines]: /t\n[x\\]y]: /x\n[^n]: note\n');
    expect(definitionsFor(chunk, definitions)).toBe(context);
  });

  test('a long document renders in several chunks, the first screen first and then longer parts', async () => {
    const text = Array.from({ length: 800 }, (_v, i) => `## Part ${i}\n\n${filler(i)}- [ ] task ${i}\n`).join('\n');
    const processor = createDocProcessor(options);
    expect(splitChunks(text, true).length).toBeGreaterThan(100);
    const partials: string[] = [];
    const out = await renderChunked(processor, text, true, { firstScreen: (partial) => partials.push(partial.html) });
    expect(partials[0].length).toBeGreaterThan(0);
    expect(partials[0].length).toBeLessThan(out.html.length / 10);
    // Later parts follow as the rendering grows, each a longer start of the page, by 64 to
    // 128 KB of HTML (a chunk more at most).
    expect(partials.length).toBeGreaterThan(1);
    const longestPiece = Math.max(...out.pieces.map((piece) => piece.length));
    [...partials.slice(1), out.html].forEach((longer, i) => {
      expect(longer.startsWith(partials[i])).toBe(true);
      if (i === 0 || longer === out.html) return;
      expect(longer.length - partials[i].length).toBeGreaterThanOrEqual(65_536);
      expect(longer.length - partials[i].length).toBeLessThanOrEqual(131_072 + longestPiece);
    });
    expect(out.html.length).toBeGreaterThan(6 * 131_072);
    const lines = [...out.html.matchAll(/data-task-line="(\d+)"/g)].map((m) => Number(m[1]));
    const expected = text.split('\n').flatMap((line, i) => (line.startsWith('- [ ]') ? [i + 1] : []));
    expect(lines).toEqual(expected);
  });

  test('the first screen is shown as its slice ends, and the next part completes the first 4 KB at once', async () => {
    const partials = await partsOnSlowPage();
    const inFirstStretch = partedText.slice(0, 4096).split('## Part ').length - 1;
    expect(headingsIn(partials[0])).toBeGreaterThan(0);
    expect(headingsIn(partials[0])).toBeLessThan(inFirstStretch);
    expect(headingsIn(partials[1])).toBeGreaterThanOrEqual(inFirstStretch);
    expect(headingsIn(partials[1])).toBeLessThanOrEqual(inFirstStretch + 1);
  });

  test('a short note is shown in two parts at most, its first screen and then the whole note', async () => {
    const note = Array.from({ length: 16 }, (_v, i) => `## Part ${i}\n\n${filler(i)}`).join('\n');
    expect(note.length).toBeGreaterThan(16 * 1024);
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 3));
    const partials: string[] = [];
    try {
      const out = await renderChunked(createDocProcessor(options), note, true, {
        firstScreen: (p) => partials.push(p.html),
      });
      expect(partials).toHaveLength(1);
      expect(headingsIn(partials[0])).toBeLessThan(16);
      expect(headingsIn(out.html)).toBe(16);
    } finally {
      vi.restoreAllMocks();
    }
  });

  test('before the window has drawn its first frame, the first part gets a longer slice', async () => {
    const firstPart = async (painted: boolean) => {
      windowState.painted = painted;
      try {
        return headingsIn((await partsOnSlowPage())[0]);
      } finally {
        windowState.painted = true;
      }
    };
    const painted = await firstPart(true);
    const beforeFrame = await firstPart(false);
    expect(beforeFrame).toBeGreaterThanOrEqual(2 * painted);
    // ...long enough for the whole first 4 KB: shown alone, their rest waited on the start-up's other work.
    expect(beforeFrame).toBeGreaterThanOrEqual(partedText.slice(0, 4096).split('## Part ').length - 1);
  });

  // Once the window is drawn, a first chunk's long slice ends before the first screen is written:
  // the two in one go held the page for over 50 ms.
  test.each([
    ['before the window is drawn: not at all', false, 0],
    ["once it is: once, as the first chunk's slice ran long", true, 1],
  ])('on a slow page the thread is given back before the first screen is shown %s', async (_when, painted, given) => {
    windowState.painted = painted;
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 3));
    let slicesBefore = -1;
    let slices = 0;
    try {
      await renderChunked(createDocProcessor(options), partedText, true, {
        sliceDone: () => slices++,
        firstScreen: () => {
          if (slicesBefore < 0) slicesBefore = slices;
        },
      });
    } finally {
      vi.restoreAllMocks();
      windowState.painted = true;
    }
    expect(slicesBefore).toBe(given);
    expect(slices).toBeGreaterThan(10);
  });

  test('an element never closed holds the cuts only so long: the chunks stay bounded', () => {
    // A README's table that is opened and never closed, with a long document after it.
    const paragraphs = Array.from({ length: 6000 }, (_v, i) => `表格之后的第 ${i} 段，还有一些文字。`).join('\n\n');
    const text = `# 示例\n\n<table>\n<!-- <Flowchart> -->\n\n### 流程图\n\n${paragraphs}\n`;
    const chunks = splitChunks(text, true);
    expect(chunks.map((chunk) => chunk.text).join('')).toBe(text);
    expect(chunks.length).toBeGreaterThan(text.length / HTML_HOLD_LIMIT);
    expect(Math.max(...chunks.map((chunk) => chunk.text.length))).toBeLessThan(HTML_HOLD_LIMIT + 1024);
    // An element closed within the bound still keeps its blocks in one chunk.
    const details = `<details>\n\n${paragraphs.slice(0, 20_000)}\n\n</details>\n\n`;
    const closed = splitChunks(`${'A paragraph before it.\n\n'.repeat(60)}${details}After.\n`, true);
    expect(closed.some((chunk) => chunk.text.includes('<details>') && chunk.text.includes('</details>'))).toBe(true);
  });

  test('no chunk ends on a heading: it stays with the block after it', () => {
    const words = 'Words of a paragraph. '.repeat(44);
    for (const heading of ['# Title', 'Title\n=====', 'Title\n-----', '### Title ###']) {
      const text = `${words}\n\n${heading}\n\nThe paragraph under it.\n\nAnother one.\n`;
      const chunks = splitChunks(text, true);
      const holding = chunks.find((chunk) => chunk.text.includes('Title'))!;
      expect(holding.text).toContain('The paragraph under it.');
      expect(chunks.map((chunk) => chunk.text).join('')).toBe(text);
    }
  });

  test('edits at one place in a document of like sections change a few chunks, not every one after them', () => {
    const section = (i: number) =>
      `## Section ${i}\n\n${`Paragraph ${i} with **bold** and \`code\` in it. `.repeat(3)}\n\n- one of ${i}\n- two of ${i}\n\n\`\`\`js\nconst v${i} = ${i};\n\`\`\`\n\n`;
    let text = Array.from({ length: 300 }, (_v, i) => section(i)).join('');
    let before = new Set(splitChunks(text, true).map((chunk) => chunk.text));
    const at = text.indexOf('- one of 20');
    let most = 0;
    for (let k = 0; k < 60; k++) {
      text = `${text.slice(0, at)}Line ${k}\n\n${text.slice(at)}`;
      const chunks = splitChunks(text, true);
      most = Math.max(most, chunks.filter((chunk) => !before.has(chunk.text)).length);
      before = new Set(chunks.map((chunk) => chunk.text));
    }
    expect(most).toBeLessThanOrEqual(6);
  });

  test('a long list is parsed over several slices and renders as one list', async () => {
    const text = padded(longList(200));
    const parts = splitChunks(text, true).reduce((n, chunk) => n + chunk.listParts.length, 0);
    expect(parts).toBeGreaterThan(4);
    const slices: number[] = [];
    const out = await renderChunked(createDocProcessor(options), text, true, { sliceDone: (ms) => slices.push(ms) });
    // A part is a few milliseconds of parsing: a slice holds no more than a few of them.
    expect(slices.length).toBeGreaterThan(parts / 3);
    const body = new DOMParser().parseFromString(out.html, 'text/html').body;
    expect(body.querySelectorAll('body > ul')).toHaveLength(1);
    expect(body.querySelectorAll('body > ul > li')).toHaveLength(200);
  });

  test('a superseded rendering stops', async () => {
    const text = Array.from({ length: 300 }, (_v, i) => filler(i)).join('');
    await expect(renderChunked(createDocProcessor(options), text, true, { cancelled: () => true })).rejects.toThrow(
      'superseded',
    );
  });
});

describe('rendering bounds', () => {
  test.each([
    ['quotes', (n: number) => '>'.repeat(n) + ' deep', 'blockquote'],
    ['lists', (n: number) => '- '.repeat(n) + 'deep', 'ul'],
  ])('%s nested past the limit show the rest as text', async (_kind, make, tag) => {
    const n = 20000;
    const out = await renderChunked(createDocProcessor(options), `before\n\n${make(n)}\n\nafter`, true);
    const body = new DOMParser().parseFromString(out.html, 'text/html').body;
    let depth = 0;
    for (let el = body.querySelector(tag); el; el = el.querySelector(tag)) depth++;
    expect(depth).toBe(CONTAINER_NESTING_LIMIT);
    expect(body.textContent).toContain('deep');
    expect(body.querySelector('p')?.textContent).toBe('before');
    expect(out.html).toContain(boundNotice);
    expect(body.lastElementChild?.textContent).toBe('after');
  });

  // Each level one line indented further: the parser's work grew with the depth times the lines under it.
  test.each([
    ['bullet items', (i: number) => `${'  '.repeat(i)}- item ${i}`],
    ['numbered items', (i: number) => `${'   '.repeat(i)}1. item ${i}`],
    ['items indented by tabs', (i: number) => `${'\t'.repeat(i)}- item ${i}`],
    ['items inside a quote', (i: number) => `> ${'  '.repeat(i)}- item ${i}`],
  ])('%s nested by indentation past the limit go on flat, as text', async (_kind, line) => {
    const depth = 200;
    const text = Array.from({ length: depth }, (_v, i) => line(i)).join('\n');
    const out = await renderChunked(createDocProcessor(options), `before\n\n${text}\n\nafter`, true);
    const body = new DOMParser().parseFromString(out.html, 'text/html').body;
    let deepest = 0;
    for (const item of body.querySelectorAll('li')) {
      let lists = 0;
      for (let el: Element | null = item; el; el = el.parentElement) if (/^[ou]l$/i.test(el.tagName)) lists++;
      deepest = Math.max(deepest, lists);
    }
    expect(deepest).toBeLessThanOrEqual(CONTAINER_NESTING_LIMIT + 1);
    expect(body.querySelectorAll('li').length).toBeLessThanOrEqual(CONTAINER_NESTING_LIMIT + 1);
    expect(body.textContent).toContain(`item ${depth - 1}`);
    expect(out.html).toContain(boundNotice);
    expect(body.lastElementChild?.textContent).toBe('after');
  });

  test('raw HTML nested past its limit is shown as text', async () => {
    const deep = '<div>'.repeat(HTML_NESTING_LIMIT + 1) + 'x' + '</div>'.repeat(HTML_NESTING_LIMIT + 1);
    const out = await renderChunked(createDocProcessor(options), `# Top\n\n${deep}\n\nafter`, true);
    const body = new DOMParser().parseFromString(out.html, 'text/html').body;
    expect(body.querySelector('div div')).toBeNull();
    expect(body.textContent).toContain('<div><div>');
    expect(out.html).toContain(boundNotice);
    expect(body.querySelector('h1')?.id).toBe('top');
  });

  test('formulas past the bound of a chunk stay text', async () => {
    const same = `<table><tr><td>${'$x$ '.repeat(20000)}</td></tr></table>`;
    const out = await renderChunked(createDocProcessor(options), same, true);
    expect(out.html.match(/class="katex"/g)?.length).toBe(FORMULAS_PER_RUN);
    expect(out.html).toContain(boundNotice);
    const distinct = `<table><tr><td>${Array.from({ length: FORMULAS_PER_RUN + 100 }, (_v, i) => `$x_{${i}}$`).join(' ')}</td></tr></table>\n\nafter`;
    const bounded = await renderChunked(createDocProcessor(options), distinct, true);
    expect(bounded.html.match(/class="katex"/g)?.length).toBe(FORMULAS_PER_RUN);
    expect(bounded.html).toContain(`$x_{${FORMULAS_PER_RUN + 99}}$`);
    expect(bounded.html).toContain(boundNotice);
    expect(bounded.html).toMatch(/<p [^>]*>after<\/p>$/);
  });
});
