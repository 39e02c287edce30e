import { runInNewContext } from 'node:vm';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { inNextTask, nextTask } from '../../../core/host/nextTask';
import { matchPage } from './drawingFrame';
import { renderMermaidBlocks, rerenderMermaidBlocks, setMermaidImporter } from './mermaidBlocks';

type Drawn = { svg: string; bindFunctions?: (element: Element) => void };
const draw = async (_id: string, source: string): Promise<Drawn> => {
  if (source.includes('bad')) throw new Error('Parse error on line 1');
  return { svg: `<svg data-src="${source}"></svg>`, bindFunctions: undefined };
};
const api = { initialize: vi.fn(), render: vi.fn(draw) };
// The document the library draws in, apart from the page's.
const drawing = document.implementation.createHTMLDocument('drawing');
const importer = vi.fn(async () => ({ api: api as never, document: drawing }));

function root(...sources: string[]): HTMLElement {
  const div = document.createElement('div');
  for (const source of sources) {
    const pre = document.createElement('pre');
    const code = document.createElement('code');
    code.className = 'language-mermaid';
    code.textContent = source;
    pre.append(code);
    div.append(pre);
  }
  document.body.replaceChildren(div);
  return div;
}

beforeEach(() => {
  vi.clearAllMocks();
  api.render.mockImplementation(draw);
  setMermaidImporter(importer);
});

describe('mermaid diagrams', () => {
  it('never loads the library for a document without diagrams', async () => {
    await renderMermaidBlocks(root(), 'light');
    expect(importer).not.toHaveBeenCalled();
  });

  it('draws each diagram, shows a failed one as an error and still draws the next', async () => {
    const div = root('graph TD; A-->B', 'bad', 'graph LR; C-->D');
    await renderMermaidBlocks(div, 'light');
    expect(api.initialize).toHaveBeenCalledWith({
      startOnLoad: false,
      theme: 'default',
      securityLevel: 'strict',
      fontFamily: 'inherit',
    });
    const children = [...div.children];
    expect(children.map((c) => c.className)).toEqual(['mermaid-diagram', 'mermaid-error', 'mermaid-diagram']);
    expect(children[0].getAttribute('data-mermaid-source')).toBe('graph TD; A-->B');
    expect(children[1].textContent).toBe('Mermaid render error:\nParse error on line 1\n\nSource:\nbad');
    expect(api.render.mock.calls[0][0]).toMatch(/^mermaid-\d+-\d+$/);
  });

  it("keeps a diagram's own style sheet in its shadow tree, out of the page", async () => {
    api.render.mockImplementation(async (id: string) => ({
      svg: `<svg id="${id}"><g class="node"></g><style>#${id} .node { fill: red }</style></svg>`,
      bindFunctions: undefined,
    }));
    const div = root('graph TD; A-->B');
    await renderMermaidBlocks(div, 'light');
    const diagram = div.querySelector<HTMLElement>('.mermaid-diagram')!;
    expect(document.querySelectorAll('style')).toHaveLength(0);
    expect(diagram.children).toHaveLength(0);
    expect(diagram.shadowRoot?.querySelector('svg g.node')).not.toBeNull();
    expect(diagram.shadowRoot?.querySelectorAll('style')).toHaveLength(2);
  });

  it('redraws diagrams in the new theme and keeps error blocks', async () => {
    const div = root('graph TD; A-->B', 'bad');
    await rerenderMermaidBlocks(div, 'light');
    const error = div.querySelector('.mermaid-error');
    await rerenderMermaidBlocks(div, 'dark');
    expect(api.initialize).toHaveBeenLastCalledWith(expect.objectContaining({ theme: 'dark' }));
    expect(api.render).toHaveBeenCalledTimes(3);
    expect(div.querySelector('.mermaid-error')).toBe(error);
    expect(div.querySelectorAll('.mermaid-diagram')).toHaveLength(1);
  });

  it('a cancelled pass gives back its claims, so a later pass draws the rest', async () => {
    const div = root('graph TD; A', 'graph TD; B', 'graph TD; C');
    // Cancelled once the first diagram is drawn.
    await renderMermaidBlocks(div, 'light', () => div.querySelector('.mermaid-diagram') !== null);
    expect(div.querySelectorAll('[data-mermaid-claimed]').length).toBe(0);
    expect(div.querySelectorAll('code.language-mermaid')).toHaveLength(2);
    await renderMermaidBlocks(div, 'light');
    expect(div.querySelectorAll('.mermaid-diagram')).toHaveLength(3);
  });

  it('drops a result that arrives after the body moved on', async () => {
    const div = root('graph TD; A');
    let cancelled = false;
    api.render.mockImplementationOnce(async () => {
      cancelled = true;
      return { svg: '<svg></svg>', bindFunctions: undefined };
    });
    await renderMermaidBlocks(div, 'light', () => cancelled);
    expect(div.querySelector('.mermaid-diagram')).toBeNull();
    expect(div.querySelector('code')!.hasAttribute('data-mermaid-claimed')).toBe(false);
  });
});

