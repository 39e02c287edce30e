// The grammar of graph fences: world size, stage colour, language, reveal
// slider, groups, relation types, nodes at author-given places and edges.
// Parsing never stops at an error; it keeps every line it could read.

export interface GraphSlider {
  name: string;
  min: number;
  max: number;
  step: number;
  def: number;
  label?: string;
}

export interface GraphSpecNode {
  id: string;
  x: number;
  y: number;
  label: string;
  group?: string;
  w: number;
  url?: string;
  attrs: Record<string, number>;
}

export interface GraphSpecEdge {
  a: string;
  b: string;
  rel?: string;
  attrs: Record<string, number>;
}

export interface GraphSpec {
  width: number;
  height: number;
  bg: string;
  lang: string;
  slider?: GraphSlider;
  groups: { name: string; color: string }[];
  rels: { name: string; color: string; dashed: boolean }[];
  nodes: GraphSpecNode[];
  edges: GraphSpecEdge[];
}

const COLOUR = /^#[0-9a-fA-F]{3,8}$|^[a-zA-Z-]{2,24}$/;
const FALLBACK_COLOUR = '#9ca3af';

export function parseGraphAttrs(text: string): Record<string, string> {
  const attrs: Record<string, string> = {};
  for (const m of text.matchAll(/([\w-]+)=("([^"]*)"|(\S+))/g)) attrs[m[1]] = m[3] ?? m[4];
  return attrs;
}

export function numericGraphAttrs(attrs: Record<string, string>, excluded: string[] = []): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [key, value] of Object.entries(attrs)) {
    if (excluded.includes(key)) continue;
    const n = Number(value);
    if (Number.isFinite(n)) out[key] = n;
  }
  return out;
}

const weightOf = (value: string | undefined) => {
  const n = Number(value);
  return value === undefined || n === 0 || Number.isNaN(n) ? 1 : n;
};

/** A quoted name (may hold blanks) or the first token, then the attribute text. */
function nameAndRest(rest: string): [string, string] {
  const quoted = /^"([^"]+)"\s*(.*)$/.exec(rest);
  if (quoted) return [quoted[1], quoted[2]];
  const m = /^(\S*)\s*(.*)$/.exec(rest)!;
  return [m[1], m[2]];
}

export function parseGraphFence(body: string): { spec?: GraphSpec; errors: string[] } {
  const spec: GraphSpec = {
    width: 1000,
    height: 760,
    bg: '#0d1117',
    lang: 'en',
    groups: [],
    rels: [],
    nodes: [],
    edges: [],
  };
  const errors: string[] = [];
  const ids = new Set<string>();
  for (const raw of body.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const space = line.search(/\s/);
    const kind = space < 0 ? line : line.slice(0, space);
    const rest = space < 0 ? '' : line.slice(space + 1).trim();
    switch (kind) {
      case 'size': {
        const m = /^(\d+)\s*x\s*(\d+)$/.exec(rest);
        if (!m) errors.push(`graph: bad size line "${line}"`);
        else if (Number(m[1]) === 0 || Number(m[2]) === 0) {
          // A zero side leaves no drawing scale: refused in place by the view.
          spec.width = Number(m[1]);
          spec.height = Number(m[2]);
          errors.push(`graph: size must be above 0: "${line}"`);
        } else {
          spec.width = Number(m[1]);
          spec.height = Number(m[2]);
        }
        break;
      }
      case 'lang':
        if (/^[a-z]{2}$/.test(rest)) spec.lang = rest;
        break;
      case 'bg':
        if (COLOUR.test(rest)) spec.bg = rest;
        break;
      case 'slider': {
        const m = /^(\S*)\s*(.*)$/.exec(rest)!;
        const attrs = parseGraphAttrs(m[2]);
        const range = /^(-?[\d.]+)\.\.(-?[\d.]+)$/.exec(attrs.range ?? '');
        if (!m[1] || !range) {
          errors.push(`graph: bad slider line "${line}"`);
          break;
        }
        const step = Number(attrs.step);
        const max = Number(range[2]);
        spec.slider = {
          name: m[1],
          min: Number(range[1]),
          max,
          step: attrs.step === undefined || step === 0 || Number.isNaN(step) ? 1 : step,
          def: attrs.default !== undefined ? Number(attrs.default) : max,
        };
        if (attrs.label !== undefined) spec.slider.label = attrs.label;
        break;
      }
      case 'group':
      case 'rel': {
        const [name, attrText] = nameAndRest(rest);
        if (!name) {
          errors.push(`graph: bad ${kind} line "${line}"`);
          break;
        }
        const attrs = parseGraphAttrs(attrText);
        const color = attrs.color !== undefined && COLOUR.test(attrs.color) ? attrs.color : FALLBACK_COLOUR;
        if (kind === 'group') spec.groups.push({ name, color });
        else spec.rels.push({ name, color, dashed: attrs.dashed === 'true' });
        break;
      }
      case 'node': {
        const [, id, attrText] = /^(\S*)\s*(.*)$/.exec(rest)!;
        const attrs = parseGraphAttrs(attrText);
        const x = Number(attrs.x);
        const y = Number(attrs.y);
        if (!id || attrs.x === undefined || attrs.y === undefined || !Number.isFinite(x) || !Number.isFinite(y)) {
          errors.push(`graph: node needs id + numeric x/y: "${line}"`);
          break;
        }
        if (ids.has(id)) {
          errors.push(`graph: duplicate node id "${id}"`);
          break;
        }
        ids.add(id);
        const node: GraphSpecNode = {
          id,
          x,
          y,
          label: attrs.label || id,
          w: weightOf(attrs.w),
          attrs: numericGraphAttrs(attrs, ['x', 'y', 'w']),
        };
        if (attrs.group !== undefined) node.group = attrs.group;
        if (attrs.url !== undefined) {
          if (/^https?:\/\//.test(attrs.url)) node.url = attrs.url;
          else errors.push(`graph: node "${id}" url must be http(s)`);
        }
        spec.nodes.push(node);
        break;
      }
      case 'edge': {
        const ends = /^(\S+)\s+(\S+)\s*(.*)$/.exec(rest);
        if (!ends) {
          errors.push(`graph: edge needs two endpoints: "${line}"`);
          break;
        }
        const attrs = parseGraphAttrs(ends[3]);
        const edge: GraphSpecEdge = { a: ends[1], b: ends[2], attrs: numericGraphAttrs(attrs) };
        if (attrs.rel !== undefined) edge.rel = attrs.rel;
        spec.edges.push(edge);
        break;
      }
      default:
        errors.push(`graph: unknown line kind "${kind}"`);
    }
  }
  for (const edge of spec.edges)
    if (!ids.has(edge.a) || !ids.has(edge.b)) errors.push(`graph: edge references unknown node: ${edge.a} — ${edge.b}`);
  if (spec.nodes.length === 0) {
    errors.push('graph: no nodes');
    return { errors };
  }
  return { spec, errors };
}
