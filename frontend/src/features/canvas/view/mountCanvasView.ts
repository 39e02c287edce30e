// The canvas view: turns a model into a live SVG scene in a container and
// returns a small handle. It owns the scene, the view transform, fitting,
// culling of large canvases, change reports, gestures, the controls bar and
// the minimap; dragging, drawing, editing and the read-only aids hang on it.

import { Focus, Grid3x3, Maximize, Minus, Pencil, Plus, Presentation, ScanSearch } from 'lucide';
import { isMobile } from '../../../core/store/mobileUiStore';
import { autoPlaceCanvas, placeInGrid, relayoutCanvas } from '../layout/canvasLayouts';
import { applyArrangement, arrangeOffThread, arrangesOffThread } from '../layout/offThreadLayout';
import { attachCanvasSearch } from './canvasSearch';
import { resolveCanvasColor, type CanvasModel, type CanvasNode } from '../model/canvasModel';
import type { CanvasClipboardActions } from './contextMenu';
import { attachCanvasEditing, type CanvasEditing } from './editing';
import { attachConnectionHandles, attachResizeHandles, type SpawnHolder } from './handles';
import {
  attachDrawTool,
  attachNodeDrag,
  buildToolPalette,
  type SnapGrid,
  type ToolMode,
  type ToolModeName,
} from './dragging';
import { arrowMarkers, renderCanvasEdge, rerouteNodeEdges, spreadEdgeAnchors } from './edges';
import { canvasBounds, debounce, exportCanvasSvg, nodeRect, svgElement, type Rect } from './geometry';
import { barButton } from './icons';
import {
  ensureNodeHandles,
  fillAllPendingLabels,
  fillPendingLabel,
  nodeGroup,
  renderCanvasNode,
  updateNodeGeometry,
} from './nodes';
import { createPanLayer, holdPanLayer } from './panLayer';
import { attachPresentation, type CanvasPresentation } from './presentation';
import { installReadOnlyAids } from './readOnlyAids';
import { setCanvasOpenFileHandler } from './slots';

export interface CanvasViewOptions {
  editable?: boolean;
  onChange?(model: CanvasModel): void;
  onOpenFile?(path: string): void;
  onInsertImage?(): void;
  onResolveSection?(
    link: string,
  ): Promise<{ title: string; md: string } | null | undefined> | { title: string; md: string } | null | undefined;
  onDeepDive?(slug: string): void;
  detailSlugs?: ReadonlySet<string>;
  onEnterEdit?(): void;
}

export interface CanvasViewHandle {
  root: HTMLElement;
  model: CanvasModel;
  exportSVG(viewOnly?: boolean): string;
  exportPNG(scale?: number, viewOnly?: boolean): Promise<Blob | null>;
  copyPNG(viewOnly?: boolean): Promise<boolean>;
  addImage(url: string): void;
  clearSelection(): void;
  fit(): void;
  relayout(kind: string): void;
  destroy(): void;
}

