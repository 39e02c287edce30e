// Editing one selected edge of an editable canvas: selecting it, the floating
// edge toolbar, the relation picker, cycling the arrow and the route, colour,
// deleting, editing the label in place (also by a double tap), dragging an end
// onto another node, and adding, moving and removing waypoints. Every redraw
// gives the edge a new drawing key, which then becomes the selected one.

import {
  ArrowLeftRight,
  ArrowRight,
  CornerDownRight,
  Link,
  Palette,
  Pencil,
  Spline,
  Tag,
  Trash2,
  Waypoints,
} from 'lucide';
import {
  resolveCanvasColor,
  type CanvasEdge,
  type CanvasNode,
  type CanvasPoint,
  type CanvasSide,
  type RelationKind,
} from '../model/canvasModel';
import { beginContentEditing, capture as capturePointer, clientToScene, release as releasePointer } from './dragging';
import { arrowMarkerId, distanceToSegment, edgeGeometry, renderCanvasEdge } from './edges';
import { facingSide, nodeRect, sideMidpoint, svgElement } from './geometry';
import { barButton } from './icons';
import type { CanvasMenuSection } from './contextMenu';
import type { ViewContext } from './mountCanvasView';

/** The relation kinds of the picker, in order; the empty value is "no relation". */
export const RELATION_CHOICES: readonly { rel: RelationKind | ''; name: string }[] = [
  { rel: '', name: 'None' },
  { rel: 'associate', name: 'Associate' },
  { rel: 'is-a', name: 'Is-a' },
  { rel: 'part-of', name: 'Part of' },
  { rel: 'depends', name: 'Depends on' },
  { rel: 'causes', name: 'Causes' },
  { rel: 'flows', name: 'Flows to' },
  { rel: 'supports', name: 'Supports' },
  { rel: 'opposes', name: 'Opposes' },
  { rel: 'equiv', name: 'Equivalent' },
];
const UNDIRECTED = new Set(['associate', 'opposes', 'equiv']);
const ARROW_CYCLE: Record<string, CanvasEdge['arrow']> = { to: 'none', none: 'both', both: 'to' };
const ROUTE_CYCLE: Record<string, 'curved' | 'straight' | 'orthogonal'> = {
  curved: 'straight',
  straight: 'orthogonal',
  orthogonal: 'curved',
};
const DOUBLE_TAP_MS = 400;
const DOUBLE_TAP_PX = 10;
const WAYPOINT_MERGE = 10;

const RELATION_SAMPLES: Record<string, { colour: string; dash?: string; width: number; glyph?: string }> = {
  '': { colour: '#9aa4b2', dash: '3 3', width: 1.5 },
  associate: { colour: '#9aa4b2', width: 1.5 },
  'is-a': { colour: '#6366f1', width: 1.5, glyph: '▷' },
  'part-of': { colour: '#0d9488', width: 1.5, glyph: '◆' },
  depends: { colour: '#d97706', dash: '5 3', width: 1.5, glyph: '▷' },
  causes: { colour: '#9333ea', width: 2.5, glyph: '▶' },
  flows: { colour: '#0ea5e9', dash: '6 4', width: 1.5, glyph: '▶' },
  supports: { colour: '#16a34a', width: 1.5, glyph: '⊕' },
  opposes: { colour: '#e11d48', width: 1.5, glyph: '⊖' },
  equiv: { colour: '#64748b', width: 1.5, glyph: '=' },
};

/** The 46 x 16 sample line of a relation kind, as SVG text. */
export function relationSwatch(rel: string | null | undefined): string {
  const s = RELATION_SAMPLES[rel ?? ''] ?? RELATION_SAMPLES[''];
  const dash = s.dash ? ` stroke-dasharray="${s.dash}"` : '';
  const glyph = s.glyph ? `<text x="33" y="13" font-size="12" fill="${s.colour}">${s.glyph}</text>` : '';
  return (
    `<svg class="qn-canvas-rel-sw" width="46" height="16" viewBox="0 0 46 16" fill="none">` +
    `<line x1="2" y1="8" x2="30" y2="8" stroke="${s.colour}" stroke-width="${s.width}"${dash}/>${glyph}</svg>`
  );
}

