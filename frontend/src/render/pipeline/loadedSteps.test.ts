import { describe, expect, it, vi } from 'vitest';

const held: (() => void)[] = [];
vi.mock('../../core/host/revealWindow', () => ({ whenWindowShown: (work: () => void) => held.push(work) }));

// The test set-up loaded the pipeline already, with the real window module.
vi.resetModules();
const { loadPipelineSteps, preloadPipelineSteps, waitBeforeRendering } = await import('./loadedSteps');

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