export interface ViewTransform {
  x: number;
  y: number;
  zoom: number;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;
export const CULL_FROM = 400;
export const FAR_ZOOM = 0.4;
const MIN_GRID_CELL_PX = 8;
const FIT_MARGIN = 40;
const MINI_W = 180;
const MINI_H = 120;
const clampZoom = (zoom: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

/** The touches down on an element, shared by every gesture that must yield to a second finger. */
export interface TouchState {
  pts: Map<number, { x: number; y: number }>;
  multi: boolean;
}
const touchStates = new WeakMap<Element, TouchState>();

export function trackMultiTouch(element: Element): TouchState {
  const known = touchStates.get(element);
  if (known) return known;
  const state: TouchState = { pts: new Map(), multi: false };
  touchStates.set(element, state);
  element.addEventListener(
    'pointerdown',
    (event) => {
      const e = event as PointerEvent;
      if (e.pointerType !== 'touch') return;
      state.pts.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (state.pts.size >= 2 && !state.multi) {
        state.multi = true;
        element.dispatchEvent(new Event('kova-multitouch'));
      }
    },
    true,
  );
  element.addEventListener(
    'pointermove',
    (event) => {
      const e = event as PointerEvent;
      if (e.pointerType === 'touch' && state.pts.has(e.pointerId))
        state.pts.set(e.pointerId, { x: e.clientX, y: e.clientY });
    },
    true,
  );
  const lift = (event: Event) => {
    const e = event as PointerEvent;
    if (e.pointerType !== 'touch') return;
    state.pts.delete(e.pointerId);
    if (!state.pts.size) state.multi = false;
  };
  element.addEventListener('pointerup', lift, true);
  element.addEventListener('pointercancel', lift, true);
  return state;
}

/** Shared by the view's parts: what they read and the steps they call. */
export interface ViewContext {
  root: HTMLElement;
  svg: SVGSVGElement;
  scene: SVGGElement;
  model: CanvasModel;
  nodeMap: Map<string, CanvasNode>;
  editable: boolean;
  transform: ViewTransform;
  snapGrid: SnapGrid;
  toolMode: ToolMode;
  selection: Set<string>;
  commitChange(): void;
  applyTransform(): void;
  revealNode(id: string): void;
  listen<K extends keyof HTMLElementEventMap>(
    target: EventTarget,
    type: K | string,
    handler: (event: HTMLElementEventMap[K]) => void,
    options?: AddEventListenerOptions | boolean,
  ): void;
  disposers: (() => void)[];
  /** Set by the editing controller. */
  editing: CanvasEditing | null;
  /** Set by the clipboard part: what the context menu's Copy, Duplicate and Paste call. */
  clipboard?: CanvasClipboardActions;
  /** Set by the tool palette: makes a mode current and shows it so. */
  setToolMode?(mode: ToolModeName): void;
}

const INTERACTIVE =
  '.qn-canvas-node, .qn-canvas-edge, .qn-canvas-handle, .qn-canvas-resize-handle, .qn-canvas-endpoint, .qn-canvas-waypoint';

export function mountCanvasView(
  container: HTMLElement,
  model: CanvasModel,
  options: CanvasViewOptions = {},
): CanvasViewHandle {
  const editable = !!options.editable;
  if (options.onOpenFile) setCanvasOpenFileHandler(options.onOpenFile);
  // A large canvas without positions shows in a grid while its arrangement is computed off the page.
  const arranging = arrangesOffThread(model, 'auto') ? arrangeOffThread(model, 'auto') : null;
  if (arranging) placeInGrid(model.nodes, 0, 0);
  else autoPlaceCanvas(model);
  spreadEdgeAnchors(model);

  container.replaceChildren();
  container.classList.add('qn-canvas');
  // Read while the container is empty: a fit can then come before the scene's first layout.
  const sizeAtMount = { w: container.clientWidth, h: container.clientHeight };
  const svg = svgElement('svg', {
    class: 'qn-canvas-svg',
    width: '100%',
    height: '100%',
    role: 'application',
    'aria-label': 'Freeform canvas',
  });
  const defs = svgElement('defs');
  defs.append(...arrowMarkers());
  const patternId = `qn-grid-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
  const pattern = svgElement('pattern', { id: patternId, patternUnits: 'userSpaceOnUse', width: 16, height: 16 });
  pattern.append(svgElement('circle', { class: 'qn-canvas-grid-dot', cx: 1, cy: 1, r: 0.6 }));
  defs.append(pattern);
  const scene = svgElement('g', { class: 'qn-canvas-scene' });
  const grid = svgElement('rect', {
    class: 'qn-canvas-grid',
    x: -50000,
    y: -50000,
    width: 100000,
    height: 100000,
    fill: `url(#${patternId})`,
    'pointer-events': 'none',
  });
  scene.append(grid);
  svg.append(defs, scene);

  const nodeMap = new Map(model.nodes.map((n) => [n.id, n]));
  for (const edge of model.edges) renderCanvasEdge(scene, edge, nodeMap);
  // A large canvas draws its handles on first use: tens of thousands of them would slow its mount.
  const lazyHandles = model.nodes.length >= CULL_FROM;
  // Its labels too wait until they are seen up close (the culling fills them): from far away they
  // are not drawn, and formatting thousands of them slowed the first frame.
  for (const node of model.nodes) {
    renderCanvasNode(scene, node, editable, options.detailSlugs, lazyHandles, lazyHandles);
  }
  // Edge labels were appended before the nodes were drawn; they belong above them.
  scene.querySelectorAll(':scope > foreignObject[data-ekey]').forEach((label) => scene.append(label));
  container.append(svg);

  const disposers: (() => void)[] = [];
  const listen: ViewContext['listen'] = (target, type, handler, opts) => {
    target.addEventListener(type, handler as EventListener, opts);
    disposers.push(() => target.removeEventListener(type, handler as EventListener, opts));
  };
  const transform: ViewTransform = { x: 0, y: 0, zoom: 1 };
  const snapGrid: SnapGrid = { size: 8, enabled: true };
  const toolMode: ToolMode = { mode: 'select' };
  let userMoved = false;
  // Reading the container's size forces a layout of the whole scene, far too slow for every
  // pointer move on a large canvas, so the size observer keeps it.
  let knownSize: { w: number; h: number } | null = null;
  const size = () => knownSize ?? { w: container.clientWidth || 800, h: container.clientHeight || 600 };
  if (typeof ResizeObserver !== 'undefined') {
    const sizer = new ResizeObserver(() => {
      knownSize = { w: container.clientWidth || 800, h: container.clientHeight || 600 };
    });
    sizer.observe(container);
    disposers.push(() => sizer.disconnect());
  }
  const visibleRect = (): Rect => {
    const { w, h } = size();
    return {
      x: -transform.x / transform.zoom,
      y: -transform.y / transform.zoom,
      w: w / transform.zoom,
      h: h / transform.zoom,
    };
  };

  // ----- culling -----
  let cullFrame = 0;
  let culledOnce = false;
  const cull = () => {
    cullFrame = 0;
    const active = model.nodes.length >= CULL_FROM;
    if (!active && !culledOnce) return;
    culledOnce = active;
    const view = visibleRect();
    const far = active && transform.zoom < FAR_ZOOM;
    const keep = { x: view.x - view.w, y: view.y - view.h, w: view.w * 3, h: view.h * 3 };
    const outside = (r: Rect) =>
      r.x + r.w < keep.x || r.x > keep.x + keep.w || r.y + r.h < keep.y || r.y > keep.y + keep.h;
    const show = (el: Element, visible: boolean) => {
      const style = (el as SVGElement).style;
      const wanted = visible ? '' : 'none';
      if (style.display !== wanted) style.display = wanted;
    };
    // One walk over the scene's own children: node groups, edge paths and edge labels.
    const labels: Element[] = [];
    const hiddenKeys = new Set<string>();
    for (const child of scene.children) {
      const cls = child.classList;
      if (cls.contains('qn-canvas-node')) {
        const node = nodeMap.get(child.getAttribute('data-node-id') ?? '');
        const visible = !active || !node || !outside(nodeRect(node));
        show(child, visible);
        if (visible && !far && node) fillPendingLabel(child, node);
      } else if (cls.contains('qn-canvas-edge')) {
        const from = nodeMap.get(child.getAttribute('data-from') ?? '');
        const to = nodeMap.get(child.getAttribute('data-to') ?? '');
        let visible = true;
        if (active && from && to) {
          const a = nodeRect(from);
          const b = nodeRect(to);
          const x = Math.min(a.x, b.x);
          const y = Math.min(a.y, b.y);
          visible = !outside({ x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y });
        }
        if (!visible) hiddenKeys.add(child.getAttribute('data-ekey') ?? '');
        show(child, visible);
      } else if (child.tagName === 'foreignObject' && child.hasAttribute('data-ekey')) labels.push(child);
    }
    for (const label of labels) show(label, !hiddenKeys.has(label.getAttribute('data-ekey') ?? ''));
  };

  // ----- minimap -----
  let minimap: {
    svg: SVGSVGElement;
    nodes: SVGGElement;
    view: SVGRectElement;
    s: number;
    ox: number;
    oy: number;
  } | null = null;
  const updateMiniView = () => {
    if (!minimap) return;
    const { w, h } = size();
    const { s, ox, oy } = minimap;
    minimap.view.setAttribute('x', String((-transform.x / transform.zoom) * s + ox));
    minimap.view.setAttribute('y', String((-transform.y / transform.zoom) * s + oy));
    minimap.view.setAttribute('width', String(Math.max(2, (w / transform.zoom) * s)));
    minimap.view.setAttribute('height', String(Math.max(2, (h / transform.zoom) * s)));
  };
  const redrawMinimap = () => {
    if (!minimap) return;
    const b = canvasBounds(model);
    let s = Math.min(MINI_W / (b.w + 2 * FIT_MARGIN), MINI_H / (b.h + 2 * FIT_MARGIN));
    if (!s || !Number.isFinite(s)) s = 1;
    minimap.s = s;
    minimap.ox = -(b.x - FIT_MARGIN) * s + (MINI_W - (b.w + 2 * FIT_MARGIN) * s) / 2;
    minimap.oy = -(b.y - FIT_MARGIN) * s + (MINI_H - (b.h + 2 * FIT_MARGIN) * s) / 2;
    minimap.nodes.replaceChildren(
      ...model.nodes.map((n) => {
        const r = nodeRect(n);
        return svgElement('rect', {
          class: 'qn-canvas-mini-node',
          rx: 1,
          x: r.x * s + minimap!.ox,
          y: r.y * s + minimap!.oy,
          width: Math.max(1, r.w * s),
          height: Math.max(1, r.h * s),
          fill: resolveCanvasColor(n.color) ?? 'var(--border-color)',
        });
      }),
    );
    updateMiniView();
  };

  // A large canvas pans by sliding its drawn scene (see panLayer). The minimap's view box waits for
  // the drawing: moving it would paint the scene beneath it on every move.
  const panLayer = createPanLayer(svg, () => moved());
  if (model.nodes.length >= CULL_FROM) holdPanLayer(svg);
  disposers.push(() => panLayer.dispose());
  const panned = () => {
    if (model.nodes.length < CULL_FROM || !panLayer.slide(transform, size())) moved();
  };

  const applyTransform = () => {
    panLayer.drawn(transform);
    scene.setAttribute('transform', `translate(${transform.x},${transform.y}) scale(${transform.zoom})`);
    // Labels of a large canvas seen from far away are too small to read and cost most of a frame.
    svg.classList.toggle('qn-canvas-far', model.nodes.length >= CULL_FROM && transform.zoom < FAR_ZOOM);
    // Grid dots closer than a few pixels are a grey wash, and painting them costs most of a frame.
    grid.style.visibility = transform.zoom * (snapGrid.size || 8) * 2 < MIN_GRID_CELL_PX ? 'hidden' : '';
    if (userMoved && transform.zoom !== 0) {
      model.viewport = { x: -transform.x / transform.zoom, y: -transform.y / transform.zoom, zoom: transform.zoom };
    }
    updateMiniView();
    if (!cullFrame) cullFrame = requestAnimationFrame(cull);
  };
  const moved = () => {
    userMoved = true;
    applyTransform();
  };

  const fit = () => {
    const { w, h } = size();
    const b = canvasBounds(model);
    // The margin is in screen pixels: scaled with the zoom it would shrink below the offset it pays for.
    const room = { w: Math.max(1, w - 2 * FIT_MARGIN), h: Math.max(1, h - 2 * FIT_MARGIN) };
    let zoom = Math.min(1, room.w / b.w, room.h / b.h);
    if (!(zoom > 0) || !Number.isFinite(zoom)) zoom = 1;
    transform.zoom = zoom;
    transform.x = FIT_MARGIN - b.x * zoom + Math.max(0, (room.w - b.w * zoom) / 2);
    transform.y = FIT_MARGIN - b.y * zoom + Math.max(0, (room.h - b.h * zoom) / 2);
    applyTransform();
  };

  /** Zooms about a container point, keeping the scene point under it. */
  const zoomAbout = (px: number, py: number, factor: number) => {
    // Rounded so that "Reset to 100%" (a factor of 1 / zoom) lands on exactly 1.
    const zoom = clampZoom(Math.round(transform.zoom * factor * 1e9) / 1e9);
    const sx = (px - transform.x) / transform.zoom;
    const sy = (py - transform.y) / transform.zoom;
    transform.zoom = zoom;
    transform.x = px - sx * zoom;
    transform.y = py - sy * zoom;
  };
  const zoomStep = (factor: number) => {
    const { w, h } = size();
    zoomAbout(w / 2, h / 2, factor);
    moved();
  };

  const revealNode = (id: string) => {
    if (!isMobile) return;
    const node = nodeMap.get(id);
    if (!node || node.x === null || node.y === null) return;
    const w = container.clientWidth || 360;
    const h = container.clientHeight || 640;
    const r = nodeRect(node);
    const left = r.x * transform.zoom + transform.x;
    const top = r.y * transform.zoom + transform.y;
    const right = left + r.w * transform.zoom;
    const bottom = top + r.h * transform.zoom;
    if (left >= 0 && right <= w && top >= 8 && bottom <= 0.52 * h) return;
    transform.x = w / 2 - (r.x + r.w / 2) * transform.zoom;
    transform.y = 0.28 * h - (r.y + r.h / 2) * transform.zoom;
    moved();
  };

  let report: ReturnType<typeof debounce<[CanvasModel]>> | null = null;
  let updateEmptyHint = () => {};
  const context: ViewContext = {
    root: container,
    svg,
    scene,
    model,
    nodeMap,
    editable,
    transform,
    snapGrid,
    toolMode,
    selection: new Set(),
    commitChange: () => {
      report?.(model);
      redrawMinimap();
      updateEmptyHint();
    },
    applyTransform,
    revealNode,
    listen,
    disposers,
    editing: null,
  };

  installReadOnlyAids(context, options);

  // ----- initial view -----
  if (model.viewport) {
    transform.zoom = model.viewport.zoom;
    transform.x = -model.viewport.x * transform.zoom;
    transform.y = -model.viewport.y * transform.zoom;
    applyTransform();
  } else {
    applyTransform();
    // The fit of a large canvas will see it from far away: its first layout need not draw labels.
    if (model.nodes.length >= CULL_FROM) svg.classList.add('qn-canvas-far');
    let lastFit: ViewTransform | null = null;
    let fittedSize = { w: 0, h: 0 };
    if (sizeAtMount.w && sizeAtMount.h) {
      knownSize = sizeAtMount;
      fit();
      lastFit = { ...transform };
      fittedSize = sizeAtMount;
    }
    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(() => {
        const w = container.clientWidth;
        const h = container.clientHeight;
        if (!w || !h) return;
        const same =
          lastFit && lastFit.x === transform.x && lastFit.y === transform.y && lastFit.zoom === transform.zoom;
        if (lastFit && !same) return;
        if (w === fittedSize.w && h === fittedSize.h) return;
        fit();
        lastFit = { ...transform };
        fittedSize = { w, h };
      });
      observer.observe(container);
      disposers.push(() => observer.disconnect());
    }
  }

