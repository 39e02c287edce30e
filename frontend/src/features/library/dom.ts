// Small builders the library's plain-element views share: elements with
// inline styles, line icons as SVG elements or SVG text, and literal-text
// patterns for the back end's regular-expression search.

import {
  CalendarCheck,
  ChevronDown,
  ChevronRight,
  ChevronsDownUp,
  FileText,
  Folder,
  FolderInput,
  Globe,
  Info,
  Lock,
  RefreshCw,
  RotateCcw,
  Search,
  Share2,
  Users,
  Workflow,
  X,
  type IconNode,
} from 'lucide';

export { svgIconText } from './iconText';

export type Style = Partial<Record<string, string>>;

/** An element with inline styles and, optionally, its text. */
export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  style: Style = {},
  text?: string,
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(style)) {
    if (value !== undefined) element.style.setProperty(key, value);
  }
  if (text !== undefined) element.textContent = text;
  return element;
}

/** Calls `onHover` with true and false as the pointer enters and leaves. */
export function onHover(element: HTMLElement, onHoverChange: (inside: boolean) => void): void {
  element.addEventListener('mouseenter', () => onHoverChange(true));
  element.addEventListener('mouseleave', () => onHoverChange(false));
}

/** Gives the element the hover background while the pointer is over it. */
export function hoverBackground(element: HTMLElement, hoverBg: string): void {
  onHover(element, (inside) => (element.style.background = inside ? hoverBg : 'transparent'));
}

export const ICONS = {
  calendarCheck: CalendarCheck,
  chevronDown: ChevronDown,
  chevronRight: ChevronRight,
  chevronsDownUp: ChevronsDownUp,
  fileText: FileText,
  folder: Folder,
  folderInput: FolderInput,
  globe: Globe,
  info: Info,
  lock: Lock,
  refreshCw: RefreshCw,
  rotateCcw: RotateCcw,
  search: Search,
  share2: Share2,
  users: Users,
  workflow: Workflow,
  x: X,
} satisfies Record<string, IconNode>;

const SVG_NS = 'http://www.w3.org/2000/svg';

/** A line icon as an SVG element: 24-unit box, no fill, current colour. */
export function svgIcon(node: IconNode, size = 14): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, 'svg');
  const attrs: Record<string, string> = {
    width: String(size),
    height: String(size),
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '2',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  };
  for (const [k, v] of Object.entries(attrs)) svg.setAttribute(k, v);
  for (const [tag, childAttrs] of node) {
    const child = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(childAttrs)) if (v !== undefined) child.setAttribute(k, String(v));
    svg.appendChild(child);
  }
  return svg;
}

/** The library's own galaxy icon: four small stars joined by strokes and a sparkle. */
export const GALAXY_ICON =
  `<svg xmlns="${SVG_NS}" width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">` +
  '<circle cx="4.6" cy="19.4" r="2.2"/><circle cx="14.8" cy="12.2" r="1.8"/><circle cx="21" cy="4.9" r="1.5"/><circle cx="20.2" cy="19.3" r="1.3"/>' +
  '<path d="M6.4 18.1 13.3 13.3M16.2 11 19.9 6M15.6 13.7 19.4 18.2"/>' +
  '<path d="M6.8 0.8 8.2 5.4 12.8 6.8 8.2 8.2 6.8 12.8 5.4 8.2 0.8 6.8 5.4 5.4Z" fill="currentColor" stroke="none"/></svg>';

/** The outer column of a right side-bar section of the library. */
export function sidePanel(theme: { uiFontSize: number; textColor: string }): HTMLDivElement {
  return el('div', {
    padding: '4px 12px 12px',
    'font-size': `${theme.uiFontSize - 2}px`,
    color: theme.textColor,
    display: 'flex',
    'flex-direction': 'column',
    gap: '8px',
  });
}

/** A small upper-case heading inside a side-bar section. */
export const sectionHeading = (text: string) =>
  el(
    'div',
    { opacity: '0.55', 'font-size': '0.85em', 'text-transform': 'uppercase', 'letter-spacing': '0.04em' },
    text,
  );

/** "1 match" / "2 matches": the singular only for exactly one. */
export function plural(n: number, one: string, many = one + 's'): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The text before the last "/" or "\" when that position is greater than 0, else the empty text. */
export function parentFolder(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at > 0 ? path.slice(0, at) : '';
}
