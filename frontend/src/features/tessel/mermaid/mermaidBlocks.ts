// Mermaid fences drawn as SVG diagrams in the application's theme. The library
// loads on the first document that has a diagram, in a frame of its own where it
// measures and draws; drawn diagrams keep their source so a theme change or a
// switch of edit mode can draw them again. One diagram is drawn per task, into a
// shadow tree of its own: the style sheet each diagram carries would otherwise
// restyle and lay out the whole page (seconds on a long document).

import { nextTask, timerTurn } from '../../../core/host/nextTask';
import { loadDrawingSurface, matchPage, type DrawingSurface } from './drawingFrame';

type Theme = 'light' | 'dark';
type Cancelled = () => boolean;
type MermaidApi = typeof import('mermaid').default;

const never: Cancelled = () => false;
// The page's rules for a diagram do not reach into its shadow tree.
const DIAGRAM_CSS = 'svg { max-width: 100%; height: auto; }';
const UNRENDERED = 'code.language-mermaid:not([data-mermaid-rendered])';
const RENDERED = '.mermaid-diagram[data-mermaid-source]';
/** What a pass of `rerenderMermaidBlocks` works on. */
export const MERMAID_BLOCKS = `${RENDERED}, ${UNRENDERED}`;

interface LibraryState {
  loading: Promise<DrawingSurface> | null;
  theme: Theme;
  counter: number;
}

const library: LibraryState = { loading: null, theme: 'light', counter: 0 };
// The newest pass over each body, so claims a cancelled pass gives back are drawn by it.
const newestPass = new WeakMap<HTMLElement, { theme: Theme; isCancelled: Cancelled }>();
// The theme and mode each body's diagrams were last drawn for: a pass for the same ones (a long
// document's later parts) draws only the new blocks.
const drawnFor = new WeakMap<HTMLElement, string>();
let importMermaid: () => Promise<DrawingSurface> = loadDrawingSurface;

/** Tests swap the library and the document it draws in for stand-ins. */
export function setMermaidImporter(importer: () => Promise<DrawingSurface>): void {
  importMermaid = importer;
  library.loading = null;
  library.theme = 'light';
}

const settingsFor = (theme: Theme) =>
  ({
    startOnLoad: false,
    theme: theme === 'dark' ? 'dark' : 'default',
    securityLevel: 'strict',
    fontFamily: 'inherit',
  }) as const;

async function loadSurface(theme: Theme): Promise<DrawingSurface> {
  if (!library.loading) {
    library.theme = theme;
    library.loading = importMermaid().then((surface) => {
      surface.api.initialize(settingsFor(library.theme));
      return surface;
    });
    library.loading.catch(() => {
      library.loading = null;
    });
  }
  const surface = await library.loading;
  if (library.theme !== theme) {
    surface.api.initialize(settingsFor(theme));
    library.theme = theme;
  }
  return surface;
}

export async function loadMermaid(theme: Theme): Promise<MermaidApi> {
  return (await loadSurface(theme)).api;
}

// The library's errors come from the frame's realm, where `instanceof Error` of the page fails.
const messageOf = (error: unknown) =>
  typeof error === 'object' && error !== null && typeof (error as Error).message === 'string'
    ? (error as Error).message
    : String(error);

/**
 * Binds a diagram's interactions in the page. The library keeps one tooltip element in the body
 * of its own document; it is lent to the frame while a diagram binds to it, so it shows in the page.
 */
function bindInPage(bind: (element: Element) => void, tree: ShadowRoot, drawing: Document): void {
  const page = tree.ownerDocument;
  // The library only looks inside what it is given, which a shadow root serves as an element would.
  const diagram = tree as unknown as Element;
  if (drawing === page) return bind(diagram);
  const lent = page.body.querySelector(':scope > .mermaidTooltip');
  if (lent) drawing.body.append(lent);
  try {
    bind(diagram);
  } finally {
    const tooltip = drawing.body.querySelector(':scope > .mermaidTooltip');
    if (tooltip) page.body.append(tooltip);
  }
}

