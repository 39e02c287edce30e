import { afterEach, describe, expect, test, vi } from 'vitest';

vi.mock('../../core/host/revealWindow', () => ({ whenWindowShown: (work: () => void) => work() }));

const sheets = () => [...document.head.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')];

afterEach(() => {
  sheets().forEach((link) => link.remove());
  vi.restoreAllMocks();
  vi.resetModules();
});

describe('the document styles', () => {
  test.each([
    ['loads', 'load', 0],
    ['fails to load (logged)', 'error', 1],
  ])('are put on the page once and settle when the sheet %s', async (_, outcome, errors) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { loadDocumentStyles } = await import('./documentFonts');
    let settled = false;
    const first = loadDocumentStyles().then(() => (settled = true));
    expect(loadDocumentStyles()).toBe(loadDocumentStyles());
    expect(sheets()).toHaveLength(1);
    await Promise.resolve();
    expect(settled).toBe(false);
    sheets()[0].dispatchEvent(new Event(outcome));
    await first;
    expect(logged).toHaveBeenCalledTimes(errors);
  });

  test('faces load only once the sheet applies and what they wait for has settled', async () => {
    const { preloadFontFaces } = await import('./documentFonts');
    const load = vi.fn(async () => undefined);
    const faces = [
      { status: 'unloaded', load },
      { status: 'loaded', load },
    ];
    Object.defineProperty(document, 'fonts', { value: faces, configurable: true });
    let settle = () => {};
    preloadFontFaces(new Promise<void>((resolve) => (settle = resolve)));
    await Promise.resolve();
    expect(load).not.toHaveBeenCalled();
    sheets()[0].dispatchEvent(new Event('load'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(load).not.toHaveBeenCalled();
    settle();
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    Reflect.deleteProperty(document, 'fonts');
  });
});
