// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { ActiveDocumentRenderer, type RenderedTabFields } from './activeDocumentRenderer';
import { renderDocument, renderKey, wrapCodeFile, type RenderInputs } from './renderPlan';
import { applyDocumentThemeClass } from './useDocumentTheme';

const inputs = (over: Partial<RenderInputs> = {}): RenderInputs => ({
  text: 'x',
  bookChapter: 0,
  editMode: false,
  codeLang: null,
  cloud: false,
  strictLineBreaks: false,
  ...over,
});

const book = '---\nkind: book\n---\nTitle line\n\n# One\n- [ ] a\n\n# Two\ntext\n\n# Three\n- [ ] c';

describe('render plan', () => {
  test.each([
    [{}, '|l||0|'],
    [{ codeLang: 'ts', cloud: true, editMode: true, bookChapter: 3, strictLineBreaks: true }, 'ts|c|e|3|s'],
  ])('key of %j', (over, key) => {
    expect(renderKey(inputs(over))).toBe(key);
  });

  test.each([
    ['a ````` b', '``````'],
    ['no ticks', '```'],
  ])('code fence for %j', (text, fence) => {
    expect(wrapCodeFile(text, 'js')).toBe(`${fence}js\n${text}\n${fence}`);
  });

  test('a text that starts with a byte order mark gives its first blocks their sources as written', async () => {
    const text = '\uFEFFIntro ![logo](a.png) end.\n\n```js\nx\n```\n';
    const out = await renderDocument(inputs({ text, editMode: true }));
    expect(out.renderedHTML).toContain('data-qn-raw="![logo](a.png)"');
    expect(out.renderedHTML).toContain('data-fence-open="&#x60;&#x60;&#x60;js"');
  });

  test('a code file of unknown kind is a plain code block', async () => {
    const out = await renderDocument(inputs({ text: 'a = 1', codeLang: '' }));
    expect(out.renderedHTML).toMatch(/^<pre><code [^>]*>a = 1\n<\/code><\/pre>$/);
    expect(out.renderedHTML).not.toContain('hljs');
    expect(out).toMatchObject({ headings: [], documentTheme: null, documentLayout: null });
  });

  test.each([
    [7, 3, 'Three'],
    [-1, 0, 'Preface'],
  ])('book chapter %i shows chapter %i', async (asked, shown, _title) => {
    const out = await renderDocument(inputs({ text: book, bookChapter: asked }));
    expect(out.renderedHTML.startsWith(`<div data-book-chapter="${shown}" style="display:none"></div>`)).toBe(true);
    expect(out.headings.map((h) => h.text)).toEqual(['Preface', 'One', 'Two', 'Three']);
    expect(out.headings[1]).toEqual({ id: 'book-chapter-1', text: 'One', level: 1 });
    expect(out.documentLayout).toBe('book');
  });

  test('task lines of a chapter count from the chapter', async () => {
    const out = await renderDocument(inputs({ text: book, bookChapter: 1 }));
    expect(out.renderedHTML).toContain('data-task-line="2"');
  });

  test('a book without chapter headings is one untitled chapter', async () => {
    const out = await renderDocument(inputs({ text: '---\nkind: book\n---\njust text' }));
    expect(out.headings).toEqual([{ id: 'book-chapter-0', text: 'Untitled', level: 1 }]);
  });

  test('a book in edit mode renders whole, without soft breaks, with real headings', async () => {
    const out = await renderDocument(inputs({ text: book + '\nline\nnext', editMode: true }));
    expect(out.documentLayout).toBe('book');
    expect(out.headings.map((h) => h.id)).toEqual(['one', 'two', 'three']);
    expect(out.renderedHTML).not.toContain('<br');
  });

  test.each([
    [false, true],
    [true, false],
  ])('strict line breaks %s gives br %s', async (strict, br) => {
    const out = await renderDocument(inputs({ text: 'a\nb', strictLineBreaks: strict }));
    expect(out.renderedHTML.includes('<br')).toBe(br);
  });
});

function fakeTarget(tab: RenderedTabFields | undefined) {
  const updates: Partial<RenderedTabFields>[] = [];
  return {
    updates,
    target: {
      activeTab: () => tab,
      updateActiveTab: (p: Partial<RenderedTabFields>) => {
        updates.push(p);
        if (tab) Object.assign(tab, p);
      },
    },
  };
}

