// The canvas line format: one statement per line (node, edge, viewport, prop).
// The reader never fails: each defect is one console warning and the statement,
// token or value concerned is skipped or given its default. The writer gives
// the canonical form the reader reads back.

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
  type CanvasPoint,
  type CanvasSide,
  type CanvasViewport,
} from './canvasModel';

interface Quoted {
  text: string;
  start: number;
  end: number;
}

const QUOTED = /"((?:[^"\\]|\\.)*)"/;
const INTEGER = /^-?\d+$/;
const LEADING_DECIMAL = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?/;
const WAYPOINT = /^-?\d+(?:\.\d+)?,-?\d+(?:\.\d+)?$/;

function unescapeQuoted(body: string): string {
  return body.replace(/\\(.)/g, (pair, c: string) => (c === '"' ? '"' : c === '\\' ? '\\' : c === 'n' ? '\n' : pair));
}

/** The first double-quoted string of a line, unescaped, with where it stands (quotes included). */
export function findQuoted(line: string): Quoted | null {
  const match = QUOTED.exec(line);
  if (!match) return null;
  return { text: unescapeQuoted(match[1]), start: match.index, end: match.index + match[0].length };
}

export function quoteCanvasText(text: string): string {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n')}"`;
}

/** The number a text begins with (0.5x reads 0.5, 1e-2 reads 0.01), or null. */
export function leadingDecimal(text: string | undefined): number | null {
  const match = text === undefined ? null : LEADING_DECIMAL.exec(text);
  return match ? Number(match[0]) : null;
}

const integerPair = (value: string | undefined, separator: string): [number, number] | null => {
  const parts = (value ?? '').split(separator);
  if (parts.length < 2 || !INTEGER.test(parts[0]) || !INTEGER.test(parts[1])) return null;
  return [Number(parts[0]), Number(parts[1])];
};

const tokensOf = (text: string): string[] => {
  const trimmed = text.trim();
  return trimmed ? trimmed.split(/\s+/) : [];
};

/** A "comment" or "link" clause after the node text: the keyword at a word start, blanks, then a quoted text. */
function clause(rest: string, word: string): string | undefined {
  const at = new RegExp(`(?:^|[^A-Za-z0-9_])${word}\\s+"`).exec(rest);
  if (!at) return undefined;
  return findQuoted(rest.slice(at.index))?.text;
}

export function parseNodeLine(line: string): CanvasNode | null {
  const quoted = findQuoted(line);
  if (!quoted) canvasWarn(`node has no quoted text: "${line}" — using empty label`);
  const tokens = tokensOf(quoted ? line.slice(0, quoted.start) : line);
  const id = tokens[1];
  if (!id || !NODE_ID_PATTERN.test(id)) {
    canvasWarn(`node has invalid/missing id: "${line}" — skipping`);
    return null;
  }
  const node = newNode(id, quoted?.text ?? '');
  for (let i = 2; i < tokens.length;) {
    const flag = tokens[i];
    const value = tokens[i + 1];
    if (flag === 'at') {
      const pair = integerPair(value, ',');
      if (pair) [node.x, node.y] = pair;
      else canvasWarn(`bad "at ${value ?? ''}" — node stays unplaced`);
      i += 2;
    } else if (flag === 'size') {
      const pair = integerPair(value, 'x');
      if (pair) [node.width, node.height] = pair;
      else canvasWarn(`bad "size ${value ?? ''}" — using default size`);
      i += 2;
    } else if (flag === 'color') {
      if (value !== undefined && CANVAS_COLOR_PATTERN.test(value)) node.color = value;
      else canvasWarn(`bad "color ${value ?? ''}" — using theme default`);
      i += 2;
    } else if (flag === 'type') {
      if (value !== undefined) node.type = value;
      i += 2;
    } else if (flag === 'lock') {
      node.locked = true;
      i += 1;
    } else if (flag === 'opacity') {
      const opacity = leadingDecimal(value);
      if (opacity !== null) node.opacity = Math.min(1, Math.max(0, opacity));
      i += 2;
    } else {
      canvasWarn(`unknown node flag "${flag}" — skipping token`);
      i += 1;
    }
  }
  if (quoted) {
    const rest = line.slice(quoted.end);
    const comment = clause(rest, 'comment');
    const link = clause(rest, 'link');
    if (comment !== undefined) node.comment = comment;
    if (link !== undefined) node.link = link;
  }
  return node;
}

