// A hidden frame of the page's own origin in which the diagram library is loaded and draws. The
// library puts its measuring elements and style sheets into the document of its realm; in the
// page, each of them restyled and laid out the whole document (seconds at a time with a long one
// open), while the frame's document holds only the diagram being drawn. The frame carries the
// page's style sheets, root attributes and width, so a diagram is measured as it was on the page.

// The worker build bundles the library as a module of its own, which the frame's script loads.
import libraryUrl from './frameLibrary.ts?worker&url';

type MermaidApi = typeof import('mermaid').default;

export interface DrawingSurface {
  api: MermaidApi;
  /** The document the library draws in. */
  document: Document;
}

let surface: Promise<DrawingSurface> | null = null;

function loaded(element: Element): Promise<void> {
  return new Promise((resolve, reject) => {
    element.addEventListener('load', () => resolve(), { once: true });
    element.addEventListener(
      'error',
      () => reject(new Error(`could not load ${element.getAttribute('src') ?? element.getAttribute('href')}`)),
      { once: true },
    );
  });
}

function mirrorAttributes(from: Element, to: Element): void {
  for (const { name } of [...to.attributes]) if (!from.hasAttribute(name)) to.removeAttribute(name);
  for (const { name, value } of [...from.attributes]) if (to.getAttribute(name) !== value) to.setAttribute(name, value);
}

/**
 * Brings the frame's document up to the page's: the root and body attributes (the theme's class
 * among them) and the style sheets of the page's head, waiting for those new to the frame.
 */
export async function matchPage(frameDocument: Document, page: Document = document): Promise<void> {
  mirrorAttributes(page.documentElement, frameDocument.documentElement);
  mirrorAttributes(page.body, frameDocument.body);
  const copied = new Set(
    [...frameDocument.head.querySelectorAll('[data-page-sheet]')].map((el) => el.getAttribute('data-page-sheet')),
  );
  const loads: Promise<void>[] = [];
  for (const sheet of page.head.querySelectorAll<HTMLLinkElement | HTMLStyleElement>(
    'link[rel~="stylesheet"], style',
  )) {
    const key = sheet.localName === 'link' ? (sheet as HTMLLinkElement).href : (sheet.textContent ?? '');
    if (copied.has(key)) continue;
    copied.add(key);
    const copy = frameDocument.importNode(sheet, true);
    copy.setAttribute('data-page-sheet', key);
    // A sheet that does not load leaves the frame without it, as it left the page.
    if (copy.localName === 'link') loads.push(loaded(copy).catch(() => undefined));
    frameDocument.head.append(copy);
  }
  await Promise.all(loads);
}

async function makeSurface(): Promise<DrawingSurface> {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.className = 'mermaid-drawing-frame';
  // In the viewport and as wide as the page (a chart takes its width from its container), unseen.
  frame.style.cssText =
    'position:fixed;left:0;top:0;width:100vw;height:100vh;border:0;visibility:hidden;pointer-events:none;z-index:-1';
  document.body.append(frame);
  const frameWindow = frame.contentWindow as (Window & { kovaMermaid?: MermaidApi }) | null;
  const frameDocument = frame.contentDocument;
  if (!frameWindow || !frameDocument) throw new Error('the drawing frame has no document');
  await matchPage(frameDocument);
  const script = frameDocument.createElement('script');
  script.type = 'module';
  script.src = new URL(libraryUrl, document.baseURI).href;
  const scriptLoaded = loaded(script);
  frameDocument.head.append(script);
  await scriptLoaded;
  const api = frameWindow.kovaMermaid;
  if (!api) throw new Error('the diagram library did not load in its frame');
  return { api, document: frameDocument };
}

/** The library loaded in the drawing frame, made on the first call; a failed load is tried again by the next. */
export function loadDrawingSurface(): Promise<DrawingSurface> {
  if (!surface) {
    surface = makeSurface();
    surface.catch(() => {
      document.querySelector('iframe.mermaid-drawing-frame')?.remove();
      surface = null;
    });
  }
  return surface;
}
