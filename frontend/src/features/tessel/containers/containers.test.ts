// @vitest-environment jsdom
import { beforeAll, describe, expect, test } from 'vitest';
import { localDocProcessor, cloudDocProcessor } from '../../../render/pipeline/createDocProcessor';
import { runDocPipeline } from '../../../render/pipeline/runDocPipeline';
import { parseBlockAttrs, splitSections } from './blockGrammar';
import { highlightAnnotations, parseAnnotate } from './annotate';
import { layoutColumns } from './layoutGrid';
import { installContainerBlocks } from './install';
import { loadPipelineSteps } from '../../../render/pipeline/loadedSteps';
import { hydrateModals, hydrateSteppers, hydrateTabs } from './switchHydrators';

beforeAll(async () => {
  installContainerBlocks();
  await loadPipelineSteps();
});

const render = async (text: string, cloud = false) => {
  const { html } = await runDocPipeline(cloud ? cloudDocProcessor : localDocProcessor, text, true);
  const body = document.createElement('div');
  body.innerHTML = html;
  document.body.replaceChildren(body);
  return body;
};
const fence = (info: string, body: string) => `\`\`\`${info}\n${body}\n\`\`\``;
/** An outer fence that can hold ordinary fences. */
const outerFence = (info: string, body: string) => `\`\`\`\`${info}\n${body}\n\`\`\`\``;

describe('callouts', () => {
  test.each([
    ['> [!NOTE]\n> body', 'note', 'Note', 'body'],
    ['> [!note]\n> body', 'note', 'Note', 'body'],
    ['> [!INFO]\n> x', 'note', 'Info', 'x'],
    ['> [!ZEN]\n> x', 'tip', 'Insight', 'x'],
    ['> [!TODO]\n> x', 'note', 'To Do', 'x'],
    ['> [!QUESTION]\n> x', 'warning', 'Question', 'x'],
    ['> [!WARN]\n> x', 'caution', 'Warning', 'x'],
    ['> [!NOTE]  \n> second', 'note', 'Note', 'second'],
  ])('%j is a %s box titled %s', async (text, style, title, first) => {
    const box = (await render(text)).querySelector('div.callout')!;
    expect(box.className).toBe(`callout callout-${style}`);
    expect(box.firstElementChild!.className).toBe('callout-title');
    expect(box.firstElementChild!.textContent).toBe(title);
    expect(box.querySelector('p')!.textContent!.trim()).toBe(first);
  });

  test.each([
    ['> [!NOPE]\n> x', '[!NOPE]'],
    ['> [!N0TE]\n> x', '[!N0TE]'],
    ['> [! NOTE]\n> x', '[! NOTE]'],
    ['> [NOTE]\n> x', '[NOTE]'],
    ['> **[!NOTE]** x', '[!NOTE]'],
    ['> text\n>\n> [!NOTE]', '[!NOTE]'],
  ])('%j stays a quote', async (text, shown) => {
    const body = await render(text);
    expect(body.querySelector('.callout')).toBeNull();
    expect(body.querySelector('blockquote')!.textContent).toContain(shown);
  });

  test('words after the marker begin the body; the marker paragraph may vanish entirely', async () => {
    let body = await render('> [!WARNING] Mind **this**\n> next');
    expect(body.querySelector('.callout-warning p')!.innerHTML).toBe(
      'Mind <strong>this</strong><br data-qn-soft="1">\nnext',
    );
    body = await render('> [!TIP]\n>\n> one\n>\n> two');
    expect([...body.querySelector('.callout')!.children].map((c) => c.tagName)).toEqual(['DIV', 'P', 'P']);
    body = await render('> [!TIP]');
    expect(body.querySelector('.callout')!.innerHTML.trim()).toBe('<div class="callout-title">Tip</div>');
  });

  test('callouts nest in callouts, lists and cards, and fences inside callouts still convert', async () => {
    const body = await render(
      `> [!NOTE]\n> > [!TIP]\n> > inner\n\n- > [!BUG]\n  > x\n\n${fence('layout', ':::card\n> [!DANGER]\n> y\n:::')}`,
    );
    expect([...body.querySelectorAll('.callout')].map((c) => c.className)).toEqual([
      'callout callout-note',
      'callout callout-tip',
      'callout callout-caution',
      'callout callout-caution',
    ]);
    const inCallout = await render(`> [!NOTE]\n> ${fence('layout', ':::card\nz').replace(/\n/g, '\n> ')}`);
    expect(inCallout.querySelector('.callout .qn-layout .qn-card')).not.toBeNull();
  });

  test('a cloud document shows callouts too', async () => {
    expect((await render('> [!NOTE]\n> x', true)).querySelector('.callout-note')).not.toBeNull();
  });
});