const ARROWS: Record<string, CanvasArrow> = { '->': 'to', '--': 'none', '<->': 'both' };
const ARROW_TEXT: Record<CanvasArrow, string> = { to: '->', none: '--', both: '<->' };

export function parseEndpoint(token: string | undefined): { id: string; side: CanvasSide | null } | null {
  const parts = (token ?? '').split(':');
  if (!NODE_ID_PATTERN.test(parts[0])) return null;
  let side: CanvasSide | null = null;
  if (parts.length > 1) {
    if (isCanvasSide(parts[1])) side = parts[1];
    else canvasWarn(`unknown edge side "${parts[1]}" — ignoring`);
  }
  return { id: parts[0], side };
}

export function parseEdgeLine(line: string): CanvasEdge | null {
  const quoted = findQuoted(line);
  const tokens = tokensOf(quoted ? line.slice(0, quoted.start) : line);
  const arrow = ARROWS[tokens[2] ?? ''];
  if (!arrow) {
    canvasWarn(`edge missing/invalid arrow (->, --, <->): "${line}" — skipping`);
    return null;
  }
  const from = parseEndpoint(tokens[1]);
  const to = parseEndpoint(tokens[3]);
  if (!from || !to) {
    canvasWarn(`edge has invalid endpoint: "${line}" — skipping`);
    return null;
  }
  const edge: CanvasEdge = {
    from: from.id,
    to: to.id,
    fromSide: from.side,
    toSide: to.side,
    arrow,
    label: quoted ? quoted.text : null,
    color: null,
  };
  for (let i = 4; i < tokens.length;) {
    const flag = tokens[i];
    const value = tokens[i + 1];
    if (flag === 'color' && value !== undefined && CANVAS_COLOR_PATTERN.test(value)) {
      edge.color = value;
      i += 2;
    } else if (flag === 'route' && (value === 'curved' || value === 'straight' || value === 'orthogonal')) {
      if (value !== 'curved') edge.route = value;
      i += 2;
    } else if (flag === 'rel' && isRelationKind(value)) {
      edge.rel = value;
      i += 2;
    } else if (flag === 'via') {
      const points: CanvasPoint[] = [];
      i += 1;
      while (i < tokens.length && WAYPOINT.test(tokens[i])) {
        const [x, y] = tokens[i].split(',').map(Number);
        points.push({ x, y });
        i += 1;
      }
      if (points.length) edge.waypoints = points;
    } else {
      i += 1;
    }
  }
  return edge;
}

export function parseViewportLine(line: string): CanvasViewport | null {
  const tokens = tokensOf(line);
  const parts = (tokens[1] ?? '').split(',');
  const zoom = tokens[2] === 'zoom' ? leadingDecimal(tokens[3]) : null;
  if (parts.length !== 2 || !INTEGER.test(parts[0]) || !INTEGER.test(parts[1]) || zoom === null) {
    canvasWarn(`bad viewport line: "${line}" — ignoring`);
    return null;
  }
  return { x: Number(parts[0]), y: Number(parts[1]), zoom };
}

export function parsePropLine(line: string): { id: string; text: string } | null {
  const match = /^prop\s+(\S+)\s+(.*)$/.exec(line);
  if (!match) {
    canvasWarn(`malformed prop line: "${line}" — skipping`);
    return null;
  }
  if (!NODE_ID_PATTERN.test(match[1])) {
    canvasWarn(`prop has invalid node id: "${line}" — skipping`);
    return null;
  }
  const first = findQuoted(match[2]);
  if (!first) {
    canvasWarn(`prop missing quoted text: "${line}" — skipping`);
    return null;
  }
  const second = findQuoted(match[2].slice(first.end));
  return { id: match[1], text: second ? `${first.text}: ${second.text}` : first.text };
}

