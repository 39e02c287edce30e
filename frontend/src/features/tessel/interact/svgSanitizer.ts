// Cleaning of document SVG before it reaches the page: nothing that runs
// script, follows an event or fetches from elsewhere survives.

import { escapeMarkup } from '../escapeMarkup';
const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK_NS = 'http://www.w3.org/1999/xlink';
const REMOVED_ELEMENTS = new Set(['script', 'foreignobject']);
const ANIMATION_ELEMENTS = new Set(['animate', 'set', 'animatetransform', 'animatemotion', 'animatecolor']);
// Attributes whose whole value is an address.
const URL_ATTRIBUTES = new Set([
  'href',
  'xlink:href',
  'src',
  'action',
  'formaction',
  'poster',
  'background',
  'codebase',
  'data',
  'ping',
  'xml:base',
]);
const BARE_AMPERSAND = /&(?!(?:amp|lt|gt|quot|apos|#\d+|#x[0-9a-fA-F]+);)/g;
const CSS_URL = /url\(\s*(['"]?)(.*?)\1\s*\)/gi;

/** Fragment references, inline images and scheme-less relative paths pass; everything else goes. */
export function isSafeSvgUrl(value: string): boolean {
  const v = [...value.trim().toLowerCase()].filter((c) => c.charCodeAt(0) > 32).join('');
  if (v.includes('\\')) return false;
  if (v.startsWith('#') || v.startsWith('data:image/')) return true;
  return !/^[a-z][a-z0-9+.-]*:/.test(v) && !v.startsWith('//');
}

/** Every url(...) inside a presentation attribute or inline style must pass the URL rule too. */
function safeCssUrls(value: string): boolean {
  for (const m of value.matchAll(CSS_URL)) if (!isSafeSvgUrl(m[2])) return false;
  return true;
}

function dangerousAnimation(element: Element): boolean {
  if (!ANIMATION_ELEMENTS.has(element.localName.toLowerCase())) return false;
  const target = (element.getAttribute('attributeName') ?? '').trim().toLowerCase();
  return target === 'href' || target.endsWith(':href') || target.startsWith('on');
}

export function cleanSvgElement(element: Element): void {
  for (const child of [...element.children]) {
    if (REMOVED_ELEMENTS.has(child.localName.toLowerCase()) || dangerousAnimation(child)) child.remove();
  }
  for (const attr of [...element.attributes]) {
    const name = attr.name.toLowerCase();
    if (name.startsWith('on')) element.removeAttributeNode(attr);
    else if (URL_ATTRIBUTES.has(name) || attr.localName.toLowerCase() === 'href') {
      if (!isSafeSvgUrl(attr.value)) element.removeAttributeNode(attr);
    } else if (/url\(/i.test(attr.value) && !safeCssUrls(attr.value)) element.removeAttributeNode(attr);
  }
  for (const child of [...element.children]) cleanSvgElement(child);
}

const ERROR_STYLE =
  'color:#f87171;background:rgba(248,81,73,0.06);padding:8px;border-radius:4px;font-size:12px;white-space:pre-wrap;margin:0;';

function svgErrorBlock(message: string, source: string): string {
  return `<pre class="qn-svg-error" style="${ERROR_STYLE}">${escapeMarkup(
    `SVG parse error:\n${message}\n\nSource:\n${source}`,
  )}</pre>`;
}

/** A root svg without its namespace would be read as plain XML: later in-place updates would then draw nothing. */
export function withSvgNamespace(markup: string): string {
  const open = /^<svg(?=[\s/>])([^>]*)>/.exec(markup);
  if (!open) return markup;
  let attrs = open[1];
  if (!/\sxmlns\s*=/.test(attrs)) attrs = ` xmlns="${SVG_NS}"${attrs}`;
  if (/\bxlink:/.test(markup) && !/\sxmlns:xlink\s*=/.test(attrs)) attrs = ` xmlns:xlink="${XLINK_NS}"${attrs}`;
  return `<svg${attrs}>${markup.slice(open[0].length)}`;
}

export function parseSvgDocument(markup: string): Document {
  return new DOMParser().parseFromString(markup, 'image/svg+xml');
}

export function sanitizeSvgMarkup(text: string): string {
  const prepared = withSvgNamespace(text.trim().replace(BARE_AMPERSAND, '&amp;'));
  if (prepared === '') return '';
  const doc = parseSvgDocument(prepared);
  const error = doc.getElementsByTagName('parsererror')[0];
  if (error) return svgErrorBlock(error.textContent?.trim() || 'unknown SVG parse error', text);
  const root = doc.documentElement;
  if (!root || REMOVED_ELEMENTS.has(root.localName.toLowerCase())) return '';
  cleanSvgElement(root);
  return new XMLSerializer().serializeToString(root);
}
