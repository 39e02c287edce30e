// Canvas fences in rendered documents become read-only canvases with an
// "Edit in canvas" button. Hydration is idempotent: a code block that was
// taken over carries a claim mark, and one whose mount failed is unclaimed so
// a later pass tries again.

import { backendCommands } from '../../core/channel/backendCommands';
import { hostServices } from '../../core/host/hostServices';
import { commandRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { resolveDocLink } from '../editor/linkFollowing';
import { extractHeadingSection, isCanvasDocument } from './model/canvasDocuments';
import { parseCanvas } from './model/lineFormat';
import { rememberInlineFence } from './tab/inlineFences';
import type { CanvasViewHandle, CanvasViewOptions } from './view/mountCanvasView';

const CLAIM = 'data-qn-canvas-claimed';
const DEEP_DIVE_FLASH_MS = 1600;

export interface CanvasFenceCallbacks {
  onEditInCanvas?(source: string, index: number): void;
  onOpenFile(link: string): void;
  onResolveSection(link: string): Promise<{ title: string; md: string } | null>;
  onEnterEdit?(): void;
}

/** Views of inline canvases, destroyed once their element has left the page. */
const mounted = new Set<{ element: HTMLElement; view: CanvasViewHandle }>();
// Watches the page only while some inline canvas lives: a view goes with the content that held it,
// so none of its window listeners waits for the next rendering. An element moved within one task
// is back in place when the observer looks.
let watcher: MutationObserver | null = null;

function sweepDetached(): void {
  for (const entry of mounted) {
    if (entry.element.isConnected) continue;
    entry.view.destroy();
    mounted.delete(entry);
  }
  if (mounted.size === 0) {
    watcher?.disconnect();
    watcher = null;
  }
}

function keepUntilRemoved(element: HTMLElement, view: CanvasViewHandle): void {
  mounted.add({ element, view });
  if (watcher) return;
  watcher = new MutationObserver((records) => {
    if (records.some((record) => record.removedNodes.length > 0)) sweepDetached();
  });
  watcher.observe(document, { childList: true, subtree: true });
}

export async function hydrateCanvasFences(root: HTMLElement, callbacks: CanvasFenceCallbacks): Promise<void> {
  sweepDetached();
  const all = [...root.querySelectorAll<HTMLElement>('code.language-canvas')];
  const found = all.filter((code) => !code.hasAttribute(CLAIM));
  if (!found.length) return;
  const detailSlugs = new Set(
    [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => h.id).filter((id) => id !== ''),
  );
  const onDeepDive = (slug: string) => {
    const target = root.querySelector(`#${CSS.escape(slug)}`);
    if (!target) return;
    target.scrollIntoView({ behavior: 'smooth', block: 'start' });
    target.classList.add('qn-deepdive-target');
    setTimeout(() => target.classList.remove('qn-deepdive-target'), DEEP_DIVE_FLASH_MS);
  };
  for (const code of found) code.setAttribute(CLAIM, '1');
  let mountCanvasView: (typeof import('./view/mountCanvasView'))['mountCanvasView'];
  try {
    ({ mountCanvasView } = await import('./view/mountCanvasView'));
  } catch (error) {
    console.error('[canvas] render failed', error);
    for (const code of found) code.removeAttribute(CLAIM);
    return;
  }
  for (const code of found) {
    if (!code.isConnected) continue;
    const container = (code.closest('pre') as HTMLElement | null) ?? code;
    const source = code.textContent ?? '';
    const index = all.indexOf(code);
    try {
      const model = parseCanvas(source);
      const inline = document.createElement('div');
      inline.className = 'qn-canvas-inline';
      inline.setAttribute(CLAIM, '1');
      const stage = document.createElement('div');
      stage.className = 'qn-canvas-inline-stage';
      inline.append(stage);
      const options: CanvasViewOptions = {
        detailSlugs,
        onDeepDive,
        onOpenFile: callbacks.onOpenFile,
        onResolveSection: callbacks.onResolveSection,
        onEnterEdit: callbacks.onEnterEdit,
      };
      const view = mountCanvasView(stage, model, options);
      if (callbacks.onEditInCanvas) {
        const edit = callbacks.onEditInCanvas;
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'qn-canvas-inline-edit';
        button.textContent = 'Edit in canvas';
        button.title = 'Open this canvas in the editor';
        button.addEventListener('click', (event) => {
          event.stopPropagation();
          edit(source, index);
        });
        inline.append(button);
      }
      container.replaceWith(inline);
      keepUntilRemoved(inline, view);
    } catch (error) {
      console.error('[canvas] render failed', error);
      code.removeAttribute(CLAIM);
    }
  }
}

/** The callbacks of the document view: its active tab is the document that holds the fences. */
export function documentCanvasCallbacks(): CanvasFenceCallbacks {
  const state = useAppStore.getState();
  const tab = state.tabs.find((t) => t.id === state.activeTabId);
  const docPath = tab?.path ?? '';
  const isCanvasDoc = !!tab && isCanvasDocument(tab.rawMarkdown ?? '');
  const resolve = (link: string) => resolveDocLink(link, docPath);
  return {
    onEditInCanvas:
      tab && !isCanvasDoc
        ? (source, index) => {
            const id = useAppStore.getState().addCanvasTab({ source, name: 'Inline canvas', inlineDocTabId: tab.id });
            rememberInlineFence(id, index);
          }
        : undefined,
    onOpenFile(link) {
      const path = resolve(link);
      if (!path) return;
      hostServices()
        .openFile(path)
        .catch((error) => console.error('Failed to open canvas link', error));
    },
    async onResolveSection(link) {
      const hash = link.indexOf('#');
      if (hash < 0) return null;
      const slug = link.slice(hash + 1);
      const path = resolve(link.slice(0, hash));
      if (!slug || !path) return null;
      let text: string;
      try {
        text = await backendCommands.readFile(path);
      } catch {
        return null;
      }
      const section = extractHeadingSection(text, slug);
      return section ? { title: section.title, md: section.body } : null;
    },
    onEnterEdit:
      tab && isCanvasDoc
        ? () => {
            commandRegistry.execute('kova.core.editDoc', { tabId: tab.id }).catch(() => {});
          }
        : undefined,
  };
}
