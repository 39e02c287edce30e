// A line icon as SVG text, for registries that draw an icon given as
// markup. Kept apart from the view builders so the plugin's entry stays small.

import { Share2, type IconNode } from 'lucide';

const SVG_NS = 'http://www.w3.org/2000/svg';

const attrText = (attrs: Record<string, string | number | undefined>) =>
  Object.entries(attrs)
    .filter(([, v]) => v !== undefined)
    .map(([k, v]) => `${k}="${String(v)}"`)
    .join(' ');

/** A line icon as SVG text, for registries that draw an icon given as markup. */
export function svgIconText(node: IconNode, size = 15): string {
  const children = node.map(([tag, attrs]) => `<${tag} ${attrText(attrs)}/>`).join('');
  return `<svg xmlns="${SVG_NS}" width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${children}</svg>`;
}

/** The library plugin's icon: three circles joined by two lines. */
export const ZEPH_PLUGIN_ICON = svgIconText(Share2, 24);