function showMermaidError(target: Element, message: string, source: string): void {
  const pre = target.ownerDocument.createElement('pre');
  pre.className = 'mermaid-error';
  pre.setAttribute('data-mermaid-rendered', '1');
  pre.textContent = `Mermaid render error:\n${message}\n\nSource:\n${source}`;
  target.replaceWith(pre);
}

/** Gives claims back; a newer pass may already have skipped them, so it is asked to draw them. */
function releaseClaims(root: HTMLElement, codes: HTMLElement[]): void {
  codes.forEach((c) => c.removeAttribute('data-mermaid-claimed'));
  const newest = newestPass.get(root);
  if (codes.length > 0 && newest && !newest.isCancelled())
    renderMermaidBlocks(root, newest.theme, newest.isCancelled).catch(() => undefined);
}

export async function renderMermaidBlocks(
  root: HTMLElement,
  theme: Theme,
  isCancelled: Cancelled = never,
): Promise<void> {
  if (isCancelled()) return;
  newestPass.set(root, { theme, isCancelled });
  if (!root.querySelector(UNRENDERED)) return;
  const { api, document: drawing } = await loadSurface(theme);
  if (isCancelled()) return;
  if (drawing !== root.ownerDocument) await matchPage(drawing, root.ownerDocument);
  if (isCancelled()) return;
  const codes = [...root.querySelectorAll<HTMLElement>(UNRENDERED)].filter(
    (c) => !c.hasAttribute('data-mermaid-claimed'),
  );
  codes.forEach((c) => c.setAttribute('data-mermaid-claimed', '1'));
  for (let i = 0; i < codes.length; i++) {
    // Each diagram in a task of its own, so the page answers between them.
    await nextTask();
    await timerTurn();
    if (isCancelled()) {
      // A cancelled pass gives back what it did not reach, so the next pass draws it.
      releaseClaims(root, codes.slice(i));
      return;
    }
    const code = codes[i];
    if (!code.isConnected) continue;
    const source = code.textContent ?? '';
    const target = code.closest('pre') ?? code;
    if (!target.isConnected) continue;
    const id = `mermaid-${Date.now()}-${library.counter++}`;
    try {
      const { svg, bindFunctions } = await api.render(id, source);
      if (isCancelled() || !target.isConnected) {
        releaseClaims(root, [code]);
        continue;
      }
      const diagram = root.ownerDocument.createElement('div');
      diagram.className = 'mermaid-diagram';
      diagram.setAttribute('data-mermaid-rendered', '1');
      diagram.setAttribute('data-mermaid-source', source);
      const tree = diagram.attachShadow({ mode: 'open' });
      tree.innerHTML = `<style>${DIAGRAM_CSS}</style>${svg}`;
      target.replaceWith(diagram);
      if (bindFunctions) bindInPage(bindFunctions, tree, drawing);
    } catch (error) {
      if (isCancelled() || !target.isConnected) {
        releaseClaims(root, [code]);
        continue;
      }
      showMermaidError(target, messageOf(error), source);
    } finally {
      // The library leaves its measuring element behind when a diagram fails.
      drawing.getElementById(`d${id}`)?.remove();
    }
  }
}

/** Draws the body's diagrams for `theme` and the edit mode, drawing again those drawn for another. */
export async function rerenderMermaidBlocks(
  root: HTMLElement,
  theme: Theme,
  isCancelled: Cancelled = never,
  editMode = false,
): Promise<void> {
  if (isCancelled()) return;
  const wanted = `${theme} ${editMode ? 'edit' : 'read'}`;
  const again = drawnFor.get(root) !== wanted;
  drawnFor.set(root, wanted);
  if (again)
    for (const diagram of root.querySelectorAll<HTMLElement>(RENDERED)) {
      const pre = root.ownerDocument.createElement('pre');
      const code = root.ownerDocument.createElement('code');
      code.className = 'language-mermaid';
      code.textContent = diagram.getAttribute('data-mermaid-source');
      pre.append(code);
      diagram.replaceWith(pre);
    }
  await renderMermaidBlocks(root, theme, isCancelled);
}
