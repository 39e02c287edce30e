// Mermaid fences drawn as SVG diagrams in the application's theme. The library
// loads on the first document that has a diagram; drawn diagrams keep their
// source so a theme change or a switch of edit mode can draw them again.

type Theme = 'light' | 'dark';
type Cancelled = () => boolean;
type MermaidApi = typeof import('mermaid').default;

const never: Cancelled = () => false;
const UNRENDERED = 'code.language-mermaid:not([data-mermaid-rendered])';
const RENDERED = '.mermaid-diagram[data-mermaid-source]';
/** What a pass of `rerenderMermaidBlocks` works on. */
export const MERMAID_BLOCKS = `${RENDERED}, ${UNRENDERED}`;

interface LibraryState {
  loading: Promise<MermaidApi> | null;
  theme: Theme;
  counter: number;
}

const library: LibraryState = { loading: null, theme: 'light', counter: 0 };
// The newest pass over each body, so claims a cancelled pass gives back are drawn by it.
const newestPass = new WeakMap<HTMLElement, { theme: Theme; isCancelled: Cancelled }>();
let importMermaid = async (): Promise<MermaidApi> => (await import('mermaid')).default;

/** Tests swap the library for a stand-in. */
export function setMermaidImporter(importer: () => Promise<MermaidApi>): void {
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

export async function loadMermaid(theme: Theme): Promise<MermaidApi> {
  if (!library.loading) {
    library.theme = theme;
    library.loading = importMermaid().then((api) => {
      api.initialize(settingsFor(library.theme));
      return api;
    });
    library.loading.catch(() => {
      library.loading = null;
    });
  }
  const api = await library.loading;
  if (library.theme !== theme) {
    api.initialize(settingsFor(theme));
    library.theme = theme;
  }
  return api;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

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
  const api = await loadMermaid(theme);
  if (isCancelled()) return;
  const codes = [...root.querySelectorAll<HTMLElement>(UNRENDERED)].filter(
    (c) => !c.hasAttribute('data-mermaid-claimed'),
  );
  codes.forEach((c) => c.setAttribute('data-mermaid-claimed', '1'));
  for (let i = 0; i < codes.length; i++) {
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
      diagram.innerHTML = svg;
      target.replaceWith(diagram);
      bindFunctions?.(diagram);
    } catch (error) {
      if (isCancelled() || !target.isConnected) {
        releaseClaims(root, [code]);
        continue;
      }
      showMermaidError(target, messageOf(error), source);
    } finally {
      // The library leaves its measuring element behind when a diagram fails.
      root.ownerDocument.getElementById(`d${id}`)?.remove();
    }
  }
}

export async function rerenderMermaidBlocks(
  root: HTMLElement,
  theme: Theme,
  isCancelled: Cancelled = never,
): Promise<void> {
  if (isCancelled()) return;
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