  attachPanZoom(context, moved, zoomAbout, { panned, settle: () => panLayer.settle() });
  let presentation: CanvasPresentation | null = null;
  buildControls(context, {
    fit,
    zoomStep,
    onEnterEdit: options.onEnterEdit,
    redrawGrid: () => redrawGrid(),
    present: () => {
      // A presentation starts with nothing selected and no menu or panel open.
      context.editing?.select(null);
      context.editing?.contextMenu.hide();
      context.editing?.propertiesPanel.close();
      presentation?.start();
    },
  });
  presentation = attachPresentation(context, size);
  container.classList.add(editable ? 'qn-canvas-editable' : 'qn-canvas-readonly');

  const redrawGrid = () => {
    const cell = (snapGrid.size || 8) * 2;
    pattern.setAttribute('width', String(cell));
    pattern.setAttribute('height', String(cell));
    grid.style.display = editable && snapGrid.enabled && snapGrid.size > 0 ? '' : 'none';
  };
  redrawGrid();

  if (editable) {
    if (options.onChange) {
      const onChange = options.onChange;
      report = debounce((m: CanvasModel) => onChange(m), 400);
      disposers.push(() => report?.cancel());
    }
    if (!isMobile) {
      const mini = svgElement('svg', {
        class: 'qn-canvas-minimap',
        width: MINI_W,
        height: MINI_H,
        viewBox: `0 0 ${MINI_W} ${MINI_H}`,
      });
      const miniNodes = svgElement('g');
      const miniView = svgElement('rect', { class: 'qn-canvas-minimap-view' });
      mini.append(miniNodes, miniView);
      container.append(mini);
      minimap = { svg: mini, nodes: miniNodes, view: miniView, s: 1, ox: 0, oy: 0 };
      let pressed = false;
      const centreOn = (event: PointerEvent) => {
        const box = mini.getBoundingClientRect();
        const sx = (event.clientX - box.left - minimap!.ox) / minimap!.s;
        const sy = (event.clientY - box.top - minimap!.oy) / minimap!.s;
        const { w, h } = size();
        transform.x = w / 2 - sx * transform.zoom;
        transform.y = h / 2 - sy * transform.zoom;
        applyTransform();
      };
      listen(mini, 'pointerdown', (event: PointerEvent) => {
        event.preventDefault();
        event.stopPropagation();
        pressed = true;
        try {
          mini.setPointerCapture(event.pointerId);
        } catch {
          /* capture is best effort */
        }
        centreOn(event);
      });
      listen(mini, 'pointermove', (event: PointerEvent) => {
        if (pressed) centreOn(event);
      });
      const release = () => {
        pressed = false;
      };
      listen(mini, 'pointerup', release);
      listen(mini, 'pointercancel', release);
    }
    const hint = document.createElement('div');
    hint.className = 'qn-canvas-empty';
    hint.textContent = 'Right-click to add a node — or pick a tool / template';
    container.append(hint);
    updateEmptyHint = () => {
      hint.hidden = model.nodes.length > 0;
    };
    if (lazyHandles) {
      listen(scene, 'pointerover', (event: PointerEvent) => {
        const group = (event.target as Element).closest('.qn-canvas-node') as SVGGElement | null;
        const node = nodeMap.get(group?.getAttribute('data-node-id') ?? '');
        if (group && node) ensureNodeHandles(group, node);
      });
    }
    attachNodeDrag(context, (id) => {
      revealNode(id);
      context.editing?.editNode(id);
    });
    const spawnHolder: SpawnHolder = {};
    attachResizeHandles(context);
    attachConnectionHandles(context, spawnHolder);
    context.editing = attachCanvasEditing(context, options.onInsertImage);
    spawnHolder.fn = context.editing.spawnFromHandle;
    buildToolPalette(context);
    attachDrawTool(context, (id) => context.editing?.select(id));
    attachCanvasSearch(context, size);
    // The minimap follows the scene's first paint: drawn in that frame, its boxes would delay it.
    let minimapTimer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      minimapTimer = setTimeout(redrawMinimap, 0);
    });
    disposers.push(() => {
      cancelAnimationFrame(frame);
      clearTimeout(minimapTimer);
    });
    updateEmptyHint();
  }
  disposers.push(() => {
    if (cullFrame) cancelAnimationFrame(cullFrame);
  });
  if (arranging) {
    disposers.push(arranging.cancel);
    arranging.result.then(
      (reply) => {
        if (!reply || !svg.isConnected) return;
        applyArrangement(model, reply);
        spreadEdgeAnchors(model);
        redrawPositions(context, nodeMap.keys());
        redrawMinimap();
        if (userMoved) applyTransform();
        else fit();
      },
      (error: unknown) => console.error('[canvas] layout failed', error),
    );
  }

  const exportArea = (viewOnly: boolean) => (viewOnly ? visibleRect() : undefined);
  // An export draws every label, also those a large canvas has not formatted yet.
  const exportSvgText = (textOnly: boolean, viewOnly: boolean) => {
    fillAllPendingLabels(scene, nodeMap);
    return exportCanvasSvg(svg, container, model, textOnly, exportArea(viewOnly));
  };
  const exportPNG = async (scale = 2, viewOnly = false): Promise<Blob | null> => {
    try {
      const { svg: text, w, h } = exportSvgText(true, viewOnly);
      const image = new Image();
      await new Promise<void>((resolve, reject) => {
        image.onload = () => resolve();
        image.onerror = () => reject(new Error('image failed to load'));
        image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
      });
      const bitmap = document.createElement('canvas');
      bitmap.width = Math.round(w * scale);
      bitmap.height = Math.round(h * scale);
      const g = bitmap.getContext('2d');
      if (!g) return null;
      g.scale(scale, scale);
      g.drawImage(image, 0, 0);
      return await new Promise<Blob | null>((resolve) => bitmap.toBlob((blob) => resolve(blob), 'image/png'));
    } catch {
      return null;
    }
  };

  return {
    root: container,
    model,
    exportSVG: (viewOnly = false) => exportSvgText(false, viewOnly).svg,
    exportPNG,
    async copyPNG(viewOnly = true) {
      const blob = await exportPNG(2, viewOnly);
      if (!blob) return false;
      try {
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
        return true;
      } catch {
        return false;
      }
    },
    addImage: (url) => context.editing?.addImageDataUrl(url),
    clearSelection: () => context.editing?.select(null),
    fit,
    relayout: (kind) => context.editing?.relayout(kind),
    destroy() {
      for (const dispose of disposers.splice(0)) {
        try {
          dispose();
        } catch {
          /* one failing disposer must not keep the others */
        }
      }
    },
  };
}

