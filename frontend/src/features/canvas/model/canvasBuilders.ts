// Canvases built from outside input: a JSON object of nodes and edges, runel
// statements, and JSON Canvas files. Positions are left out where the input
// has none; the view places such nodes when it is first shown.

import {
  CANVAS_COLOR_PATTERN,
  NODE_ID_PATTERN,
  canvasWarn,
  isCanvasSide,
  isRelationKind,
  newNode,
  roundHalfUp,
  type CanvasArrow,
  type CanvasEdge,
  type CanvasModel,
  type CanvasNode,
  type RelationKind,
} from './canvasModel';

const SYMMETRIC: ReadonlySet<string> = new Set(['associate', 'opposes', 'equiv']);
const defaultArrow = (rel: RelationKind | undefined): CanvasArrow => (rel && SYMMETRIC.has(rel) ? 'none' : 'to');

const asText = (value: unknown): string => (value === undefined || value === null ? '' : String(value));
// A fractional coordinate would not read back from the line format (the node would
// lose its place), so it is rounded like every other position.
const wholeOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? roundHalfUp(value) : null;

export function canvasModelFromData(data: unknown): CanvasModel {
  const input = (data && typeof data === 'object' ? data : {}) as { nodes?: unknown; edges?: unknown };
  const model: CanvasModel = { viewport: null, nodes: [], edges: [] };
  const kept = new Set<string>();
  for (const raw of Array.isArray(input.nodes) ? input.nodes : []) {
    const entry = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const id = entry.id === undefined || entry.id === null ? '' : String(entry.id);
    if (!NODE_ID_PATTERN.test(id)) {
      canvasWarn('canvasModelFromData: node has invalid/missing id — skipping');
      continue;
    }
    if (kept.has(id)) {
      canvasWarn(`canvasModelFromData: duplicate node id "${id}" — skipping`);
      continue;
    }
    kept.add(id);
    const node = newNode(id, asText(entry.text), {
      x: wholeOrNull(entry.x),
      y: wholeOrNull(entry.y),
      width: wholeOrNull(entry.width),
      height: wholeOrNull(entry.height),
      color: typeof entry.color === 'string' && CANVAS_COLOR_PATTERN.test(entry.color) ? entry.color : null,
      type: typeof entry.type === 'string' && entry.type ? entry.type : 'text',
    });
    const props = (Array.isArray(entry.props) ? entry.props : []).flatMap((p: unknown) => {
      if (typeof p === 'string') return [p];
      const pair = p as { k?: unknown; v?: unknown } | null;
      return pair && typeof pair.k === 'string' && typeof pair.v === 'string' ? [`${pair.k}: ${pair.v}`] : [];
    });
    if (props.length) node.props = props;
    if (typeof entry.link === 'string' && entry.link) node.link = entry.link;
    model.nodes.push(node);
  }
  for (const raw of Array.isArray(input.edges) ? input.edges : []) {
    const entry = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const from = asText(entry.from);
    const to = asText(entry.to);
    if (!from || !to || !kept.has(from) || !kept.has(to)) {
      canvasWarn(`canvasModelFromData: edge references unknown node (${from} -> ${to}) — skipping`);
      continue;
    }
    const rel = isRelationKind(entry.rel) ? entry.rel : undefined;
    const arrow =
      entry.arrow === 'none' || entry.arrow === 'both' || entry.arrow === 'to' ? entry.arrow : defaultArrow(rel);
    const edge: CanvasEdge = {
      from,
      to,
      fromSide: null,
      toSide: null,
      arrow,
      label: entry.label === undefined || entry.label === null ? null : String(entry.label),
      color: null,
    };
    const route = asText(entry.route);
    if (route === 'straight' || route === 'orthogonal') edge.route = route;
    if (rel) edge.rel = rel;
    model.edges.push(edge);
  }
  return model;
}

export function parseModifiers(text: string): Record<string, string> {
  const mods: Record<string, string> = {};
  const pair = /([A-Za-z_][A-Za-z0-9_-]*)\s*=\s*("(?:[^"\\]|\\.)*"|[^,()]*)/g;
  for (let m = pair.exec(text); m; m = pair.exec(text)) {
    let value = m[2].trim();
    if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.slice(1, -1).replace(/\\(.)/g, '$1');
    }
    mods[m[1]] = value;
  }
  return mods;
}

export function guessRelation(mods: Record<string, string>): RelationKind | undefined {
  const has = (...keys: string[]) => keys.some((k) => (mods[k] ?? '') !== '');
  if (isRelationKind(mods.rel)) return mods.rel;
  if (has('is_a', 'isa')) return 'is-a';
  if (has('part_of', 'part-of', 'partof')) return 'part-of';
  if (has('depends_on', 'depends', 'requires')) return 'depends';
  if (has('supports')) return 'supports';
  if (has('opposes', 'contradicts')) return 'opposes';
  if (has('equiv', 'same_as', 'sameas')) return 'equiv';
  const action = (mods.action ?? '').toLowerCase();
  if (action) {
    if (/caus|trigger|lead|result|produc|effect/.test(action)) return 'causes';
    if (/flow|then|next|sequenc|precede/.test(action)) return 'flows';
    return 'associate';
  }
  if (has('relation')) return 'associate';
  return undefined;
}

