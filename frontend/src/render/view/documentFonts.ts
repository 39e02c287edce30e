// The documents' font faces and formula styles. They come in a style sheet of their own, put on
// the page once the window's first render is committed (earlier, with the warm-up, when a launch
// document is on its way): in the first style sheet their 92 font faces and the formula rules held
// the first shown window back by a few milliseconds. Renderings on the page wait for the sheet (the
// pipeline's `waitBeforeRendering`), so no document is drawn without its faces and no formula
// without its styles.
//
// Every face is then loaded once the window is shown. A face otherwise loads the first time some
// text asks for it, and its arrival restyles and lays out the whole page again: with a long
// document open, the first formula far down, or a letter of another script, held the page for up
// to 2 s. All of them load in about 100 ms while the page is still short. With a launch document
// they wait until its first screen is drawn: loaded beside it, they held it back by about 60 ms.
//
// The Latin faces of the families the document styles draw text and code in load before any
// rendering, with the sheet: loaded on first use, they arrived after the launch document's first
// screen was drawn, and its text was laid out again in them twice, 100-400 ms after it showed.
// A theme's own families still load on first use.
import sheetUrl from '../../styles/documentFaces.css?url';
import { whenWindowShown } from '../../core/host/revealWindow';

let sheetLoading: Promise<void> | null = null;

/** Puts the document styles on the page, once; settles when they apply (or failed to load, which is logged). */
export function loadDocumentStyles(): Promise<void> {
  sheetLoading ??= new Promise<void>((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = sheetUrl;
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener(
      'error',
      () => {
        console.error('[styles] the document styles did not load:', sheetUrl);
        resolve();
      },
      { once: true },
    );
    document.head.append(link);
  });
  return sheetLoading;
}

/** How long a rendering waits at most for the faces of the document's text. */
const TEXT_FACES_WAIT_MS = 200;

/** The rules of the document styles that name the families of a document's text and its code. */
const TEXT_RULES = new Set(['.markdown-body', '.markdown-body code']);

/** A letter only the Latin faces hold, not the Latin Extended ones. */
const LATIN_LETTER = 0x41;

let textFacesLoading: Promise<void> | null = null;

/**
 * The families `TEXT_RULES` name, read from the style sheets' rules: asking the page for an
 * element's computed style here laid out the whole frame's styles first, 170 ms at start-up.
 */
function documentTextFamilies(): Set<string> {
  const families = new Set<string>();
  for (const sheet of Array.from(document.styleSheets)) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of Array.from(rules)) {
      if (!(rule instanceof CSSStyleRule) || !TEXT_RULES.has(rule.selectorText)) continue;
      for (const name of rule.style.fontFamily.split(',')) families.add(unquoted(name));
    }
  }
  return families;
}

const unquoted = (family: string) => family.trim().replace(/^(['"])(.*)\1$/, '$2');

/** Whether a face's `unicode-range` holds `code`. */
export function rangeHolds(range: string, code: number): boolean {
  return range.split(',').some((part) => {
    const [low, high] = part.trim().replace(/^U\+/i, '').split('-');
    const from = parseInt(low.replace(/\?/g, '0'), 16);
    const to = parseInt((high ?? low).replace(/\?/g, 'F'), 16);
    return from <= code && code <= to;
  });
}

/**
 * Puts the document styles on the page and loads the Latin faces of the families a document's
 * text and code are drawn in, once; settles when those are in, or after `TEXT_FACES_WAIT_MS`
 * (a face that fails stays as the browser left it). Renderings wait for this.
 */
export function loadDocumentStylesAndFaces(): Promise<void> {
  textFacesLoading ??= loadDocumentStyles().then(() => {
    const fonts = globalThis.document?.fonts;
    if (!fonts) return;
    const families = documentTextFamilies();
    const loads: Promise<unknown>[] = [];
    fonts.forEach((face) => {
      if (
        face.status === 'unloaded' &&
        families.has(unquoted(face.family)) &&
        rangeHolds(face.unicodeRange, LATIN_LETTER)
      )
        loads.push(face.load().catch(() => undefined));
    });
    if (loads.length === 0) return;
    return new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, TEXT_FACES_WAIT_MS);
      void Promise.all(loads).then(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  });
  return textFacesLoading;
}

/**
 * Once the window is shown, `after` has settled and the document styles apply, starts loading the
 * faces that have not loaded yet; one that fails stays as the browser left it.
 */
export function preloadFontFaces(after: Promise<unknown>): void {
  whenWindowShown(
    () =>
      void Promise.all([after, loadDocumentStyles()]).then(() =>
        globalThis.document?.fonts?.forEach((face) => {
          if (face.status === 'unloaded') face.load().catch(() => undefined);
        }),
      ),
  );
}
