import { describe, expect, test } from 'vitest';
import { createDocProcessor } from '../pipeline/createDocProcessor';
import { renderChunked } from '../pipeline/chunkedRender';
import { writeDocumentBody } from './patchBody';

const processor = createDocProcessor({ dangerousHtml: true, interactiveTasks: true, wikilinks: true });
const section = (i: number, extra = '') => `## Part ${i}\n\n${`Words of part ${i}${extra}. `.repeat(60)}\n\n`;
const text = Array.from({ length: 12 }, (_v, i) => section(i)).join('');

/** The body's elements as a fresh write of the HTML would make them. */
function sameAsFreshWrite(body: HTMLElement, html: string): void {
  const fresh = document.createElement('div');
  fresh.innerHTML = html;
  expect(Array.from(body.children).map((el) => el.outerHTML)).toEqual(
    Array.from(fresh.children).map((el) => el.outerHTML),
  );
}

describe('document body patching', () => {
  test('an edit replaces only the blocks of its chunk', async () => {
    const body = document.createElement('div');
    document.body.appendChild(body);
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
    const body = document.createElement('div');
    document.body.appendChild(body);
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
    const body = document.createElement('div');
    document.body.appendChild(body);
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
    const body = document.createElement('div');
    document.body.appendChild(body);
    writeDocumentBody(body, (await renderChunked(processor, text, true)).html);
    const twin = text.replace(section(1), `${section(1)}## Part 9\n\nA twin.\n\n`);
    const out = await renderChunked(processor, twin, true);
    writeDocumentBody(body, out.html);
    expect(body.querySelectorAll('#part-9')).toHaveLength(1);
    expect(body.querySelector('#part-9')?.nextElementSibling?.textContent).toBe('A twin.');
    sameAsFreshWrite(body, out.html);
  });

  test('HTML not joined from pieces is written whole', () => {
    const body = document.createElement('div');
    expect(writeDocumentBody(body, '<p>plain <mark>marked</mark></p>')).toBe(false);
    expect(body.innerHTML).toBe('<p>plain <mark>marked</mark></p>');
  });
});