describe('attribute lists and sections', () => {
  test.each([
    ['title="Two words" accent=blue grid', { title: 'Two words', accent: 'blue' }],
    ["title='single quoted'", { title: "'single" }],
    ['title="" Title=x title=y', { title: 'y', Title: 'x' }],
    ['open="never closed', { open: '"never' }],
    ['', {}],
  ])('%j', (text, attrs) => expect(parseBlockAttrs(text)).toEqual(attrs));

  test('sections: dropped preamble, optional closing lines, text after a close stays in the section', () => {
    const body = 'lost\n:::card title=A\none\n:::\n:::card\n:::\n:::card title=C\nthree\n:::\nafter\n:::card\nlast';
    expect(splitSections(body, 'card')).toEqual([
      { attrs: { title: 'A' }, body: 'one' },
      { attrs: {}, body: '' },
      { attrs: { title: 'C' }, body: 'three\n:::\nafter' },
      { attrs: {}, body: 'last' },
    ]);
  });

  test.each([
    [undefined, 2],
    ['3', 3],
    ['0', 2],
    ['abc', 2],
    ['9', 4],
    ['-1', 1],
    ['2.5', 2],
  ])('cols %j gives %i columns', (value, cols) => expect(layoutColumns(value)).toBe(cols));
});

describe('layout grid', () => {
  test('cards with titles, accents and the inline grid style; fences inside cards render', async () => {
    const body = await render(
      outerFence(
        'layout grid cols=3 gap=24',
        ':::card title="A b" accent=orange\n' + fence('tabs', ':::tab\nin') + '\n:::\n:::card\nplain',
      ),
    );
    const grid = body.querySelector('.qn-layout.qn-layout-grid')!;
    expect(grid.getAttribute('style')).toBe('display:grid; grid-template-columns:repeat(3, 1fr); gap:24px;');
    const cards = grid.querySelectorAll(':scope > .qn-card');
    expect([...cards].map((c) => c.className)).toEqual([
      'qn-card qn-card-accent-orange',
      'qn-card qn-card-accent-gray',
    ]);
    expect(cards[0].querySelector('.qn-card-title')!.textContent).toBe('A b');
    expect(cards[0].querySelector('.qn-tabs')).not.toBeNull();
    expect(cards[1].querySelector('.qn-card-title')).toBeNull();
  });

  test.each(['layout', 'tabs', 'stepper', 'timeline'])(
    'a %s fence without sections stays a code block',
    async (lang) => {
      const body = await render(fence(lang, 'no markers here'));
      expect(body.querySelector(`pre code.language-${lang}`)).not.toBeNull();
    },
  );
});

describe('annotate', () => {
  test('escapes content, first range wins an overlap, duplicates listed, unknown colours dropped', () => {
    const parsed = parseAnnotate(
      'a <b> & c d\n---\nc | Blue | first\nc | red | again\n<b> & c | green | overlap\nx | grey | dropped\nno bars',
    )!;
    expect(parsed.annotations.map((a) => a.color)).toEqual(['blue', 'red', 'green']);
    expect(highlightAnnotations(parsed.content, parsed.annotations)).toBe(
      'a <span class="qn-annot-span" data-color="green">&lt;b&gt; &amp; c</span> d',
    );
  });

  test('a separator on the first line is none; a range not found is listed only', async () => {
    expect(parseAnnotate('---\nx | blue | y')).toBeNull();
    const body = await render(fence('annotate', 'text\n---\nmissing | gray | note | with bar'));
    expect(body.querySelector('.qn-annot-content')!.innerHTML).toBe('<code>text</code>');
    expect(body.querySelector('.qn-annot-item')!.outerHTML).toBe(
      '<li class="qn-annot-item" data-color="gray"><code class="qn-annot-range">missing</code> \u2014 note | with bar</li>',
    );
  });

  test('a cloud document drops the block', async () => {
    const body = await render(fence('annotate', 'text\n---\ntext | blue | y'), true);
    expect(body.textContent!.trim()).toBe('');
  });
});