const PROPERTY_SKIP = new Set(['action', 'edge_class', 'label', 'color', 'link', 'confidence', 'rule', 'strength']);

export function canvasFromRunel(text: string): CanvasModel {
  const model: CanvasModel = { viewport: null, nodes: [], edges: [] };
  const byName = new Map<string, CanvasNode>();
  const used = new Set<string>();
  const nodeFor = (name: string): CanvasNode => {
    const known = byName.get(name);
    if (known) return known;
    let base = name.replace(/[^A-Za-z0-9_-]/g, '_');
    if (!/[A-Za-z0-9]/.test(base)) base = 'n';
    let id = base;
    for (let k = 1; used.has(id); k++) id = `${base}_${k}`;
    used.add(id);
    const node = newNode(id, name);
    byName.set(name, node);
    model.nodes.push(node);
    return node;
  };
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const names = [...line.matchAll(/\[([^\]]+)\]/g)].map((m) => m[1].trim());
    if (names.length < 2) continue;
    const [subject, object] = names;
    const modStart = line.indexOf('::mod(');
    const modEnd = line.lastIndexOf(')');
    const mods = modStart >= 0 && modEnd > modStart ? parseModifiers(line.slice(modStart + 6, modEnd)) : {};
    if (subject === object && `${mods.action ?? ''}${mods.edge_class ?? ''}`.toLowerCase().includes('propert')) {
      const node = nodeFor(subject);
      if (mods.label) node.text = mods.label;
      if (mods.color && CANVAS_COLOR_PATTERN.test(mods.color)) node.color = mods.color;
      if (mods.link) node.link = mods.link;
      for (const [key, value] of Object.entries(mods)) {
        if (!PROPERTY_SKIP.has(key)) (node.props ??= []).push(`${key}: ${value}`);
      }
      continue;
    }
    const from = nodeFor(subject);
    const to = nodeFor(object);
    const rel = guessRelation(mods);
    const edge: CanvasEdge = {
      from: from.id,
      to: to.id,
      fromSide: null,
      toSide: null,
      arrow: defaultArrow(rel),
      label: mods.label ?? mods.description ?? null,
      color: null,
    };
    if (rel) edge.rel = rel;
    model.edges.push(edge);
  }
  return model;
}

const randomId = () => Math.random().toString(36).slice(2, 10);

/** A JSON Canvas file, or null when the text is not JSON or has no node list. */
export function canvasFromJsonCanvas(text: string): CanvasModel | null {
  let data: { nodes?: unknown; edges?: unknown };
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!data || typeof data !== 'object' || !Array.isArray(data.nodes)) return null;
  const model: CanvasModel = { viewport: null, nodes: [], edges: [] };
  for (const raw of data.nodes) {
    const n = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const kind = n.type;
    const type = kind === 'group' || kind === 'file' || kind === 'link' ? kind : 'text';
    const text =
      kind === 'group'
        ? asText(n.label)
        : kind === 'file'
          ? asText(n.file)
          : kind === 'link'
            ? asText(n.url)
            : asText(n.text ?? n.label);
    model.nodes.push(
      newNode(n.id === undefined || n.id === null ? randomId() : String(n.id), text, {
        x: wholeOrNull(n.x) ?? 0,
        y: wholeOrNull(n.y) ?? 0,
        width: wholeOrNull(n.width),
        height: wholeOrNull(n.height),
        color: n.color === undefined || n.color === null ? null : String(n.color),
        type,
      }),
    );
  }
  for (const raw of Array.isArray(data.edges) ? data.edges : []) {
    const e = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const fromSide = isCanvasSide(e.fromSide) ? e.fromSide : null;
    const toSide = isCanvasSide(e.toSide) ? e.toSide : null;
    const edge: CanvasEdge = {
      from: asText(e.fromNode),
      to: asText(e.toNode),
      fromSide,
      toSide,
      arrow: 'to',
      label: e.label === undefined || e.label === null ? null : String(e.label),
      color: e.color === undefined || e.color === null ? null : String(e.color),
    };
    if (!edge.from || !edge.to) continue;
    const fromEnd = e.fromEnd ?? 'none';
    const toEnd = e.toEnd ?? 'arrow';
    if (fromEnd === 'arrow' && toEnd === 'arrow') edge.arrow = 'both';
    else if (fromEnd === 'arrow') {
      // One arrowhead at the start: the same drawing is an edge the other way round.
      [edge.from, edge.to, edge.fromSide, edge.toSide] = [edge.to, edge.from, toSide, fromSide];
    } else edge.arrow = toEnd === 'none' ? 'none' : 'to';
    model.edges.push(edge);
  }
  return model;
}
