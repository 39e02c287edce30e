// Cleaning of document SVG before it reaches the page: nothing that runs
// script, follows an event or fetches from elsewhere survives, nothing but SVG
// elements and text comes out, and the picture's own style rules reach only
// the picture. Interface thread.

import { confineStyleTextTo } from '../../../render';
import { escapeMarkup } from '../escapeMarkup';
const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK_NS = 'http://www.w3.org/1999/xlink';
const XML_NS = 'http://www.w3.org/XML/1998/namespace';
const XMLNS_NS = 'http://www.w3.org/2000/xmlns/';
const REMOVED_ELEMENTS = new Set(['script', 'foreignobject']);
const ANIMATION_ELEMENTS = new Set(['animate', 'set', 'animatetransform', 'animatemotion', 'animatecolor']);
// The page's HTML parser reads what is inside these as HTML, so they keep only their text.
const TEXT_ONLY_ELEMENTS = new Set(['desc', 'title']);
// Start tags with which the HTML parser leaves an SVG picture: inside one they would become HTML elements.
const HTML_BREAKOUT_ELEMENTS = new Set(
  (
    'b big blockquote body br center code dd div dl dt em embed font h1 h2 h3 h4 h5 h6 head hr i img li ' +
    'listing menu meta nobr ol p pre ruby s small span strike strong sub sup table tt u ul var'
  ).split(' '),
);
// Attributes in other namespaces (an editor's own) mean nothing to the picture and read differently as HTML.
const KEPT_ATTRIBUTE_NAMESPACES = new Set<string | null>([null, XLINK_NS, XML_NS, XMLNS_NS]);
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
/** The root of a picture with style rules carries this; its rules match only inside that root. */
export const SVG_STYLE_SCOPE = 'data-kova-svg-style';
const ELEMENT_NODE = 1;
const TEXT_NODE = 3;
const CDATA_SECTION_NODE = 4;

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

function removedElement(element: Element): boolean {
  const name = element.localName.toLowerCase();
  return (
    element.namespaceURI !== SVG_NS ||
    REMOVED_ELEMENTS.has(name) ||
    HTML_BREAKOUT_ELEMENTS.has(name) ||
    dangerousAnimation(element)
  );
}

export function cleanSvgElement(element: Element): void {
  for (const child of [...element.childNodes]) {
    if (child.nodeType === ELEMENT_NODE) {
      if (removedElement(child as Element)) child.remove();
    } else if (child.nodeType === CDATA_SECTION_NODE) {
      // Written out as escaped text: a CDATA section inside desc or title would end early as HTML.
      child.replaceWith(element.ownerDocument.createTextNode((child as CDATASection).data));
    } else if (child.nodeType !== TEXT_NODE) {
      child.remove(); // comments and processing instructions read differently as HTML
    }
  }
  if (TEXT_ONLY_ELEMENTS.has(element.localName.toLowerCase()) && element.children.length > 0) {
    const text = element.textContent;
    element.textContent = text;
  }
  for (const attr of [...element.attributes]) {
    const name = attr.name.toLowerCase();
    if (name.startsWith('on') || !KEPT_ATTRIBUTE_NAMESPACES.has(attr.namespaceURI)) element.removeAttributeNode(attr);
    else if (URL_ATTRIBUTES.has(name) || attr.localName.toLowerCase() === 'href') {
      if (!isSafeSvgUrl(attr.value)) element.removeAttributeNode(attr);
    } else if (/url\(/i.test(attr.value) && !safeCssUrls(attr.value)) element.removeAttributeNode(attr);
  }
  for (const child of [...element.children]) cleanSvgElement(child);
}

/** A short name that stays the same while the picture's style text does, so a redraw keeps it. */
function styleScopeName(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return `s${(hash >>> 0).toString(36)}`;
}

/** The picture's style elements style only the picture: each rule's subject must lie inside its root. */
export function confineSvgStyles(root: Element): void {
  const styles: Element[] = [...root.getElementsByTagNameNS(SVG_NS, 'style')];
  if (root.namespaceURI === SVG_NS && root.localName === 'style') styles.unshift(root);
  if (styles.length === 0) {
    root.removeAttribute(SVG_STYLE_SCOPE);
    return;
  }
  const name = styleScopeName(styles.map((style) => style.textContent ?? '').join('\n'));
  root.setAttribute(SVG_STYLE_SCOPE, name);
  const scope = `[${SVG_STYLE_SCOPE}="${name}"]`;
  for (const style of styles) {
    try {
      style.textContent = confineStyleTextTo(style.textContent ?? '', scope);
    } catch {
      style.remove(); // a sheet that cannot be confined does not apply at all
    }
  }
}

/** Cleans one picture in place: its elements and attributes, then its style rules. */
export function cleanSvgPicture(root: Element): void {
  cleanSvgElement(root);
  confineSvgStyles(root);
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

/** Namespace declarations are markup for the XML reader; the HTML reader keeps them as plain attributes. */
function sameAttributes(a: Element, b: Element): boolean {
  const own = [...a.attributes].filter((attr) => attr.namespaceURI !== XMLNS_NS);
  const other = [...b.attributes].filter((attr) => attr.namespaceURI !== XMLNS_NS);
  return (
    own.length === other.length &&
    own.every((attr) => b.getAttributeNS(attr.namespaceURI, attr.localName) === attr.value)
  );
}

function sameTree(a: Node, b: Node): boolean {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType === TEXT_NODE) return (a as Text).data === (b as Text).data;
  if (a.nodeType !== ELEMENT_NODE) return false;
  const ea = a as Element;
  const eb = b as Element;
  if (ea.namespaceURI !== eb.namespaceURI || ea.localName !== eb.localName || !sameAttributes(ea, eb)) return false;
  const ca = a.childNodes;
  const cb = b.childNodes;
  if (ca.length !== cb.length) return false;
  for (let i = 0; i < ca.length; i++) if (!sameTree(ca[i], cb[i])) return false;
  return true;
}

/**
 * Whether the page's HTML parser reads the markup as exactly the cleaned tree. It is read in a
 * template, whose content loads and runs nothing.
 */
function readsTheSameAsHtml(markup: string, cleaned: Element): boolean {
  const template = document.createElement('template');
  template.innerHTML = markup;
  const read = template.content.childNodes;
  return read.length === 1 && sameTree(cleaned, read[0]);
}

export function sanitizeSvgMarkup(text: string): string {
  const prepared = withSvgNamespace(text.trim().replace(BARE_AMPERSAND, '&amp;'));
  if (prepared === '') return '';
  const doc = parseSvgDocument(prepared);
  const error = doc.getElementsByTagName('parsererror')[0];
  if (error) return svgErrorBlock(error.textContent?.trim() || 'unknown SVG parse error', text);
  const root = doc.documentElement;
  if (!root || REMOVED_ELEMENTS.has(root.localName.toLowerCase())) return '';
  if (root.namespaceURI !== SVG_NS) return svgErrorBlock('the root element is not an SVG element', text);
  cleanSvgPicture(root);
  root.normalize();
  const markup = new XMLSerializer().serializeToString(root);
  if (!readsTheSameAsHtml(markup, root)) {
    return svgErrorBlock('the picture reads differently as HTML (misspelt or foreign markup)', text);
  }
  return markup;
}
