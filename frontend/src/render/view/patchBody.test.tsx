import { describe, expect, test, vi } from 'vitest';
import { createDocProcessor } from '../pipeline/createDocProcessor';
import { renderChunked } from '../pipeline/chunkedRender';
import { rememberPieces } from '../pipeline/renderedPieces';
import {
  lastWriteWaits,
  showWholeDocument,
  shownRect,
  skipPartsOffScreen,
  skippedGroupOf,
  writeDocumentBody,
  type WriteOptions,
} from './patchBody';

const windowState = vi.hoisted(() => ({ painted: true }));
vi.mock('../../core/host/revealWindow', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core/host/revealWindow')>()),
  windowPainted: () => windowState.painted,
}));

const processor = createDocProcessor({ dangerousHtml: true, interactiveTasks: true, wikilinks: true });
const section = (i: number, extra = '') => `## Part ${i}\n\n${`Words of part ${i}${extra}. `.repeat(60)}\n\n`;
const text = Array.from({ length: 12 }, (_v, i) => section(i)).join('');

/** A grouped body's pieces. */
function piecesIn(body: HTMLElement): Element[] {
  return Array.from(body.querySelectorAll(':scope > .kova-group > .kova-piece'));
}

/** The body's blocks, also when it holds them in pieces and groups of them. */
function blocksOf(body: HTMLElement): Element[] {
  return Array.from(body.children).flatMap((el) =>
    el.className === 'kova-group' ? Array.from(el.children).flatMap((piece) => Array.from(piece.children)) : [el],
  );
}

/** The body's elements as a fresh write of the HTML would make them. */
function sameAsFreshWrite(body: HTMLElement, html: string): void {
  const fresh = document.createElement('div');
  fresh.innerHTML = html;
  expect(blocksOf(body).map((el) => el.outerHTML)).toEqual(Array.from(fresh.children).map((el) => el.outerHTML));
}

const long = Array.from({ length: 60 }, (_v, i) => section(i)).join('');

/** An empty body on the page. */
function pageBody(): HTMLElement {
  const body = document.createElement('div');
  document.body.appendChild(body);
  return body;
}

/** Paragraph pieces `from` to `to` (not included), each with `words` of its number after its own name. */
function paragraphs(from: number, to: number, words?: (i: number) => string): string[] {
  return Array.from(
    { length: to - from },
    (_v, i) => `<p>Paragraph ${from + i}.${words ? ` ${words(from + i)}` : ''}</p>`,
  );
}

/** Writes `pieces` as a rendering joined from them; what the write answered. */
function writePieces(body: HTMLElement, pieces: string[], options?: WriteOptions): boolean {
  const html = pieces.join('');
  rememberPieces(html, pieces);
  return writeDocumentBody(body, html, options);
}