/** Moves every drawn node to its model position and re-routes its edges. */
export function redrawPositions(context: ViewContext, ids: Iterable<string>): void {
  for (const id of ids) {
    const node = context.nodeMap.get(id);
    const group = nodeGroup(context.scene, id);
    if (!node || !group) continue;
    updateNodeGeometry(group, node);
    rerouteNodeEdges(context.scene, id, context.nodeMap);
  }
}

export { relayoutCanvas };

function attachPanZoom(
  context: ViewContext,
  moved: () => void,
  zoomAbout: (px: number, py: number, factor: number) => void,
  pan: { panned(): void; settle(): void },
): void {
  const { svg, transform, toolMode, listen, root } = context;
  const touches = trackMultiTouch(svg);
  let panning = false;
  let last = { x: 0, y: 0 };
  let pinch: { distance: number; mid: { x: number; y: number } } | null = null;
  const local = (x: number, y: number) => {
    const box = root.getBoundingClientRect();
    return { x: x - box.left, y: y - box.top };
  };
  const firstTwo = () => [...touches.pts.values()].slice(0, 2);
  const interactive = (target: EventTarget | null) => target instanceof Element && !!target.closest(INTERACTIVE);
  const capture = (id: number) => {
    try {
      svg.setPointerCapture(id);
    } catch {
      /* capture is best effort */
    }
  };
  listen(
    svg,
    'pointerdown',
    (event: PointerEvent) => {
      if (event.pointerType !== 'touch') return;
      capture(event.pointerId);
      if (touches.pts.size >= 2) {
        panning = false;
        const [a, b] = firstTwo();
        pinch = {
          distance: Math.max(0.01, Math.hypot(a.x - b.x, a.y - b.y)),
          mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 },
        };
      } else if (!interactive(event.target) && toolMode.mode === 'select') {
        panning = true;
        last = { x: event.clientX, y: event.clientY };
      }
    },
    true,
  );
  listen(svg, 'pointerdown', (event: PointerEvent) => {
    if (event.pointerType === 'touch') return;
    if (event.button !== 0 || event.shiftKey || toolMode.mode !== 'select' || interactive(event.target)) return;
    panning = true;
    last = { x: event.clientX, y: event.clientY };
    capture(event.pointerId);
    svg.classList.add('qn-canvas-panning');
  });
  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (event.pointerType === 'touch') {
      if (!touches.pts.has(event.pointerId)) return;
      if (touches.pts.size >= 2 && pinch) {
        const [a, b] = firstTwo();
        const distance = Math.max(0.01, Math.hypot(a.x - b.x, a.y - b.y));
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        const at = local(mid.x, mid.y);
        zoomAbout(at.x, at.y, distance / pinch.distance);
        transform.x += mid.x - pinch.mid.x;
        transform.y += mid.y - pinch.mid.y;
        pinch = { distance, mid };
        moved();
        return;
      }
    }
    if (!panning) return;
    transform.x += event.clientX - last.x;
    transform.y += event.clientY - last.y;
    last = { x: event.clientX, y: event.clientY };
    pan.panned();
  });
  const end = (event: PointerEvent) => {
    if (event.pointerType === 'touch') {
      pinch = null;
      const left = [...touches.pts.entries()].filter(([id]) => id !== event.pointerId);
      if (left.length === 1) {
        panning = true;
        last = left[0][1];
      } else if (!left.length) panning = false;
    } else {
      panning = false;
      svg.classList.remove('qn-canvas-panning');
    }
    pan.settle();
    try {
      svg.releasePointerCapture(event.pointerId);
    } catch {
      /* capture is best effort */
    }
  };
  listen(svg, 'pointerup', end);
  listen(svg, 'pointercancel', end);
  listen(
    svg,
    'wheel',
    (event: WheelEvent) => {
      event.preventDefault();
      const at = local(event.clientX, event.clientY);
      zoomAbout(at.x, at.y, event.deltaY < 0 ? 1.1 : 1 / 1.1);
      moved();
    },
    { passive: false },
  );
}