describe('overlapping passes', () => {
  it('a block a cancelled pass gives back after a newer pass skipped it is still drawn', async () => {
    const div = root('graph TD; A');
    let firstCancelled = false;
    let release!: () => void;
    api.render.mockImplementationOnce(async () => {
      await new Promise<void>((r) => (release = r));
      return { svg: '<svg></svg>', bindFunctions: undefined };
    });
    const first = renderMermaidBlocks(div, 'light', () => firstCancelled);
    await vi.waitFor(() => expect(api.render).toHaveBeenCalledTimes(1));
    firstCancelled = true;
    // The newer pass finds the block claimed and leaves it.
    await renderMermaidBlocks(div, 'light', () => false);
    expect(api.render).toHaveBeenCalledTimes(1);
    release();
    await first;
    await vi.waitFor(() => expect(div.querySelector('.mermaid-diagram')).not.toBeNull());
  });
});

describe('drawing apart from the page', () => {
  it('draws one diagram per task, so the page answers between them', async () => {
    const order: string[] = [];
    api.render.mockImplementation(async (_id: string, source: string) => {
      order.push(`draw ${source}`);
      inNextTask(() => order.push(`task after ${source}`));
      return { svg: '<svg></svg>', bindFunctions: undefined };
    });
    await renderMermaidBlocks(root('A', 'B', 'C'), 'light');
    await nextTask();
    expect(order).toEqual(['draw A', 'task after A', 'draw B', 'task after B', 'draw C', 'task after C']);
  });

  it('a later pass in the same theme and mode draws only the new blocks; another mode draws all again', async () => {
    const div = root('graph TD; A');
    await rerenderMermaidBlocks(div, 'light');
    const first = div.querySelector('.mermaid-diagram');
    const later = document.createElement('pre');
    later.innerHTML = '<code class="language-mermaid">graph TD; B</code>';
    div.append(later);
    await rerenderMermaidBlocks(div, 'light');
    expect(api.render.mock.calls.map((call) => call[1])).toEqual(['graph TD; A', 'graph TD; B']);
    expect(div.querySelector('.mermaid-diagram')).toBe(first);
    await rerenderMermaidBlocks(div, 'light', undefined, true);
    expect(api.render).toHaveBeenCalledTimes(4);
    expect(div.querySelectorAll('.mermaid-diagram')).toHaveLength(2);
    expect(div.querySelector('.mermaid-diagram')).not.toBe(first);
  });

  it("shows the message of an error made in the drawing frame's realm", async () => {
    api.render.mockImplementationOnce(async () => {
      throw runInNewContext('new Error("Parse error on line 2")');
    });
    const div = root('graph TD; A -->');
    await renderMermaidBlocks(div, 'light');
    expect(div.querySelector('.mermaid-error')!.textContent).toBe(
      'Mermaid render error:\nParse error on line 2\n\nSource:\ngraph TD; A -->',
    );
  });

  it("clears what a failed diagram leaves in the drawing document, and the page's body gains nothing", async () => {
    const added: Node[] = [];
    const observer = new MutationObserver((records) => records.forEach((r) => added.push(...r.addedNodes)));
    api.render.mockImplementationOnce(async (id: string) => {
      // As the library does: its measuring element goes into the body of its own document.
      const measuring = drawing.createElement('div');
      measuring.id = `d${id}`;
      drawing.body.append(measuring);
      throw new Error('Lexical error');
    });
    const div = root('graph TD; (');
    observer.observe(document.body, { childList: true });
    await renderMermaidBlocks(div, 'light');
    observer.disconnect();
    expect(drawing.body.children).toHaveLength(0);
    expect(added).toHaveLength(0);
    expect(div.querySelector('.mermaid-error')).not.toBeNull();
  });

  it("binds a diagram's tooltips to one tooltip element in the page", async () => {
    // As the library does: it takes the tooltip of its own document's body, or makes one there.
    const bindFunctions = vi.fn(() => {
      if (!drawing.body.querySelector('.mermaidTooltip')) {
        const tooltip = drawing.createElement('div');
        tooltip.className = 'mermaidTooltip';
        drawing.body.append(tooltip);
      }
    });
    api.render.mockImplementation(async () => ({ svg: '<svg></svg>', bindFunctions }));
    await renderMermaidBlocks(root('graph TD; A', 'graph TD; B'), 'light');
    expect(bindFunctions).toHaveBeenCalledTimes(2);
    expect(document.body.querySelectorAll(':scope > .mermaidTooltip')).toHaveLength(1);
    expect(drawing.body.querySelector('.mermaidTooltip')).toBeNull();
  });
});

describe('the drawing document', () => {
  it("takes the page's root and body attributes and head style sheets, each sheet once", async () => {
    const page = document.implementation.createHTMLDocument('page');
    const frame = document.implementation.createHTMLDocument('frame');
    page.documentElement.className = 'dark';
    page.body.setAttribute('style', 'font-size: 18px');
    page.head.innerHTML = '<style>.markdown-body { color: red }</style>';
    frame.documentElement.setAttribute('data-gone', '');
    await matchPage(frame, page);
    await matchPage(frame, page);
    expect(frame.documentElement.className).toBe('dark');
    expect(frame.documentElement.hasAttribute('data-gone')).toBe(false);
    expect(frame.body.getAttribute('style')).toBe('font-size: 18px');
    expect([...frame.head.querySelectorAll('style')].map((s) => s.textContent)).toEqual([
      '.markdown-body { color: red }',
    ]);
    page.documentElement.className = '';
    await matchPage(frame, page);
    expect(frame.documentElement.className).toBe('');
  });
});