describe('document body patching', () => {
  test('an edit replaces only the blocks of its chunk', async () => {
    const body = pageBody();
    const first = await renderChunked(processor, text, true);
    expect(writeDocumentBody(body, first.html)).toBe(false);
    const keptHeading = body.querySelector('#part-0');
    const editedHeading = body.querySelector('#part-6');
    const edited = text.replace(section(6), section(6, ' changed'));
    const second = await renderChunked(processor, edited, true);
    expect(writeDocumentBody(body, second.html)).toBe(true);
    expect(body.querySelector('#part-0')).toBe(keptHeading);
    expect(body.querySelector('#part-6')).not.toBe(editedHeading);
    expect(body.textContent).toContain('part 6 changed');
    sameAsFreshWrite(body, second.html);
  });

  test('blocks a hydrator replaced stay where they are; new blocks shift the indexes after them', async () => {
    const body = pageBody();
    writeDocumentBody(body, (await renderChunked(processor, text, true)).html);
    const hydrated = document.createElement('div');
    hydrated.id = 'hydrated';
    body.querySelector('#part-2')!.replaceWith(hydrated);
    const grown = text.replace(section(5), `${section(5)}Inserted paragraph.\n\n`);
    const out = await renderChunked(processor, grown, true);
    expect(writeDocumentBody(body, out.html)).toBe(true);
    expect(body.querySelector('#hydrated')).toBe(hydrated);
    const indexes = Array.from(body.querySelectorAll('[data-block-index]')).map((el) =>
      el.getAttribute('data-block-index'),
    );
    const fresh = document.createElement('div');
    fresh.innerHTML = out.html;
    const expected = Array.from(fresh.querySelectorAll('[data-block-index]')).map((el) =>
      el.getAttribute('data-block-index'),
    );
    expect(indexes).toEqual(expected.filter((i) => i !== '4'));
  });

  test('a block added above renumbers the pieces below in place, task lines too', async () => {
    const body = pageBody();
    const tasks = `${text}- [ ] first task\n- [x] second task\n`;
    writeDocumentBody(body, (await renderChunked(processor, tasks, true)).html);
    const laterHeading = body.querySelector('#part-9');
    const taskItem = body.querySelector('li[data-task-line]');
    const grown = tasks.replace(section(1), `${section(1)}Inserted paragraph.\n\nAnd another line\nof it.\n\n`);
    const out = await renderChunked(processor, grown, true);
    expect(writeDocumentBody(body, out.html)).toBe(true);
    expect(body.querySelector('#part-9')).toBe(laterHeading);
    expect(body.querySelector('li[data-task-line]')).toBe(taskItem);
    sameAsFreshWrite(body, out.html);

    // A piece whose blocks a hydrator changed is parsed again instead.
    body.querySelector('#part-10')!.removeAttribute('data-block-index');
    const shrunk = await renderChunked(processor, tasks, true);
    writeDocumentBody(body, shrunk.html);
    sameAsFreshWrite(body, shrunk.html);
  });

  test('a heading added above that takes the id of one below gives that one its new id', async () => {
    const body = pageBody();
    writeDocumentBody(body, (await renderChunked(processor, text, true)).html);
    const twin = text.replace(section(1), `${section(1)}## Part 9\n\nA twin.\n\n`);
    const out = await renderChunked(processor, twin, true);
    writeDocumentBody(body, out.html);
    expect(body.querySelectorAll('#part-9')).toHaveLength(1);
    expect(body.querySelector('#part-9')?.nextElementSibling?.textContent).toBe('A twin.');
    sameAsFreshWrite(body, out.html);
  });

  test.each([
    ['side by side', false],
    ['in groups', true],
  ])(
    'pieces between two changes stay in place, renumbered where blocks moved, also when the rendering grew at its end (%s)',
    (_name, grouped) => {
      const body = pageBody();
      const paragraph = (i: number, index: number, words = `Paragraph ${i}.`) =>
        `<p data-block-index="${index}">${words}</p>`;
      const write = (pieces: string[]) => {
        expect(writePieces(body, pieces, { grouped })).toBe(true);
        sameAsFreshWrite(body, pieces.join(''));
      };
      const first = Array.from({ length: 100 }, (_v, i) => paragraph(i, i));
      writePieces(body, first, { grouped });
      const before = Array.from(body.querySelectorAll('p'));
      // Piece 10 now holds two blocks, so every block after it moves one on; piece 60 changed.
      const second = first.map((_piece, i) =>
        i === 10
          ? paragraph(10, 10) + paragraph(10, 11, 'Added.')
          : i === 60
            ? paragraph(60, 61, 'Changed.')
            : paragraph(i, i < 10 ? i : i + 1),
      );
      second.push(...Array.from({ length: 20 }, (_v, i) => paragraph(100 + i, 101 + i)));
      write(second);
      const after = Array.from(body.querySelectorAll('p'));
      const replaced = before.filter((el) => !after.includes(el)).map((el) => el.textContent);
      expect(replaced).toEqual(['Paragraph 10.', 'Paragraph 60.']);
      expect(after[50]).toBe(before[49]);
      expect(after[50].getAttribute('data-block-index')).toBe('50');
    },
  );

  test('a definition found late: the body keeps every piece the last pass did not change, and ends as the whole rendering', async () => {
    const late = long.replace(section(3), `${section(3)}See [the late one].\n\n`) + '> [the late one]: /found\n';
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 3));
    const parts: string[] = [];
    let out;
    try {
      out = await renderChunked(processor, late, true, { firstScreen: (partial) => parts.push(partial.html) });
    } finally {
      vi.restoreAllMocks();
    }
    expect(parts.at(-1)).not.toContain('href="/found"');
    const body = pageBody();
    writeDocumentBody(body, parts.at(-1)!, { grouped: true });
    const before = Array.from(body.querySelectorAll('p, h2, blockquote'));
    expect(writeDocumentBody(body, out.html, { grouped: true })).toBe(true);
    sameAsFreshWrite(body, out.html);
    expect(body.querySelector('a[href="/found"]')?.textContent).toBe('the late one');
    const after = new Set(body.querySelectorAll('p, h2, blockquote'));
    const replaced = before.filter((el) => !after.has(el));
    // The paragraph that uses it, and the chunk around it.
    expect(replaced.length).toBeGreaterThan(0);
    expect(replaced.length).toBeLessThan(8);
    expect(replaced.some((el) => el.textContent === 'See [the late one].')).toBe(true);
  });

  test('HTML not joined from pieces is written whole', () => {
    const body = document.createElement('div');
    expect(writeDocumentBody(body, '<p>plain <mark>marked</mark></p>')).toBe(false);
    expect(body.innerHTML).toBe('<p>plain <mark>marked</mark></p>');
  });
});