/** The arrow an edge gets when its relation is chosen: undirected kinds drop it, None keeps it. */
export function arrowForRelation(rel: RelationKind | '', arrow: CanvasEdge['arrow']): CanvasEdge['arrow'] {
  if (!rel) return arrow;
  return UNDIRECTED.has(rel) ? 'none' : 'to';
}

export const nextArrow = (arrow: string): CanvasEdge['arrow'] => ARROW_CYCLE[arrow] ?? 'to';
export const nextRoute = (route: string | undefined): CanvasEdge['route'] => {
  const next = ROUTE_CYCLE[route ?? 'curved'] ?? 'straight';
  return next === 'curved' ? undefined : next;
};

/** An end's anchor: the middle of its side, or of the side facing the other node. */
export function endAnchor(
  edge: CanvasEdge,
  end: 'from' | 'to',
  nodeMap: ReadonlyMap<string, CanvasNode>,
): CanvasPoint | null {
  const own = nodeMap.get(end === 'from' ? edge.from : edge.to);
  const other = nodeMap.get(end === 'from' ? edge.to : edge.from);
  if (!own || !other) return null;
  const side: CanvasSide = (end === 'from' ? edge.fromSide : edge.toSide) ?? facingSide(nodeRect(own), nodeRect(other));
  return sideMidpoint(nodeRect(own), side);
}

/** Drops a waypoint that lies within 10 units of the straight line between its neighbours. */
export function settleWaypoint(
  waypoints: CanvasPoint[],
  index: number,
  fromAnchor: CanvasPoint,
  toAnchor: CanvasPoint,
): CanvasPoint[] | undefined {
  const point = waypoints[index];
  if (!point) return waypoints.length ? waypoints : undefined;
  const before = waypoints[index - 1] ?? fromAnchor;
  const after = waypoints[index + 1] ?? toAnchor;
  const kept =
    distanceToSegment(point, before, after) < WAYPOINT_MERGE ? waypoints.filter((_, i) => i !== index) : waypoints;
  return kept.length ? kept : undefined;
}

/** The context menu of a right-clicked edge; the relation picker opens where the menu was. */
export function edgeMenuSection(edges: EdgeEditing): CanvasMenuSection {
  return (target) => {
    if (target.kind !== 'edge') return [];
    const { key, x, y } = target;
    return [
      { label: 'Relation…', icon: Spline, onClick: () => edges.showRelationPicker(x, y) },
      { label: 'Edit label', icon: Tag, onClick: () => edges.editEdgeLabel(key) },
      { label: 'Toggle direction', icon: ArrowLeftRight, onClick: () => edges.cycleEdgeArrow(key) },
      { label: 'Cycle route (curved / straight / elbow)', icon: Waypoints, onClick: () => edges.cycleEdgeRoute(key) },
      { label: 'Delete edge', icon: Trash2, onClick: () => edges.deleteEdge(key) },
    ];
  };
}

/** What the colour palette lends the edge toolbar's "Colour" button. */
export interface EdgePaletteHooks {
  isOpen?(): boolean;
  /** Opens the palette centred below the toolbar button. */
  open?(anchor: Element): void;
  close?(): void;
}

export interface EdgeEditing {
  selectedEdge(): string | null;
  selectEdge(key: string): void;
  clearEdgeSelection(): void;
  setEdgeRelation(key: string, rel: RelationKind | '' | null): void;
  cycleEdgeArrow(key: string): void;
  cycleEdgeRoute(key: string): void;
  setEdgeColor(key: string, colour: string | null): void;
  deleteEdge(key: string): void;
  editEdgeLabel(key: string): void;
  redrawEdge(edge: CanvasEdge): string | null;
  showEdgeEditHandles(key: string): void;
  showRelationPicker(x: number, y: number): void;
  placeEdgeToolbar(): void;
  removeWaypointIfHit(event: MouseEvent): boolean;
  /** Filled by the colour palette once it exists. */
  palette: EdgePaletteHooks;
}

