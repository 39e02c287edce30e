// The canvas records, the constants of the line format and the two value
// helpers every canvas module uses.

export type CanvasSide = 'top' | 'right' | 'bottom' | 'left';
export type CanvasArrow = 'to' | 'none' | 'both';

export const RELATION_KINDS = [
  'associate',
  'is-a',
  'part-of',
  'depends',
  'causes',
  'flows',
  'supports',
  'opposes',
  'equiv',
] as const;
export type RelationKind = (typeof RELATION_KINDS)[number];

export interface CanvasNode {
  id: string;
  x: number | null;
  y: number | null;
  width: number | null;
  height: number | null;
  color: string | null;
  type: string;
  text: string;
  locked?: boolean;
  opacity?: number;
  comment?: string;
  link?: string;
  props?: string[];
}

export interface CanvasPoint {
  x: number;
  y: number;
}

export interface CanvasEdge {
  from: string;
  to: string;
  fromSide: CanvasSide | null;
  toSide: CanvasSide | null;
  arrow: CanvasArrow;
  label: string | null;
  color: string | null;
  route?: 'straight' | 'orthogonal';
  waypoints?: CanvasPoint[];
  rel?: RelationKind;
  // Drawing state of the view; the writer ignores these.
  _fromFrac?: number;
  _toFrac?: number;
  _key?: string;
}

export interface CanvasViewport {
  x: number;
  y: number;
  zoom: number;
}

export interface CanvasModel {
  viewport: CanvasViewport | null;
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export const DEFAULT_NODE_WIDTH = 250;
export const DEFAULT_NODE_HEIGHT = 60;
export const CANVAS_SIDES: readonly CanvasSide[] = ['top', 'right', 'bottom', 'left'];
export const NODE_ID_PATTERN = /^[A-Za-z0-9_-]+$/;
export const CANVAS_COLOR_PATTERN = /^([1-6]|#[0-9a-fA-F]{6})$/;
export const CANVAS_PALETTE: Record<string, string> = {
  '1': '#e5534b',
  '2': '#d9882f',
  '3': '#ccb22b',
  '4': '#3fae5a',
  '5': '#2f9dd9',
  '6': '#9a5cd9',
};

export const isRelationKind = (value: unknown): value is RelationKind =>
  typeof value === 'string' && (RELATION_KINDS as readonly string[]).includes(value);
export const isCanvasSide = (value: unknown): value is CanvasSide =>
  typeof value === 'string' && (CANVAS_SIDES as readonly string[]).includes(value);

export function nodeSize(node: CanvasNode): { width: number; height: number } {
  return { width: node.width ?? DEFAULT_NODE_WIDTH, height: node.height ?? DEFAULT_NODE_HEIGHT };
}

/** A colour token as CSS: "#rrggbb" as is, "1" to "6" from the palette; anything else is the theme's default. */
export function resolveCanvasColor(token: string | null | undefined): string | null {
  if (!token) return null;
  if (token.startsWith('#')) return token;
  return CANVAS_PALETTE[token] ?? null;
}

/** Positions and sizes are whole numbers; halves go up (2.5 to 3, -2.5 to -2). */
export const roundHalfUp = (value: number): number => Math.round(value);

export const isPlaced = (node: CanvasNode): boolean => node.x !== null && node.y !== null;

/** Every canvas message goes to the console with one prefix. */
export function canvasWarn(message: string): void {
  console.warn(`[canvas] ${message}`);
}

export function newNode(id: string, text = '', fields: Partial<CanvasNode> = {}): CanvasNode {
  return { id, x: null, y: null, width: null, height: null, color: null, type: 'text', text, ...fields };
}
