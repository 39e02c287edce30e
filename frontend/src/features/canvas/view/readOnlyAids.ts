// The reading aids of a read-only canvas: detail badges that jump to the
// matching heading of the surrounding document, the slide-in panel with the
// section a node links to, and the pop-over of a node's properties.

import { headingSlug } from '../../../render/pipeline/headingSlug';
import { hydrateRenderedBlocks, renderMarkdownFragment } from '../../../render/staticRender';
import { loadPipelineSteps } from '../../../render/pipeline/loadedSteps';
import type { CanvasViewOptions, ViewContext } from './mountCanvasView';

const HIDE_DELAY = 160;

export function installReadOnlyAids(context: ViewContext, options: CanvasViewOptions): void {
  const { root, svg, nodeMap, listen, editable } = context;
  if (options.onDeepDive) {
    const onDeepDive = options.onDeepDive;
    listen(svg, 'click', (event: MouseEvent) => {
      const badge = (event.target as Element).closest('.qn-canvas-deepdive-badge');
      if (!badge) return;
      event.stopPropagation();
      const node = nodeMap.get(badge.getAttribute('data-node-id') ?? '');
      if (node) onDeepDive(headingSlug(node.text));
    });
  }
  if (editable) return;

  if (options.onResolveSection || options.onOpenFile) {
    let panel: ReturnType<typeof buildPanel> | null = null;
    let request = 0;
    const openSection = async (link: string) => {
      panel ??= buildPanel(context, () => {
        request++;
      });
      const current = ++request;
      const p = panel;
      p.open.onclick = () => {
        p.close();
        options.onOpenFile?.(link);
      };
      p.title.textContent = '';
      p.body.replaceChildren(loadingLine('…'));
      p.show();
      let section: { title: string; md: string } | null | undefined;
      try {
        section = await options.onResolveSection!(link);
        // The section renders synchronously, with every library of the pipeline.
        if (section) await loadPipelineSteps();
      } catch {
        section = null;
      }
      if (current !== request || !p.isOpen()) return;
      if (!section) {
        p.body.replaceChildren(loadingLine('Couldn’t load this section.'));
        return;
      }
      p.title.textContent = section.title;
      p.body.innerHTML = renderMarkdownFragment(section.md);
      hydrateRenderedBlocks(p.body);
      p.body.scrollTop = 0;
    };
    listen(svg, 'click', (event: MouseEvent) => {
      const linked = (event.target as Element).closest('.qn-canvas-node-link');
      const link = linked?.getAttribute('data-link');
      if (!linked || !link) return;
      event.stopPropagation();
      if (options.onResolveSection) void openSection(link);
      else options.onOpenFile?.(link);
    });
  }

  // ----- properties pop-over -----
  const popover = document.createElement('div');
  popover.className = 'qn-canvas-props-panel qn-props-readonly';
  root.append(popover);
  let shown: string | null = null;
  let hideTimer: ReturnType<typeof setTimeout> | null = null;
  const cancelHide = () => {
    if (hideTimer) clearTimeout(hideTimer);
    hideTimer = null;
  };
  const scheduleHide = () => {
    cancelHide();
    hideTimer = setTimeout(() => {
      popover.classList.remove('qn-props-open');
      shown = null;
    }, HIDE_DELAY);
  };
  context.disposers.push(cancelHide);
  listen(svg, 'pointerover', (event: PointerEvent) => {
    const group = (event.target as Element).closest('.qn-canvas-node');
    const id = group?.getAttribute('data-node-id');
    if (!group || !id) return;
    if (id === shown) {
      cancelHide();
      return;
    }
    const node = nodeMap.get(id);
    if (!node?.props?.length) return;
    cancelHide();
    shown = id;
    popover.replaceChildren(
      ...node.props.map((text) => {
        const row = document.createElement('div');
        row.className = 'qn-canvas-props-row';
        const value = document.createElement('div');
        value.className = 'qn-props-val';
        value.textContent = text;
        row.append(value);
        return row;
      }),
    );
    popover.classList.add('qn-props-open');
    const shape = (group.querySelector('.qn-canvas-node-rect') ?? group).getBoundingClientRect();
    const base = root.getBoundingClientRect();
    const width = popover.offsetWidth || 200;
    let left = shape.right - base.left - 8;
    if (left + width > root.clientWidth - 4) left = Math.max(4, root.clientWidth - width - 4);
    left = Math.max(4, left);
    popover.style.left = `${left}px`;
    popover.style.top = `${shape.bottom - base.top + 6}px`;
  });
  listen(svg, 'pointerout', (event: PointerEvent) => {
    if ((event.target as Element).closest('.qn-canvas-node')) scheduleHide();
  });
  listen(popover, 'pointerenter', cancelHide);
  listen(popover, 'pointerleave', scheduleHide);
}

function loadingLine(text: string): HTMLElement {
  const line = document.createElement('div');
  line.className = 'qn-dd-loading';
  line.textContent = text;
  return line;
}

function buildPanel(context: ViewContext, onClose: () => void) {
  const backdrop = document.createElement('div');
  backdrop.className = 'qn-canvas-deepdive-backdrop';
  const panel = document.createElement('aside');
  panel.className = 'qn-canvas-deepdive-panel';
  const head = document.createElement('div');
  head.className = 'qn-dd-head';
  const title = document.createElement('div');
  title.className = 'qn-dd-title';
  const open = document.createElement('button');
  open.type = 'button';
  open.className = 'qn-dd-open';
  open.textContent = '↗';
  open.title = 'Open the full document';
  const closeButton = document.createElement('button');
  closeButton.type = 'button';
  closeButton.className = 'qn-dd-close';
  closeButton.textContent = '✕';
  closeButton.title = 'Close (Esc)';
  head.append(title, open, closeButton);
  const body = document.createElement('div');
  body.className = 'qn-dd-body markdown-body';
  panel.append(head, body);
  context.root.append(backdrop, panel);
  const close = () => {
    panel.classList.remove('open');
    backdrop.classList.remove('open');
    onClose();
  };
  backdrop.addEventListener('click', close);
  closeButton.addEventListener('click', close);
  context.listen(window, 'keydown', (event: KeyboardEvent) => {
    if (event.key === 'Escape' && panel.classList.contains('open')) close();
  });
  return {
    title,
    body,
    open,
    close,
    show() {
      panel.classList.add('open');
      backdrop.classList.add('open');
    },
    isOpen: () => panel.classList.contains('open'),
  };
}