export function attachEdgeEditing(
  context: ViewContext,
  controller: { selectOnly(id: string | null): void },
): EdgeEditing {
  const { root, svg, scene, nodeMap, listen } = context;
  const commit = () => context.commitChange();
  let selected: string | null = null;
  let endDrag: { key: string; end: 'from' | 'to'; pointerId: number; circle: SVGCircleElement } | null = null;
  let waypointDrag: { key: string; index: number; pointerId: number; circle: SVGCircleElement } | null = null;
  let lastTap: { key: string; at: number; x: number; y: number } | null = null;
  const palette: EdgePaletteHooks = {};

  const findEdge = (key: string | null) => (key === null ? undefined : context.model.edges.find((e) => e._key === key));
  const quoted = (key: string) => CSS.escape(key);
  const visiblePath = (key: string) =>
    scene.querySelector<SVGPathElement>(`.qn-canvas-edge:not(.qn-canvas-edge-hit)[data-ekey="${quoted(key)}"]`);
  const labelOf = (key: string) =>
    scene.querySelector<SVGForeignObjectElement>(`foreignObject[data-ekey="${quoted(key)}"]`);
  const removeCircles = () =>
    scene
      .querySelectorAll('.qn-canvas-endpoint, .qn-canvas-waypoint, .qn-canvas-edge-hoverdot')
      .forEach((c) => c.remove());
  const mark = (key: string | null) => {
    selected = key;
    if (key !== null) visiblePath(key)?.classList.add('qn-canvas-edge-selected');
  };

  // ----- edge toolbar and relation picker -----
  const toolbar = document.createElement('div');
  toolbar.className = 'qn-canvas-node-toolbar qn-canvas-edge-toolbar';
  toolbar.hidden = true;
  const picker = document.createElement('div');
  picker.className = 'qn-canvas-rel-picker';
  picker.hidden = true;
  const stop = (event: Event) => event.stopPropagation();
  for (const element of [toolbar, picker]) {
    element.addEventListener('pointerdown', stop);
    element.addEventListener('mousedown', stop);
    element.addEventListener('click', stop);
  }
  const hidePicker = () => {
    picker.hidden = true;
  };
  const withSelected = (run: (key: string) => void) => () => {
    if (selected !== null) run(selected);
  };
  const belowButton = (button: HTMLElement) => {
    const b = button.getBoundingClientRect();
    const base = root.getBoundingClientRect();
    return { left: b.left - base.left, top: b.bottom - base.top + 6 };
  };
  const relationButton = barButton(
    'qn-canvas-tb-btn',
    'Relation type',
    Link,
    15,
    withSelected(() => {
      if (!picker.hidden) return hidePicker();
      palette.close?.();
      const at = belowButton(relationButton);
      showRelationPicker(at.left, at.top);
    }),
  );
  const colourButton = barButton(
    'qn-canvas-tb-btn',
    'Colour',
    Palette,
    15,
    withSelected(() => {
      if (palette.isOpen?.()) return palette.close?.();
      hidePicker();
      palette.open?.(colourButton);
    }),
  );
  toolbar.append(
    relationButton,
    barButton(
      'qn-canvas-tb-btn',
      'Edit label',
      Pencil,
      15,
      withSelected((key) => editEdgeLabel(key)),
    ),
    barButton(
      'qn-canvas-tb-btn',
      'Direction (→ / — / ↔)',
      ArrowRight,
      15,
      withSelected((key) => cycleEdgeArrow(key)),
    ),
    barButton(
      'qn-canvas-tb-btn',
      'Route (curved / straight / elbow)',
      CornerDownRight,
      15,
      withSelected((key) => cycleEdgeRoute(key)),
    ),
    colourButton,
    barButton(
      'qn-canvas-tb-btn',
      'Delete edge',
      Trash2,
      15,
      withSelected((key) => deleteEdge(key)),
    ),
  );
  for (const choice of RELATION_CHOICES) {
    const option = document.createElement('button');
    option.type = 'button';
    option.className = 'qn-canvas-rel-opt';
    option.title = choice.name;
    option.setAttribute('data-rel', choice.rel);
    option.innerHTML = relationSwatch(choice.rel);
    const name = document.createElement('span');
    name.className = 'qn-canvas-rel-name';
    name.textContent = choice.name;
    option.append(name);
    option.addEventListener('click', () => {
      if (selected !== null) setEdgeRelation(selected, choice.rel);
      hidePicker();
    });
    picker.append(option);
  }
  root.append(toolbar, picker);
  listen(
    root,
    'pointerdown',
    (event: PointerEvent) => {
      if (picker.hidden || event.button === 2) return;
      if ((event.target as Element).closest('.qn-canvas-rel-picker, .qn-canvas-node-toolbar')) return;
      hidePicker();
    },
    true,
  );

  function showRelationPicker(x: number, y: number) {
    const rel = findEdge(selected)?.rel ?? '';
    picker.querySelectorAll('.qn-canvas-rel-opt').forEach((option) => {
      option.classList.toggle('qn-canvas-rel-opt-active', option.getAttribute('data-rel') === rel);
    });
    picker.style.left = `${x}px`;
    picker.style.top = `${y}px`;
    picker.hidden = false;
  }

  function placeEdgeToolbar() {
    const path = selected === null ? null : visiblePath(selected);
    if (!path) {
      toolbar.hidden = true;
      return;
    }
    const r = path.getBoundingClientRect();
    const base = root.getBoundingClientRect();
    toolbar.style.left = `${(r.left + r.right) / 2 - base.left}px`;
    toolbar.style.top = `${(r.top + r.bottom) / 2 - base.top - 10}px`;
    toolbar.hidden = false;
  }
  const follow = () => {
    if (selected !== null) placeEdgeToolbar();
  };
  listen(svg, 'pointermove', follow);
  listen(svg, 'wheel', follow, { passive: true });

  // ----- selection -----
  function clearEdgeSelection() {
    scene.querySelectorAll('.qn-canvas-edge-selected').forEach((p) => p.classList.remove('qn-canvas-edge-selected'));
    selected = null;
    toolbar.hidden = true;
    hidePicker();
    removeCircles();
  }
  function selectEdge(key: string) {
    if (!findEdge(key)) return;
    controller.selectOnly(null);
    clearEdgeSelection();
    mark(key);
    svg.focus({ preventScroll: true });
    placeEdgeToolbar();
    showEdgeEditHandles(key);
  }

  function redrawEdge(edge: CanvasEdge): string | null {
    if (edge._key !== undefined)
      scene.querySelectorAll(`[data-ekey="${quoted(edge._key)}"]`).forEach((el) => el.remove());
    renderCanvasEdge(scene, edge, nodeMap);
    return edge._key ?? null;
  }
  /** Redraws an edge that stays selected and shows its handles and toolbar again. */
  const redrawSelected = (edge: CanvasEdge) => {
    mark(redrawEdge(edge));
    if (selected !== null) showEdgeEditHandles(selected);
    placeEdgeToolbar();
  };

  function showEdgeEditHandles(key: string) {
    removeCircles();
    const edge = findEdge(key);
    if (!edge) return;
    const a = endAnchor(edge, 'from', nodeMap);
    const b = endAnchor(edge, 'to', nodeMap);
    if (!a || !b) return;
    const circles: SVGCircleElement[] = [
      svgElement('circle', { class: 'qn-canvas-endpoint', r: 6, cx: a.x, cy: a.y, 'data-end': 'from' }),
      svgElement('circle', { class: 'qn-canvas-endpoint', r: 6, cx: b.x, cy: b.y, 'data-end': 'to' }),
    ];
    const waypoints = edge.waypoints ?? [];
    waypoints.forEach((w, i) =>
      circles.push(
        svgElement('circle', {
          class: 'qn-canvas-waypoint',
          r: 5,
          cx: w.x,
          cy: w.y,
          'data-wp-index': i,
          'data-set': '1',
        }),
      ),
    );
    const line = [a, ...waypoints, b];
    for (let j = 0; j + 1 < line.length; j++) {
      circles.push(
        svgElement('circle', {
          class: 'qn-canvas-waypoint qn-canvas-waypoint-add',
          r: 4,
          cx: (line[j].x + line[j + 1].x) / 2,
          cy: (line[j].y + line[j + 1].y) / 2,
          'data-seg-index': j,
        }),
      );
    }
    scene.append(...circles);
  }

  // ----- operations -----
  function setEdgeRelation(key: string, rel: RelationKind | '' | null) {
    const edge = findEdge(key);
    if (!edge) return;
    const kind = rel ?? '';
    if (kind) edge.rel = kind;
    else delete edge.rel;
    edge.arrow = arrowForRelation(kind, edge.arrow);
    redrawSelected(edge);
    commit();
  }
  function cycleEdgeArrow(key: string) {
    const edge = findEdge(key);
    if (!edge) return;
    edge.arrow = nextArrow(edge.arrow);
    const path = visiblePath(key);
    if (path) {
      path.setAttribute('data-arrow', edge.arrow);
      path.removeAttribute('marker-end');
      path.removeAttribute('marker-start');
      const marker = `url(#${arrowMarkerId(edge.rel)})`;
      if (edge.arrow === 'to' || edge.arrow === 'both') path.setAttribute('marker-end', marker);
      if (edge.arrow === 'both') path.setAttribute('marker-start', marker);
    }
    commit();
  }
  function cycleEdgeRoute(key: string) {
    const edge = findEdge(key);
    if (!edge) return;
    const route = nextRoute(edge.route);
    if (route) edge.route = route;
    else delete edge.route;
    redrawSelected(edge);
    commit();
  }
  function setEdgeColor(key: string, colour: string | null) {
    const edge = findEdge(key);
    if (!edge) return;
    edge.color = colour;
    const path = visiblePath(key);
    if (path) {
      path.setAttribute('data-color', colour ?? '');
      const resolved = resolveCanvasColor(colour);
      if (resolved) path.style.stroke = resolved;
      else path.style.removeProperty('stroke');
    }
    commit();
  }
  function deleteEdge(key: string) {
    const edge = findEdge(key);
    if (!edge) return;
    context.model.edges = context.model.edges.filter((e) => e !== edge);
    scene.querySelectorAll(`[data-ekey="${quoted(key)}"]`).forEach((el) => el.remove());
    clearEdgeSelection();
    commit();
  }

  function editEdgeLabel(startKey: string) {
    const edge = findEdge(startKey);
    if (!edge) return;
    let key: string | null = startKey;
    if (!labelOf(startKey)) {
      edge.label = edge.label ?? ' ';
      const wasSelected = selected === startKey;
      key = redrawEdge(edge);
      if (wasSelected) mark(key);
    }
    const label = key === null ? null : labelOf(key)?.querySelector<HTMLElement>('.qn-canvas-edge-label');
    if (!label) return;
    beginContentEditing(label, (edge.label ?? '').trim());
    const onKey = (event: KeyboardEvent) => {
      event.stopPropagation();
      if ((event.key === 'Enter' && !event.shiftKey) || event.key === 'Escape') {
        event.preventDefault();
        label.blur();
      }
    };
    const onBlur = () => {
      label.removeEventListener('keydown', onKey);
      label.removeEventListener('blur', onBlur);
      label.removeAttribute('contenteditable');
      label.classList.remove('qn-canvas-editing');
      const text = (label.textContent ?? '').trim();
      edge.label = text || null;
      mark(redrawEdge(edge));
      placeEdgeToolbar();
      svg.focus({ preventScroll: true });
      commit();
    };
    label.addEventListener('keydown', onKey);
    label.addEventListener('blur', onBlur);
  }

  // ----- double tap on an edge opens its label -----
  listen(
    svg,
    'pointerdown',
    (event: PointerEvent) => {
      if (event.button !== 0) return;
      const target = event.target as Element;
      if (target.closest('.qn-canvas-editing')) {
        lastTap = null;
        return;
      }
      const path = target.closest('.qn-canvas-edge:not(.qn-canvas-edge-temp)');
      let key =
        path?.getAttribute('data-ekey') ?? target.closest('foreignObject[data-ekey]')?.getAttribute('data-ekey');
      if (!key && selected !== null && target.closest('.qn-canvas-endpoint, .qn-canvas-waypoint')) key = selected;
      if (!key) {
        lastTap = null;
        return;
      }
      const now = performance.now();
      if (
        lastTap &&
        lastTap.key === key &&
        now - lastTap.at < DOUBLE_TAP_MS &&
        Math.hypot(event.clientX - lastTap.x, event.clientY - lastTap.y) < DOUBLE_TAP_PX
      ) {
        event.preventDefault();
        event.stopPropagation();
        lastTap = null;
        if (selected !== key) selectEdge(key);
        editEdgeLabel(key);
        return;
      }
      lastTap = { key, at: now, x: event.clientX, y: event.clientY };
    },
    true,
  );

  // ----- dragging an end onto another node -----
  const capture = (id: number) => capturePointer(svg, id);
  const release = (id: number) => releasePointer(svg, id);
  const nodeAtPoint = (x: number, y: number): string | null => {
    let found: string | null = null;
    for (const group of scene.querySelectorAll(':scope > .qn-canvas-node')) {
      const shape = group.querySelector('.qn-canvas-node-rect');
      if (!shape) continue;
      const r = shape.getBoundingClientRect();
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) found = group.getAttribute('data-node-id');
    }
    return found && nodeMap.has(found) ? found : null;
  };

  listen(scene, 'pointerdown', (event: PointerEvent) => {
    if (event.button !== 0 || selected === null) return;
    const target = event.target as Element;
    const endpoint = target.closest<SVGCircleElement>('.qn-canvas-endpoint');
    if (endpoint) {
      event.preventDefault();
      event.stopPropagation();
      endDrag = {
        key: selected,
        end: endpoint.getAttribute('data-end') === 'from' ? 'from' : 'to',
        pointerId: event.pointerId,
        circle: endpoint,
      };
      capture(event.pointerId);
      return;
    }
    const waypoint = target.closest<SVGCircleElement>('.qn-canvas-waypoint');
    const edge = findEdge(selected);
    if (!waypoint || !edge) return;
    event.preventDefault();
    event.stopPropagation();
    let index: number;
    if (waypoint.classList.contains('qn-canvas-waypoint-add')) {
      index = Number(waypoint.getAttribute('data-seg-index')) || 0;
      const p = clientToScene(scene, event);
      const list = [...(edge.waypoints ?? [])];
      list.splice(index, 0, { x: Math.round(p.x), y: Math.round(p.y) });
      edge.waypoints = list;
    } else index = Number(waypoint.getAttribute('data-wp-index')) || 0;
    const point = edge.waypoints?.[index];
    if (!point) return;
    scene.querySelectorAll('.qn-canvas-waypoint').forEach((c) => c.remove());
    const circle = svgElement('circle', {
      class: 'qn-canvas-waypoint qn-canvas-waypoint-dragging',
      r: 6,
      cx: point.x,
      cy: point.y,
      'data-set': '1',
    });
    scene.append(circle);
    updateInPlace(selected, edge);
    waypointDrag = { key: selected, index, pointerId: event.pointerId, circle };
    capture(event.pointerId);
  });

  /** The drawing of an edge follows its waypoints without a redraw (and without a new key). */
  const updateInPlace = (key: string, edge: CanvasEdge) => {
    const geometry = edgeGeometry(edge, nodeMap);
    if (!geometry) return;
    scene
      .querySelectorAll(`.qn-canvas-edge[data-ekey="${quoted(key)}"]`)
      .forEach((p) => p.setAttribute('d', geometry.d));
    visiblePath(key)?.setAttribute('data-waypoints', edge.waypoints ? JSON.stringify(edge.waypoints) : '');
    const label = labelOf(key);
    label?.setAttribute('x', String(geometry.midX - 60));
    label?.setAttribute('y', String(geometry.midY - 12));
  };

  listen(svg, 'pointermove', (event: PointerEvent) => {
    if (endDrag && event.pointerId === endDrag.pointerId) {
      const p = clientToScene(scene, event);
      endDrag.circle.setAttribute('cx', String(p.x));
      endDrag.circle.setAttribute('cy', String(p.y));
    } else if (waypointDrag && event.pointerId === waypointDrag.pointerId) {
      const edge = findEdge(waypointDrag.key);
      if (!edge?.waypoints?.[waypointDrag.index]) return;
      const p = clientToScene(scene, event);
      edge.waypoints[waypointDrag.index] = { x: Math.round(p.x), y: Math.round(p.y) };
      updateInPlace(waypointDrag.key, edge);
      waypointDrag.circle.setAttribute('cx', String(p.x));
      waypointDrag.circle.setAttribute('cy', String(p.y));
    }
  });
  // A cancelled end drag ends like a drop outside every node; a cancelled waypoint drag like a release.
  const finishDrag = (event: PointerEvent, cancelled: boolean) => {
    if (endDrag && event.pointerId === endDrag.pointerId) {
      const ended = endDrag;
      endDrag = null;
      release(event.pointerId);
      removeCircles();
      const edge = findEdge(ended.key);
      const target = cancelled ? null : nodeAtPoint(event.clientX, event.clientY);
      if (edge && target) {
        if (ended.end === 'from') {
          edge.from = target;
          edge.fromSide = null;
        } else {
          edge.to = target;
          edge.toSide = null;
        }
        mark(redrawEdge(edge));
        commit();
      }
      if (selected !== null) {
        showEdgeEditHandles(selected);
        placeEdgeToolbar();
      }
    } else if (waypointDrag && event.pointerId === waypointDrag.pointerId) {
      const ended = waypointDrag;
      waypointDrag = null;
      release(event.pointerId);
      ended.circle.remove();
      const edge = findEdge(ended.key);
      if (edge) {
        if (edge.waypoints?.length) {
          const a = endAnchor(edge, 'from', nodeMap);
          const b = endAnchor(edge, 'to', nodeMap);
          const kept = a && b ? settleWaypoint(edge.waypoints, ended.index, a, b) : edge.waypoints;
          if (kept) edge.waypoints = kept;
          else delete edge.waypoints;
        }
        mark(redrawEdge(edge));
        commit();
      }
      if (selected !== null) {
        showEdgeEditHandles(selected);
        placeEdgeToolbar();
      }
    }
  };
  listen(svg, 'pointerup', (event: PointerEvent) => finishDrag(event, false));
  listen(svg, 'pointercancel', (event: PointerEvent) => finishDrag(event, true));

  /** A right-click on a set waypoint of the selected edge removes it; true when it did (no menu opens). */
  function removeWaypointIfHit(event: MouseEvent): boolean {
    const circle = (event.target as Element).closest('.qn-canvas-waypoint[data-set="1"]');
    const edge = findEdge(selected);
    if (!circle || !edge?.waypoints || circle.classList.contains('qn-canvas-waypoint-dragging')) return false;
    event.preventDefault();
    const index = Number(circle.getAttribute('data-wp-index'));
    const kept = edge.waypoints.filter((_, i) => i !== index);
    if (kept.length) edge.waypoints = kept;
    else delete edge.waypoints;
    redrawSelected(edge);
    commit();
    return true;
  }

  // ----- hover dots at the ends of the edge under the pointer -----
  const removeHoverDots = () => scene.querySelectorAll('.qn-canvas-edge-hoverdot').forEach((c) => c.remove());
  listen(scene, 'pointerover', (event: PointerEvent) => {
    const hit = (event.target as Element).closest('.qn-canvas-edge-hit');
    if (!hit) return;
    removeHoverDots();
    const key = hit.getAttribute('data-ekey');
    const edge = findEdge(key);
    if (!edge || key === selected) return;
    for (const end of ['from', 'to'] as const) {
      const at = endAnchor(edge, end, nodeMap);
      if (at)
        scene.append(
          svgElement('circle', {
            class: 'qn-canvas-edge-hoverdot',
            r: 5,
            cx: at.x,
            cy: at.y,
            'pointer-events': 'none',
          }),
        );
    }
  });
  listen(scene, 'pointerout', (event: PointerEvent) => {
    if (!(event.target as Element).closest('.qn-canvas-edge-hit')) return;
    const into = event.relatedTarget instanceof Element ? event.relatedTarget : null;
    if (into?.closest('.qn-canvas-edge-hit')) return;
    removeHoverDots();
  });

  return {
    selectedEdge: () => selected,
    selectEdge,
    clearEdgeSelection,
    setEdgeRelation,
    cycleEdgeArrow,
    cycleEdgeRoute,
    setEdgeColor,
    deleteEdge,
    editEdgeLabel,
    redrawEdge,
    showEdgeEditHandles,
    showRelationPicker,
    placeEdgeToolbar,
    removeWaypointIfHit,
    palette,
  };
}