describe('tabs, stepper, timeline, modal', () => {
  test('tabs switch by their own buttons only; an out-of-range default is clamped', async () => {
    const body = await render(
      // An indented inner fence (in a list item) keeps its markers from the outer split.
      outerFence(
        'tabs default=1',
        ':::tab title=One\n- list\n\n  ' +
          fence('tabs', ':::tab\na\n:::tab\nb').replace(/\n/g, '\n  ') +
          '\n:::tab\ntwo\n:::tab title=Three\nthree',
      ),
    );
    hydrateTabs(body);
    hydrateTabs(body);
    const outer = body.querySelector('.qn-tabs')!;
    const buttons = outer.querySelectorAll<HTMLElement>(':scope > .qn-tab-buttons > button');
    expect([...buttons].map((b) => b.textContent)).toEqual(['One', 'Tab 2', 'Three']);
    expect(buttons[1].className).toBe('qn-tab-button qn-tab-active');
    const inner = outer.querySelector('.qn-tab-panel .qn-tabs')!;
    inner.querySelectorAll<HTMLElement>('.qn-tab-button')[1].click();
    expect(buttons[1].classList.contains('qn-tab-active')).toBe(true);
    expect(inner.querySelectorAll('.qn-tab-panel')[1].classList.contains('qn-tab-panel-active')).toBe(true);
    buttons[2].click();
    const panels = outer.querySelectorAll(':scope > .qn-tab-panels > .qn-tab-panel');
    expect([...panels].map((p) => p.classList.contains('qn-tab-panel-active'))).toEqual([false, false, true]);
    for (const value of ['9', '-2', 'Three']) {
      const b = await render(fence(`tabs default=${value}`, ':::tab\na\n:::tab\nb'));
      expect(b.querySelectorAll('.qn-tab-panel-active')).toHaveLength(1);
    }
  });

  test('a stepper moves one step per click, once bound twice; start is clamped', async () => {
    const body = await render(fence('stepper start=2', ':::step title=A\na\n:::step\nb\n:::step\nc'));
    hydrateSteppers(body);
    hydrateSteppers(body);
    const stepper = body.querySelector<HTMLElement>('.qn-stepper')!;
    const steps = () =>
      [...stepper.querySelectorAll('.qn-stepper-step')].map((s) => s.className.replace(/qn-stepper-step ?/, '').trim());
    const prev = stepper.querySelector<HTMLButtonElement>('.qn-stepper-prev')!;
    const next = stepper.querySelector<HTMLButtonElement>('.qn-stepper-next')!;
    const counter = stepper.querySelector('.qn-stepper-counter')!;
    expect(steps()).toEqual(['qn-stepper-step-done', 'qn-stepper-step-done', 'qn-stepper-step-active']);
    expect([counter.textContent, prev.disabled, next.disabled]).toEqual(['Step 3 of 3', false, true]);
    expect(stepper.querySelectorAll('.qn-stepper-step-title')[1].textContent).toBe('Step 2');
    prev.click();
    expect(steps()).toEqual(['qn-stepper-step-done', 'qn-stepper-step-active', '']);
    expect([counter.textContent, next.disabled, stepper.dataset.current]).toEqual(['Step 2 of 3', false, '1']);
    prev.click();
    prev.click();
    expect([counter.textContent, prev.disabled]).toEqual(['Step 1 of 3', true]);
    const far = await render(fence('stepper start=7', ':::step\na\n:::step\nb'));
    expect(far.querySelector('.qn-stepper')!.getAttribute('data-current')).toBe('1');
    expect(far.querySelectorAll('.qn-stepper-panel-active')).toHaveLength(1);
    const one = await render(fence('stepper', ':::step\nonly'));
    expect([...one.querySelectorAll<HTMLButtonElement>('button')].map((b) => b.disabled)).toEqual([true, true]);
  });

  test('timeline items alternate sides with empty date and title lines when missing', async () => {
    const body = await render(
      fence('timeline', [1, 2, 3, 4, 5].map((i) => `:::event date=${i}\nE${i}`).join('\n') + '\n:::event\nlast'),
    );
    const items = [...body.querySelectorAll('.qn-timeline-item')];
    expect(items.map((i) => i.classList.contains('qn-timeline-left'))).toEqual([true, false, true, false, true, false]);
    expect(items[5].querySelector('.qn-timeline-date')!.textContent).toBe('');
  });

  test('modals open and close by trigger, Escape, the dimmed area and the close button', async () => {
    const body = await render(
      `${outerFence('modal', 'outer\n\n' + fence('modal trigger=Inner', 'inner'))}\n\n${fence('modal trigger=""', '')}`,
    );
    hydrateModals(body);
    hydrateModals(body);
    const triggers = body.querySelectorAll<HTMLElement>('.qn-modal-trigger');
    expect([...triggers].map((t) => t.textContent)).toEqual(['Open', 'Inner', 'Open']);
    const ids = [...triggers].map((t) => t.getAttribute('data-modal-target'));
    expect(new Set(ids).size).toBe(3);
    const overlay = (i: number) => body.ownerDocument.getElementById(ids[i]!)!;
    triggers[0].click();
    expect(overlay(0).hidden).toBe(false);
    // Lifted out of the confined document while open, so it covers the window.
    expect(overlay(0).parentElement!.className).toBe('qn-modal-host markdown-body');
    overlay(0).querySelector<HTMLElement>('.qn-modal-body')!.click();
    expect(overlay(0).hidden).toBe(false);
    triggers[1].click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect([overlay(1).hidden, overlay(0).hidden]).toEqual([true, false]);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(overlay(0).hidden).toBe(false);
    overlay(0).click();
    expect(overlay(0).hidden).toBe(true);
    expect(overlay(0).parentElement!.className).toBe('qn-modal-wrapper');
    triggers[2].click();
    overlay(2).querySelector<HTMLElement>('.qn-modal-close')!.click();
    expect(overlay(2).hidden).toBe(true);
    const again = await render(fence('modal', 'x'));
    expect(ids).not.toContain(again.querySelector('.qn-modal-trigger')!.getAttribute('data-modal-target'));
  });
});