const emptyTab = (): RenderedTabFields => ({
  renderedHTML: '',
  headings: [],
  documentTheme: null,
  documentLayout: null,
});

describe('active-document renderer', () => {
  test('only the later of two quick edits is stored', async () => {
    const { target, updates } = fakeTarget(emptyTab());
    const r = new ActiveDocumentRenderer(target);
    await Promise.all([r.request(inputs({ text: '# first' })), r.request(inputs({ text: '# second' }))]);
    expect(updates).toHaveLength(1);
    expect(updates[0]).toMatchObject({ renderedFor: '# second', renderedKey: '|l||0|' });
    expect(updates[0].headings).toEqual([{ level: 1, text: 'second', id: 'second' }]);
  });

  test('a current rendering is not made again', async () => {
    const tab = { ...emptyTab(), renderedHTML: '<p>x</p>', renderedFor: 'x', renderedKey: '|l||0|' };
    const render = vi.fn(renderDocument);
    await new ActiveDocumentRenderer(fakeTarget(tab).target, render).request(inputs());
    expect(render).not.toHaveBeenCalled();
  });

  test('only a tab that shows nothing yet gets a first screen', async () => {
    const render = vi.fn(async (i: RenderInputs, control?: { firstScreen?: unknown }) => {
      seen.push(control?.firstScreen !== undefined);
      return renderDocument(i);
    });
    const seen: boolean[] = [];
    const tab = emptyTab();
    const r = new ActiveDocumentRenderer(
      { activeTab: () => tab, updateActiveTab: (p) => Object.assign(tab, p) },
      render,
    );
    await r.request(inputs({ text: '# one' }));
    await r.request(inputs({ text: '# one\n\nmore' }));
    expect(seen).toEqual([true, false]);
  });

  test('a slow run for the previous tab does not land in a tab that is already current', async () => {
    let finishSlow: () => void = () => {};
    const slow = new Promise<void>((resolve) => (finishSlow = resolve));
    const render = vi.fn(async (i: RenderInputs) => {
      await slow;
      return renderDocument(i);
    });
    const tabs = {
      a: emptyTab(),
      b: { ...emptyTab(), renderedHTML: '<p>b</p>', renderedFor: 'b', renderedKey: '|l||0|' },
    };
    let active: RenderedTabFields = tabs.a;
    const r = new ActiveDocumentRenderer(
      { activeTab: () => active, updateActiveTab: (p) => Object.assign(active, p) },
      render,
    );
    const pending = r.request(inputs({ text: '# a' }));
    active = tabs.b;
    await r.request(inputs({ text: 'b' }));
    finishSlow();
    await pending;
    expect(tabs.b.renderedHTML).toBe('<p>b</p>');
  });

  test('emptying a document stores empty HTML at once', () => {
    const { target, updates } = fakeTarget({
      ...emptyTab(),
      renderedHTML: '<p>x</p>',
      headings: [{ level: 1, text: 'a', id: 'a' }],
    });
    void new ActiveDocumentRenderer(target).request(inputs({ text: '' }));
    expect(updates).toEqual([
      {
        renderedHTML: '',
        renderedFor: '',
        renderedKey: '|l||0|',
        headings: [],
        documentTheme: null,
        documentLayout: null,
      },
    ]);
  });

  test('a failed run keeps the previous rendering and logs', async () => {
    const { target, updates } = fakeTarget(emptyTab());
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await new ActiveDocumentRenderer(target, () => Promise.reject(new Error('boom'))).request(inputs());
    expect(updates).toEqual([]);
    expect(error).toHaveBeenCalledWith('Failed to process markdown', expect.any(Error));
    error.mockRestore();
  });

  test('front matter theme and layout are stored', async () => {
    const { target, updates } = fakeTarget(emptyTab());
    await new ActiveDocumentRenderer(target).request(
      inputs({ text: '---\ntheme: eng-runbook\nlayout: canvas\n---\n# Hi' }),
    );
    expect(updates[0]).toMatchObject({ documentTheme: 'eng-runbook', documentLayout: 'canvas' });
  });
});

test.each([
  ['eng-runbook', 'theme-eng-runbook'],
  ['Book', ''],
  [null, ''],
])('theme class for %j', (theme, cls) => {
  document.body.className = 'theme-old keep';
  applyDocumentThemeClass(document.body, theme);
  expect(document.body.className).toBe(cls ? `keep ${cls}` : 'keep');
});