const SNAP_CYCLE = [0, 8, 16, 24];

function buildControls(
  context: ViewContext,
  actions: { fit(): void; zoomStep(f: number): void; onEnterEdit?: () => void; redrawGrid(): void; present(): void },
): void {
  const bar = document.createElement('div');
  bar.className = 'qn-canvas-controls';
  const button = (title: string, icon: Parameters<typeof barButton>[2], run: () => void, onMobile: boolean) => {
    const b = barButton('qn-canvas-ctl-btn', title, icon, 16, run);
    if (!isMobile || onMobile) bar.append(b);
    return b;
  };
  button('Zoom in', Plus, () => actions.zoomStep(1.2), false);
  button('Zoom out', Minus, () => actions.zoomStep(1 / 1.2), false);
  button('Fit to view', ScanSearch, actions.fit, true);
  button('Reset to 100%', Focus, () => actions.zoomStep(1 / context.transform.zoom), false);
  button(
    'Fullscreen',
    Maximize,
    () => {
      if (document.fullscreenElement) void document.exitFullscreen?.().catch(() => {});
      else void context.root.requestFullscreen?.().catch(() => {});
    },
    false,
  );
  let snapAt = 1;
  const snap = button(
    '',
    Grid3x3,
    () => {
      snapAt = (snapAt + 1) % SNAP_CYCLE.length;
      const next = SNAP_CYCLE[snapAt];
      if (next > 0) context.snapGrid.size = next;
      context.snapGrid.enabled = next > 0;
      showSnap();
      actions.redrawGrid();
    },
    false,
  );
  const showSnap = () => {
    snap.classList.toggle('qn-canvas-ctl-active', context.snapGrid.enabled);
    snap.title = context.snapGrid.enabled
      ? `Snap to grid: ${context.snapGrid.size}px (click to change)`
      : 'Snap to grid: off (click to enable)';
    snap.setAttribute('aria-label', snap.title);
  };
  showSnap();
  button('Present (step through frames, else nodes)', Presentation, actions.present, true);
  if (isMobile && actions.onEnterEdit) button('Edit', Pencil, actions.onEnterEdit, true);
  context.root.append(bar);
}
