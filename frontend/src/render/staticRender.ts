// Markdown rendered outside the document view: the read-only side pane and the
// canvas section panel need HTML at once, so a smaller synchronous pipeline
// makes it and `hydrateRenderedBlocks` brings its image, interact and vega
// blocks to life. Also reads image files into data: URLs.

import type { VFile } from 'vfile';
import { useAppStore } from '../core/store/appStore';
import { isCloudDocPath, readDocFrontMatter } from '../core/frontmatter/frontMatter';
import { bytesToBase64 } from '../core/channel/base64';
import { readFsFileBytes } from '../core/channel/fsPlugin';
import { blockSlot, compileChartFences } from './pipeline/slots';
import { noteRawHtml } from './pipeline/createDocProcessor';
import { loadedFullSteps, type HeavySteps } from './pipeline/loadedSteps';
import { runelGrammar } from './extensions/runelGrammar';
import { sanitizeDocumentHtml } from './pipeline/sanitizeHtml';
import { safeUrls } from './pipeline/safeUrls';
import { boundNotice, renderChunked } from './pipeline/chunkedRender';
import { restoreCappedMarks, splitChunks } from './pipeline/chunks';
import { processorFor } from './renderer/renderPlan';
import { blockRemoteEmbeds } from './view/blockRemoteEmbeds';
import { confineDocument } from './view/confineStyles';
import { runHydrators, runHydratorSlots } from './view/hydrators';

/** Unlike the document's list, "graph" is highlighted: a graph fence keeps the class "hljs". */
const fragmentPlainText = ['mermaid', 'vega-lite', 'vega', 'interact', 'image', 'canvas'];

interface SyncChain {
  use(plugin: unknown, options?: unknown): SyncChain;
  processSync(text: string): VFile;
}

function fragmentProcessor(steps: HeavySteps, dangerousHtml: boolean) {
  const processor = (steps.unified() as unknown as SyncChain)
    .use(steps.remarkParse)
    .use(steps.remarkGfm)
    .use(blockSlot('calloutBlocks'))
    .use(blockSlot('layoutGridBlocks'))
    .use(steps.remarkMath)
    .use(steps.remarkRehype, { allowDangerousHtml: dangerousHtml })
    .use(steps.rehypeHighlight, {
      plainText: fragmentPlainText,
      languages: { ...steps.commonGrammars, runel: runelGrammar },
    })
    .use(steps.rehypeKatex)
    .use(dangerousHtml ? noteRawHtml : () => () => undefined)
    .use(safeUrls)
    .use(steps.rehypeStringify, { allowDangerousHtml: dangerousHtml });
  return (text: string): string => {
    const file = processor.processSync(text);
    const html = String(file);
    // The pane inserts this HTML into the page: raw HTML is cleaned as in the document.
    return file.data.rawHtml ? sanitizeDocumentHtml(html) : html;
  };
}

// Built on first use from the pipeline's libraries, which load with the first rendering
// (`loadPipelineSteps`); the start page boots without them.
let fragmentRuns: { withRawHtml: (text: string) => string; withoutRawHtml: (text: string) => string } | null = null;

function fragmentRun(rawHtml: boolean): (text: string) => string {
  if (!fragmentRuns) {
    const steps = loadedFullSteps();
    fragmentRuns = { withRawHtml: fragmentProcessor(steps, true), withoutRawHtml: fragmentProcessor(steps, false) };
  }
  return rawHtml ? fragmentRuns.withRawHtml : fragmentRuns.withoutRawHtml;
}

function compiledOrAsIs(text: string): string {
  try {
    return compileChartFences(text);
  } catch {
    return text;
  }
}

export function isActiveTabCloud(): boolean {
  const s = useAppStore.getState();
  return isCloudDocPath(s.tabs.find((t) => t.id === s.activeTabId)?.path);
}

/**
 * HTML of a Markdown fragment, synchronously, once the pipeline has loaded (`loadPipelineSteps`);
 * raw HTML only while the active tab is a local document.
 */
export function renderMarkdownFragment(text: string): string {
  const rawHtml = !isActiveTabCloud();
  const compiled = compiledOrAsIs(text);
  // The document view's bounds on nesting and marks hold here too, with its notice.
  const chunks = splitChunks(compiled, rawHtml);
  if (!chunks.some((chunk) => chunk.capped)) return fragmentRun(rawHtml)(compiled);
  return boundNotice + restoreCappedMarks(fragmentRun(rawHtml)(chunks.map((chunk) => chunk.text).join('')));
}

/**
 * Keeps the styles of inserted HTML inside it and brings its image, interact and vega blocks to life;
 * the vega step's failure is ignored.
 */
export function hydrateRenderedBlocks(element: HTMLElement): void {
  confineDocument(element);
  const theme = element.ownerDocument.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
  const context = { theme, editMode: false, cancelled: () => false } as const;
  runHydratorSlots(element, ['image', 'interact'], context);
  runHydratorSlots(element, ['vega'], context, true);
}

export const imageMimeTypes: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  avif: 'image/avif',
};

function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

export function isImageFile(path: string): boolean {
  return Object.hasOwn(imageMimeTypes, extensionOf(path));
}

export async function readImageDataUrl(path: string): Promise<string | null> {
  if (!isImageFile(path)) return null;
  try {
    const bytes = await readFsFileBytes(path);
    return `data:${imageMimeTypes[extensionOf(path)]};base64,${bytesToBase64(bytes)}`;
  } catch (err) {
    console.error('[kova-md] failed to read image file', path, err);
    return null;
  }
}

/**
 * HTML of a document's text through the document pipeline, for panes that can wait for it;
 * its front matter is read as such, as in the document view, never shown as text.
 */
export async function renderMarkdownStatic(text: string): Promise<string> {
  const s = useAppStore.getState();
  const body = readDocFrontMatter(text).body;
  // In chunks, as the document view renders it, so the pane keeps the view's bounds and gives the page back between slices.
  const { html } = await renderChunked(processorFor(isActiveTabCloud()), compiledOrAsIs(body), !s.strictLineBreaks);
  return html;
}

/** Keeps the styles inside, blocks remote content and runs the block hydrators over static HTML; failures are swallowed. */
export function hydrateStatic(element: HTMLElement): void {
  try {
    blockRemoteEmbeds(element);
    confineDocument(element);
    const theme = useAppStore.getState().theme === 'dark' ? 'dark' : 'light';
    runHydrators(element, { theme, editMode: false, cancelled: () => !element.isConnected });
  } catch {
    // a static pane shows its text even when a block cannot come alive
  }
}
