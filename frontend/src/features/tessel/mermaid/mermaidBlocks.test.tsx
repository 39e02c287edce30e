import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderMermaidBlocks, rerenderMermaidBlocks, setMermaidImporter } from './mermaidBlocks';

const api = {
  initialize: vi.fn(),
  render: vi.fn(async (_id: string, source: string) => {
    if (source.includes('bad')) throw new Error('Parse error on line 1');
    return { svg: `<svg data-src="${source}"></svg>`, bindFunctions: undefined };
  }),
};
const importer = vi.fn(async () => api as never);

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
