// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

const held: (() => void)[] = [];
vi.mock('../../core/host/revealWindow', () => ({ whenWindowShown: (work: () => void) => held.push(work) }));
const imported = vi.hoisted(() => new Set<string>());
vi.mock('./mathSteps', async (actual) => (imported.add('math'), await actual()));
vi.mock('./highlightSteps', async (actual) => (imported.add('highlight'), await actual()));

// The test set-up loaded the pipeline already, with the real window module.
vi.resetModules();
imported.clear();
const { loadPipelineSteps, preloadPipelineSteps, waitBeforeRendering, stepsNeededBy } = await import('./loadedSteps');
const { createDocProcessor, StepsNotLoaded } = await import('./createDocProcessor');

const options = { dangerousHtml: true, interactiveTasks: true, wikilinks: true };
const plain = '# Notes\n\nSome *text*, a [link](x.md), `inline code` and a price of 5 €.\n\n    indented code\n';
const withCode = [
  ['a backtick fence', '```js\nconst a = 1; // one\n```\n'],
  ['a tilde fence in a quote', '> ~~~python\n> def f(): return 1\n> ~~~\n'],
  ['a fence in a list item', '- item\n\n  ```bash\n  ls -l\n  ```\n'],
] as const;
const withMath = [
  ['inline math', 'Euler: $e^{i\\pi} + 1 = 0$ holds.\n'],
  ['display math', '$$\n\\sum_{i=1}^{n} i\n$$\n'],
  ['a math fence', '```math\nx^2\n```\n'],
  ['math in a raw HTML table', '<table><tr><td>$x^2$</td></tr></table>\n'],
] as const;

describe('the optional libraries', () => {
  it.each<[string, string, boolean, boolean]>([
    ['plain text', plain, false, false],
    ...withCode.map(([name, text]): [string, string, boolean, boolean] => [name, text, false, true]),
    ['inline math', withMath[0][1], true, false],
    ['display math', withMath[1][1], true, false],
    ['a math fence', withMath[2][1], true, true],
    ['math in a raw HTML table', withMath[3][1], true, false],
    ['a fence of Math', '~~~ Math\nx\n~~~', true, true],
  ])('%s needs math %s and highlighting %s', (_, text, math, highlight) => {
    expect(stepsNeededBy(text)).toEqual({ math, highlight });
  });

  const lazy = createDocProcessor(options);
  const lazyHtml = new Map<string, string>();

  it('a text without formulas or fences renders with neither the typesetter nor the grammars loaded', async () => {
    lazyHtml.set('plain', await lazy.process(plain));
    expect(lazyHtml.get('plain')).toContain('<pre><code>indented code');
    expect([...imported]).toEqual([]);
  });

  it('a run that meets a block whose library is not loaded fails instead of leaving it bare', () => {
    const code = withCode[0][1];
    expect(() => lazy.runChunk(code, code.length)).toThrow(StepsNotLoaded);
    const math = withMath[0][1];
    expect(() => lazy.runChunk(math, math.length)).toThrow(StepsNotLoaded);
  });

  it('a text with fences loads the grammars before its first pass, and not the typesetter', async () => {
    for (const [name, text] of withCode) lazyHtml.set(name, await lazy.process(text));
    expect(lazyHtml.get(withCode[0][0])).toContain('class="hljs language-js"');
    expect([...imported]).toEqual(['highlight']);
  });

  it('a text with formulas has them typeset in its first pass', async () => {
    for (const [name, text] of withMath) lazyHtml.set(name, await lazy.process(text));
    for (const [name] of withMath) expect(lazyHtml.get(name)).toContain('class="katex');
    expect([...imported].sort()).toEqual(['highlight', 'math']);
  });

  it('each renders byte for byte as with every library loaded from the start', async () => {
    const eager = createDocProcessor(options);
    await eager.ready();
    for (const [name, text] of [['plain', plain], ...withCode, ...withMath])
      expect(await eager.process(text), name).toBe(lazyHtml.get(name));
  });
});

describe('preloadPipelineSteps', () => {
  it.each([
    ['a launch document: at once', async () => '/home/u/a.md', 1, 0],
    ['no launch document: once the window is shown', async () => null, 0, 1],
    ['the launch document unknown: once the window is shown', () => Promise.reject(new Error('no shell')), 0, 1],
  ])('loads the libraries with %s', async (_, launchPath, loadsAtOnce, heldForShow) => {
    held.length = 0;
    const load = vi.fn(async () => undefined);
    await preloadPipelineSteps(launchPath(), load);
    expect(load).toHaveBeenCalledTimes(loadsAtOnce);
    expect(held).toHaveLength(heldForShow);
    held.forEach((work) => work());
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('a failed load is left to the rendering that needs the libraries', async () => {
    const load = vi.fn(() => Promise.reject(new Error('chunk missing')));
    await expect(preloadPipelineSteps(Promise.resolve('/a.md'), load)).resolves.toBeUndefined();
  });
});

describe('waitBeforeRendering', () => {
  it('holds a rendering whose libraries are loaded until the page is ready', async () => {
    await loadPipelineSteps();
    let pageReady!: () => void;
    waitBeforeRendering(() => new Promise<void>((resolve) => (pageReady = resolve)));
    let loaded = false;
    const loading = loadPipelineSteps().then(() => (loaded = true));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(loaded).toBe(false);
    pageReady();
    await loading;
    waitBeforeRendering(() => Promise.resolve());
  });
});