export function parseCanvas(text: string): CanvasModel {
  const model: CanvasModel = { viewport: null, nodes: [], edges: [] };
  const seen = new Map<string, number>();
  const pendingProps: { id: string; text: string }[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/\r$/, '').trim();
    if (!line || line.startsWith('#')) continue;
    const keyword = line.split(/\s/, 1)[0];
    if (keyword === 'node') {
      const node = parseNodeLine(line);
      if (!node) continue;
      const at = seen.get(node.id);
      if (at !== undefined) {
        canvasWarn(`duplicate node id "${node.id}" — last definition wins`);
        model.nodes[at] = node;
      } else {
        seen.set(node.id, model.nodes.length);
        model.nodes.push(node);
      }
    } else if (keyword === 'edge') {
      const edge = parseEdgeLine(line);
      if (edge) model.edges.push(edge);
    } else if (keyword === 'viewport') {
      const viewport = parseViewportLine(line);
      if (viewport) model.viewport = viewport;
    } else if (keyword === 'prop') {
      const prop = parsePropLine(line);
      if (prop) pendingProps.push(prop);
    } else {
      canvasWarn(`unrecognised line "${line}" — skipping`);
    }
  }
  model.edges = model.edges.filter((edge) => {
    if (seen.has(edge.from) && seen.has(edge.to)) return true;
    canvasWarn(`edge references unknown node (${edge.from} -> ${edge.to}) — dropping`);
    return false;
  });
  for (const prop of pendingProps) {
    const at = seen.get(prop.id);
    if (at === undefined) {
      canvasWarn(`prop references unknown node "${prop.id}" — dropping`);
      continue;
    }
    const node = model.nodes[at];
    (node.props ??= []).push(prop.text);
  }
  return model;
}

export function writeNodeLine(node: CanvasNode): string {
  let line = `node ${node.id}`;
  if (node.x !== null && node.y !== null) line += ` at ${node.x},${node.y}`;
  if (node.width !== null || node.height !== null) line += ` size ${node.width ?? 250}x${node.height ?? 60}`;
  if (node.color !== null) line += ` color ${node.color}`;
  if (node.type !== 'text') line += ` type ${node.type}`;
  if (node.locked === true) line += ' lock';
  if (typeof node.opacity === 'number') line += ` opacity ${node.opacity}`;
  line += ` ${quoteCanvasText(node.text)}`;
  if (node.comment) line += ` comment ${quoteCanvasText(node.comment)}`;
  if (node.link) line += ` link ${quoteCanvasText(node.link)}`;
  return line;
}

export function writeEdgeLine(edge: CanvasEdge): string {
  const end = (id: string, side: CanvasSide | null) => (side ? `${id}:${side}` : id);
  let line = `edge ${end(edge.from, edge.fromSide)} ${ARROW_TEXT[edge.arrow] ?? '->'} ${end(edge.to, edge.toSide)}`;
  if (edge.color) line += ` color ${edge.color}`;
  if (edge.route && (edge.route as string) !== 'curved') line += ` route ${edge.route}`;
  if (edge.waypoints?.length) {
    line += ` via ${edge.waypoints.map((p) => `${roundHalfUp(p.x)},${roundHalfUp(p.y)}`).join(' ')}`;
  }
  if (edge.rel) line += ` rel ${edge.rel}`;
  if (edge.label !== null && edge.label !== undefined) line += ` ${quoteCanvasText(edge.label)}`;
  return line;
}

export function serializeCanvas(model: CanvasModel): string {
  const lines: string[] = [];
  if (model.viewport) {
    const { x, y, zoom } = model.viewport;
    lines.push(`viewport ${roundHalfUp(x)},${roundHalfUp(y)} zoom ${zoom}`);
  }
  for (const node of model.nodes) {
    lines.push(writeNodeLine(node));
    for (const prop of node.props ?? []) lines.push(`prop ${node.id} ${quoteCanvasText(prop)}`);
  }
  for (const edge of model.edges) lines.push(writeEdgeLine(edge));
  return lines.join('\n');
}