describe('gradual writes', () => {
  // jsdom lays nothing out, so the clock is what makes a batch end.
  function slowLayout(body: HTMLElement, ms: number) {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    Object.defineProperty(body, 'offsetHeight', { get: () => ((now += ms), 0), configurable: true });
  }

  /** A body on the page whose every layout takes 10 ms of the clock. */
  function slowBody(): HTMLElement {
    const body = pageBody();
    slowLayout(body, 10);
    return body;
  }

  /** Runs `steps` with the timeouts held, then gives back the real ones and undoes the mocks. */
  function withHeldTimers(steps: () => void): void {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      steps();
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  }

  test('a long document goes on the page a batch at a time, each piece in an element of its own', async () => {
    const out = await renderChunked(processor, long, true);
    const edited = await renderChunked(processor, long.replace(section(20), section(20, ' changed')), true);
    withHeldTimers(() => {
      const body = slowBody();
      const allShown = vi.fn();
      expect(writeDocumentBody(body, out.html, { grouped: true, onAllShown: allShown })).toBe(false);
      expect(lastWriteWaits(body)).toBe(false);
      const first = piecesIn(body).length;
      expect(first).toBe(2);
      expect(Array.from(body.children).every((el) => el.className === 'kova-group')).toBe(true);
      vi.advanceTimersByTime(0);
      expect(piecesIn(body).length).toBe(first + 2);
      expect(allShown).not.toHaveBeenCalled();
      vi.runAllTimers();
      expect(allShown).toHaveBeenCalledTimes(1);
      sameAsFreshWrite(body, out.html);

      // An edit in the middle replaces only its piece, at once.
      const kept = body.querySelector('#part-40');
      expect(writeDocumentBody(body, edited.html, { grouped: true, onAllShown: allShown })).toBe(true);
      expect(lastWriteWaits(body)).toBe(false);
      expect(body.querySelector('#part-40')).toBe(kept);
      sameAsFreshWrite(body, edited.html);
    });
  });

  test("before the window's first frame, the first batch is the first 16 KB of HTML, with no layout between its pieces", async () => {
    const out = await renderChunked(processor, long, true);
    windowState.painted = false;
    try {
      withHeldTimers(() => {
        const body = slowBody();
        const layouts = vi.spyOn(body, 'offsetHeight', 'get');
        writeDocumentBody(body, out.html, { grouped: true, onAllShown: () => undefined });
        const first = piecesIn(body).length;
        const firstHtml = out.pieces.slice(0, first).join('').length;
        expect(firstHtml).toBeGreaterThanOrEqual(16 * 1024);
        expect(firstHtml - out.pieces[first - 1].length).toBeLessThan(16 * 1024);
        expect(layouts).not.toHaveBeenCalled();
        // Later batches have their usual length.
        vi.advanceTimersByTime(0);
        expect(piecesIn(body).length).toBe(first + 2);
        vi.runAllTimers();
        sameAsFreshWrite(body, out.html);
      });
    } finally {
      windowState.painted = true;
    }
  });

  test("a short note's rest after its first screen goes on the page in the write's own task, with no layout between its pieces", async () => {
    const note = long.slice(0, long.indexOf('## Part 12'));
    const firstScreen = await renderChunked(processor, note.slice(0, note.indexOf('## Part 2')), true);
    const whole = await renderChunked(processor, note, true);
    expect(whole.pieces.length).toBeGreaterThan(4);
    withHeldTimers(() => {
      const body = slowBody();
      const allShown = vi.fn();
      writeDocumentBody(body, firstScreen.html, { grouped: true, onAllShown: allShown });
      const layouts = vi.spyOn(body, 'offsetHeight', 'get');
      expect(writeDocumentBody(body, whole.html, { grouped: true, onAllShown: allShown })).toBe(true);
      expect(layouts).not.toHaveBeenCalled();
      sameAsFreshWrite(body, whole.html);
      vi.runAllTimers();
      expect(allShown).not.toHaveBeenCalled();
    });
  });

  test('a short note written into an empty body goes on the page in the write itself, with no layout between its pieces', async () => {
    const note = await renderChunked(processor, long.slice(0, long.indexOf('## Part 12')), true);
    expect(note.pieces.length).toBeGreaterThan(4);
    withHeldTimers(() => {
      const body = slowBody();
      const layouts = vi.spyOn(body, 'offsetHeight', 'get');
      const allShown = vi.fn();
      expect(writeDocumentBody(body, note.html, { grouped: true, onAllShown: allShown })).toBe(false);
      expect(lastWriteWaits(body)).toBe(false);
      expect(layouts).not.toHaveBeenCalled();
      sameAsFreshWrite(body, note.html);
      vi.runAllTimers();
      expect(allShown).not.toHaveBeenCalled();
    });
  });

  test('a write while pieces wait starts from those on the page; showing the whole document puts the rest there at once', async () => {
    // Rendered first: the rendering's steps give waiting timers their turn. Each half is longer
    // than what goes on the page at once.
    const longer = Array.from({ length: 90 }, (_v, i) => section(i)).join('');
    const half = await renderChunked(processor, longer.slice(0, longer.indexOf('## Part 45')), true);
    const whole = await renderChunked(processor, longer, true);
    withHeldTimers(() => {
      const body = slowBody();
      const allShown = vi.fn();
      writeDocumentBody(body, half.html, { grouped: true, onAllShown: allShown });
      const onPage = body.querySelector('#part-0');
      const shown = piecesIn(body).length;
      // The rest of the document arrives before the first half is all on the page; it goes
      // on in later tasks, none in the write's own.
      expect(writeDocumentBody(body, whole.html, { grouped: true, onAllShown: allShown })).toBe(true);
      // Nothing on the page changed: what binds blocks waits for the rest to be shown.
      expect(lastWriteWaits(body)).toBe(true);
      expect(body.querySelector('#part-0')).toBe(onPage);
      expect(piecesIn(body).length).toBe(shown);
      expect(body.querySelector('#part-89')).toBeNull();
      vi.advanceTimersByTime(0);
      showWholeDocument();
      expect(allShown).toHaveBeenCalledTimes(1);
      sameAsFreshWrite(body, whole.html);
      vi.runAllTimers();
      expect(allShown).toHaveBeenCalledTimes(1);
      sameAsFreshWrite(body, whole.html);

      // Written at once and not grouped (the book's way), the body holds its blocks side by side.
      writeDocumentBody(body, whole.html);
      expect(lastWriteWaits(body)).toBe(false);
      expect(body.querySelector('.kova-piece')).toBeNull();
      sameAsFreshWrite(body, whole.html);
    });
  });

  test('a write that corrects a piece on the page while the rest waits leaves binding blocks for when the rest is there', () => {
    const first = paragraphs(0, 60, () => 'words '.repeat(300));
    const corrected = paragraphs(0, 90, (i) => (i === 3 ? 'Corrected. ' : '') + 'words '.repeat(300));
    withHeldTimers(() => {
      const body = slowBody();
      const allShown = vi.fn();
      for (const pieces of [first, corrected]) {
        writePieces(body, pieces, { grouped: true, onAllShown: allShown });
        vi.advanceTimersToNextTimer();
      }
      expect(body.textContent).toContain('Corrected.');
      expect(lastWriteWaits(body)).toBe(true);
      vi.runAllTimers();
      expect(allShown).toHaveBeenCalledTimes(1);
      sameAsFreshWrite(body, corrected.join(''));
    });
  });

  test('a long piece goes on the page in parts, each laid out; a write meanwhile, or showing the whole document, leaves it whole', () => {
    const rows = Array.from({ length: 900 }, (_v, i) => `<tr><td>Row ${i}</td><td>${'cell text '.repeat(6)}</td></tr>`);
    const table = `<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody>${rows.join('\n')}</tbody></table>`;
    const list = `<ul>${Array.from({ length: 700 }, (_v, i) => `<li>Item ${i} ${'words '.repeat(8)}</li>`).join('')}</ul>`;
    const pieces = ['<p>Before.</p>', table, `<h2>Then</h2>${list}`, '<p>After.</p>'];
    expect(table.length).toBeGreaterThan(48 * 1024);
    const html = pieces.join('');
    rememberPieces(html, pieces);
    withHeldTimers(() => {
      for (const finish of ['showing the whole document', 'a write']) {
        const body = slowBody();
        const layouts = vi.spyOn(body, 'offsetHeight', 'get');
        writeDocumentBody(body, html, { grouped: true, onAllShown: () => undefined });
        // A batch lays out each part: the table's rows come in several, the first with the write.
        const counts = [body.querySelectorAll('tr').length];
        vi.advanceTimersToNextTimer();
        counts.push(body.querySelectorAll('tr').length);
        expect(counts[0]).toBeGreaterThan(1);
        expect(counts[0]).toBeLessThan(counts[1]);
        expect(counts[1]).toBeLessThan(901);
        expect(layouts.mock.calls.length).toBeGreaterThan(3);
        expect(body.querySelectorAll('table')).toHaveLength(1);
        if (finish === 'a write') writeDocumentBody(body, html, { grouped: true });
        else showWholeDocument();
        sameAsFreshWrite(body, html);
        expect(piecesIn(body)).toHaveLength(pieces.length);
        vi.runAllTimers();
        sameAsFreshWrite(body, html);
        vi.restoreAllMocks();
      }
    });
  });

  test('pieces go 32 to a group; an edit leaves no group empty and the blocks in order', () => {
    const body = pageBody();
    const write = (pieces: string[]) => {
      writePieces(body, pieces, { grouped: true });
      sameAsFreshWrite(body, pieces.join(''));
    };
    const groupSizes = () => Array.from(body.children, (group) => group.childElementCount);
    write(paragraphs(0, 70));
    expect(groupSizes()).toEqual([32, 32, 6]);
    const kept = piecesIn(body)[69];
    // The whole second group and a piece on each side of it go.
    write([...paragraphs(0, 31), ...paragraphs(65, 70)]);
    expect(groupSizes()).toEqual([31, 5]);
    expect(piecesIn(body).at(-1)).toBe(kept);
    // Pieces added in the middle join the group of the piece after them; those at the end fill the last.
    write([...paragraphs(0, 31), '<p>X</p>', '<p>Y</p>', ...paragraphs(65, 70)]);
    expect(groupSizes()).toEqual([31, 7]);
    expect(piecesIn(body).at(-1)).toBe(kept);
    write([...paragraphs(0, 31), '<p>X</p>', '<p>Y</p>', ...paragraphs(65, 70), ...paragraphs(100, 140)]);
    expect(groupSizes()).toEqual([31, 32, 15]);
    expect(piecesIn(body)[37]).toBe(kept);
  });

  test("a document's own styles are scoped in every piece", () => {
    const body = pageBody();
    const pieces = ['<p>One.</p>', '<style>p { color: red }</style><p>Two.</p>'];
    writePieces(body, pieces, { grouped: true, onAllShown: () => undefined });
    showWholeDocument();
    const style = body.querySelector('style');
    expect(style?.textContent).not.toMatch(/^p \{/);
    expect(style?.textContent).toContain('data-doc-scope');
  });
});

describe('long documents', () => {
  /** `count` pieces of about `size` characters of HTML each. */
  const sized = (count: number, size: number) =>
    Array.from({ length: count }, (_v, i) => `<p>Piece ${i} ${'w'.repeat(size)}</p>`);
  const groupSizes = (body: HTMLElement) => Array.from(body.children).map((group) => group.childElementCount);

  test.each([
    ['an ordinary body keeps 32 pieces to a group', false, [32, 8]],
    ['a long one holds each group to 16 KB of HTML', true, [4, 4, 4, 4, 4, 4, 4, 4, 4, 4]],
  ])('%s', (_name, long, groups) => {
    const body = pageBody();
    writePieces(body, sized(40, 4000), { grouped: true, long });
    expect(groupSizes(body)).toEqual(groups);
    expect(body.hasAttribute('data-kova-long')).toBe(long);
  });

  test('a piece longer than a group holds has a group of its own', () => {
    const body = pageBody();
    const pieces = [...sized(2, 100), ...sized(1, 40_000), ...sized(2, 100)];
    writePieces(body, pieces, { grouped: true, long: true });
    expect(groupSizes(body)).toEqual([2, 1, 2]);
  });

  test('edit mode stops the skipping of a long body without writing it again, and reading starts it again', () => {
    const body = pageBody();
    writePieces(body, sized(3, 100), { grouped: true, long: true });
    const first = body.querySelector('p');
    skipPartsOffScreen(body, false);
    expect(body.hasAttribute('data-kova-long')).toBe(false);
    skipPartsOffScreen(body, true);
    expect(body.hasAttribute('data-kova-long')).toBe(true);
    expect(body.querySelector('p')).toBe(first);
    // A body written whole, not in pieces, is never skipped.
    const plain = pageBody();
    writeDocumentBody(plain, '<p>Plain.</p>');
    skipPartsOffScreen(plain, true);
    expect(plain.hasAttribute('data-kova-long')).toBe(false);
  });

  test('written again as an ordinary document, the body is no longer long', () => {
    const body = pageBody();
    writePieces(body, sized(3, 100), { grouped: true, long: true });
    writePieces(body, sized(4, 100), { grouped: true });
    expect(body.hasAttribute('data-kova-long')).toBe(false);
  });

  test.each([
    ['skipped off screen', { auto: false, plain: true }, 'group'],
    ['drawn', { auto: true, plain: true }, 'element'],
    ['hidden for another reason (a closed fold)', { auto: false, plain: false }, 'element'],
  ])('an element %s is measured by %s', (_name, visible, measured) => {
    const body = pageBody();
    writePieces(body, sized(3, 100), { grouped: true, long: true });
    const element = body.querySelector('p')!;
    const group = body.querySelector('.kova-group')!;
    element.checkVisibility = (options?: CheckVisibilityOptions) =>
      options?.contentVisibilityAuto ? visible.auto : visible.plain;
    const box = (top: number) => ({ top, bottom: top + 10, height: 10 }) as DOMRect;
    group.getBoundingClientRect = () => box(100);
    const own = vi.fn(() => box(500));
    element.getBoundingClientRect = own;
    expect(skippedGroupOf(element)).toBe(measured === 'group' ? group : null);
    expect(shownRect(element).top).toBe(measured === 'group' ? 100 : 500);
    // Measuring the element itself would lay out its whole group.
    expect(own).toHaveBeenCalledTimes(measured === 'group' ? 0 : 1);
  });

  test('an element of an ordinary body is measured itself', () => {
    const body = pageBody();
    writePieces(body, sized(3, 100), { grouped: true });
    const element = body.querySelector('p')!;
    element.checkVisibility = () => false;
    expect(skippedGroupOf(element)).toBeNull();
  });
});
