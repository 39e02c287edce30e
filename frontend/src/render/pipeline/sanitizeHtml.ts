import type { DOMPurify as Purifier } from 'dompurify';
import { loadedPipelineSteps } from './loadedSteps';
import { isSafeImageUrl, isSafeLinkUrl, isSafeSrcset } from './safeUrls';

// Raw HTML of a local document is shown, but nothing in it may act: the page
// it lands in can read and write the user's files.
const forbiddenTags = [
  'script',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'applet',
  'form',
  'meta',
  'base',
  'link',
  'portal',
];
// A popover opens in the page's top layer, over the whole frame, whatever contains the document.
const forbiddenAttributes = ['popover', 'popovertarget', 'popovertargetaction'];
const headingTag = /^h[1-6]$/;
// Frames never reach the page; an inert mark takes their place so that the view can say so.
const frameTags = new Set(['iframe', 'frame', 'object', 'embed']);
export const REJECTED_FRAME_ATTRIBUTE = 'data-qn-frame-rejected';
const linkAttributes = new Set(['href', 'xlink:href', 'action', 'formaction', 'cite']);
const mediaAttributes = new Set(['src', 'poster', 'background']);
// SVG elements whose href names a picture, not a place to go.
const pictureElements = new Set(['image', 'feimage']);

/** The pipeline's address rule, for the attributes of raw HTML. */
function addressAllowed(tag: string, name: string, value: string): boolean {
  if (linkAttributes.has(name)) {
    return pictureElements.has(tag) && name !== 'cite' ? isSafeImageUrl(value) : isSafeLinkUrl(value);
  }
  if (mediaAttributes.has(name)) return isSafeImageUrl(value);
  if (name === 'srcset') return isSafeSrcset(value);
  return true;
}

let purifier: Purifier | null = null;

function getPurifier(): Purifier {
  if (purifier) return purifier;
  const win = (globalThis as { window?: Window }).window;
  if (!win?.document) throw new Error('HTML sanitizer needs a DOM window');
  // The sanitizer comes with the pipeline's libraries: it only ever runs inside a rendering.
  const instance = loadedPipelineSteps().DOMPurify(win as unknown as Window & typeof globalThis);
  // The pipeline's own heading ids ("title", "location", ...) name no form or
  // embed, so they cannot shadow document properties; keep them.
  instance.addHook('uponSanitizeElement', (node, data) => {
    if (!frameTags.has(data.tagName) || !node.parentNode) return;
    const mark = node.ownerDocument!.createElement('div');
    mark.setAttribute(REJECTED_FRAME_ATTRIBUTE, data.tagName);
    // Put before the frame, where the sanitizer's walk has already been: it is ours and stays as it is.
    node.parentNode.insertBefore(mark, node);
  });
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    if (data.attrName === 'id' && headingTag.test(node.nodeName.toLowerCase())) data.forceKeepAttr = true;
    if (!addressAllowed(node.nodeName.toLowerCase(), data.attrName, data.attrValue)) data.keepAttr = false;
  });
  // Set once: given with every call, the settings were read again for each chunk of a note.
  instance.setConfig({
    FORBID_TAGS: forbiddenTags,
    FORBID_ATTR: forbiddenAttributes,
    ADD_ATTR: ['target'],
    FORCE_BODY: true,
    RETURN_TRUSTED_TYPE: false,
  });
  purifier = instance;
  return instance;
}

/** Drops what can run or reach out (scripts, handlers, javascript: addresses, frames, forms...), keeps what shows. */
export function sanitizeDocumentHtml(html: string): string {
  return getPurifier().sanitize(html) as string;
}
