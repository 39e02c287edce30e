import type { Root as HastRoot, Element, RootContent } from 'hast';

// Every address the renderer writes passes one rule, whatever the policy and
// the link guard do later: a document cannot point the page at a script, at
// data it made up or at the app's own schemes.

const linkSchemes = new Set(['http', 'https', 'mailto', 'tel']);
const imageSchemes = new Set(['http', 'https']);
// Local pictures come through the shell's file scheme; inline pictures only as raster data.
const localPicture = /^asset:\/\/localhost\//i;
const rasterData = /^data:image\/(?:png|jpeg|gif|webp|avif)[;,]/i;

/** The address as the browser reads it: no tabs or line breaks, no outer spaces or controls. */
function normalised(url: string): string {
  // eslint-disable-next-line no-control-regex
  return url.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
}

function schemeOf(url: string): string | null {
  return /^([a-z][a-z0-9+.-]*):/i.exec(url)?.[1]?.toLowerCase() ?? null;
}

/** Links: web, mail and phone addresses, relative paths and #anchors. */
export function isSafeLinkUrl(url: string): boolean {
  const clean = normalised(url);
  const scheme = schemeOf(clean);
  if (scheme) return linkSchemes.has(scheme);
  // "//host" and "/\host" name another host of the page's own scheme.
  return !/^[/\\]{2}/.test(clean);
}

/** Pictures and media: web addresses (the view turns them into a notice), relative paths, local and raster data pictures. */
export function isSafeImageUrl(url: string): boolean {
  const clean = normalised(url);
  const scheme = schemeOf(clean);
  if (!scheme) return true;
  return imageSchemes.has(scheme) || localPicture.test(clean) || rasterData.test(clean);
}

/** Every candidate of a srcset list passes the picture rule. */
export function isSafeSrcset(srcset: string): boolean {
  return srcset
    .split(',')
    .map((candidate) => candidate.trim().split(/\s+/)[0] ?? '')
    .every((candidate) => candidate === '' || isSafeImageUrl(candidate));
}

/** Where an `img` keeps the address the rule refused (the attribute `data-qn-refused-src`). */
export const REFUSED_IMAGE_SRC_ATTRIBUTE = 'data-qn-refused-src';
const REFUSED_IMAGE_SRC_PROPERTY = 'dataQnRefusedSrc';

const linkAttributes = ['href', 'xLinkHref', 'action', 'formAction', 'cite'];
const mediaAttributes = ['src', 'poster'];

function propertyText(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.join(' ');
  return null;
}

function checkElement(element: Element): void {
  const props = element.properties;
  for (const name of linkAttributes) {
    const value = propertyText(props[name]);
    if (value === null || isSafeLinkUrl(value)) continue;
    delete props[name];
    // Kept as inert text so that a click can say the link is not supported instead of doing nothing.
    if (name === 'href' && element.tagName === 'a') props.dataRefusedHref = value;
  }
  for (const name of mediaAttributes) {
    const value = propertyText(props[name]);
    if (value === null || isSafeImageUrl(value)) continue;
    delete props[name];
    // An inert trace of a refused picture, so that the view still marks it as blocked.
    if (name === 'src' && element.tagName === 'img') props[REFUSED_IMAGE_SRC_PROPERTY] = value;
  }
  const srcset = propertyText(props.srcSet);
  if (srcset !== null && !isSafeSrcset(srcset)) delete props.srcSet;
}

/** The rule as a tree step: refused addresses are dropped, the element and its text stay. */
export function safeUrls() {
  return (tree: HastRoot) => {
    const visit = (node: HastRoot | Element) => {
      for (const child of node.children as RootContent[]) {
        if (child.type !== 'element') continue;
        checkElement(child);
        visit(child);
        if (child.content) visit(child.content);
      }
    };
    visit(tree);
  };
}
