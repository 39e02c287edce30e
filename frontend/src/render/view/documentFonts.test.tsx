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

  test("the Latin faces of the document text's families load before renderings go on; no other face does", async () => {
    const { loadDocumentStylesAndFaces, rangeHolds } = await import('./documentFonts');
    const rules = document.createElement('style');
    rules.textContent =
      '.markdown-body { font-family: \'Body Face\', var(--cjk), serif } .markdown-body code { font-family: "Code Face", monospace } .other { font-family: Other }';
    document.head.append(rules);
    const face = (family: string, unicodeRange: string) => ({
      family,
      unicodeRange,
      status: 'unloaded',
      load: vi.fn(async () => undefined),
    });
    const faces = [
      face('"Body Face"', 'U+0000-00FF, U+0131'),
      face('Body Face', 'U+0100-02AF'),
      face('Code Face', 'U+00??'),
      face('Other', 'U+0000-00FF'),
    ];
    Object.defineProperty(document, 'fonts', { value: faces, configurable: true });
    try {
      const ready = loadDocumentStylesAndFaces();
      sheets()[0].dispatchEvent(new Event('load'));
      await ready;
      expect(faces.map((f) => f.load.mock.calls.length)).toEqual([1, 0, 1, 0]);
    } finally {
      rules.remove();
      Reflect.deleteProperty(document, 'fonts');
    }
    expect([rangeHolds('U+0041', 0x41), rangeHolds('U+4??', 0x41), rangeHolds('U+0-7F, U+100-17F', 0x141)]).toEqual([
      true,
      false,
      true,
    ]);
  });
});
