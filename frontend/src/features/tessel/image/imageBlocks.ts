// Image fences: a picture held inside the document as base64 text or SVG
// markup, shown as a figure; nothing is ever fetched.

import { markGenuineImage } from '../../../render';
import { cleanSvgPicture } from '../interact/svgSanitizer';

const SVG_NS = 'http://www.w3.org/2000/svg';

export type ImageType = 'png' | 'jpg' | 'jpeg' | 'gif' | 'webp' | 'svg';

export interface ImageSpec {
  type: ImageType;
  alt: string;
  data: string;
  width?: number;
  height?: number;
  caption?: string;
}

const IMAGE_TYPES: readonly ImageType[] = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'];
const MEDIA_TYPES: Record<ImageType, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
};

export type ImageFenceResult = { ok: true; spec: ImageSpec } | { ok: false; error: string };

function positiveWhole(value: string | undefined): number | undefined {
  const n = parseInt(/^\d+/.exec(value ?? '')?.[0] ?? '', 10);
  return n > 0 ? n : undefined;
}

export function parseImageFence(text: string): ImageFenceResult {
  const fields = new Map<string, string>();
  let dataLines: string[] | null = null;
  for (const line of text.split(/\r?\n/)) {
    if (dataLines) {
      dataLines.push(line);
      continue;
    }
    const trimmed = line.trim();
    const colon = trimmed.indexOf(':');
    if (trimmed === '' || colon < 0) continue;
    const key = trimmed.slice(0, colon).trim().toLowerCase();
    const value = trimmed.slice(colon + 1).trim();
    if (key === 'data') dataLines = value ? [value] : [];
    else fields.set(key, value);
  }
  const rawType = fields.get('type');
  if (rawType === undefined) return { ok: false, error: 'image: missing required field `type`' };
  const type = rawType.toLowerCase() as ImageType;
  if (!IMAGE_TYPES.includes(type)) {
    return { ok: false, error: `image: unknown type \`${type}\`. Supported: ${IMAGE_TYPES.join(', ')}` };
  }
  if (!dataLines) return { ok: false, error: 'image: missing required field `data`' };
  const data = dataLines.join(type === 'svg' ? '\n' : '').trim();
  if (data === '') return { ok: false, error: 'image: `data` field is empty' };
  const spec: ImageSpec = { type, alt: fields.get('alt') ?? '', data };
  const width = positiveWhole(fields.get('width'));
  const height = positiveWhole(fields.get('height'));
  if (width) spec.width = width;
  if (height) spec.height = height;
  const caption = fields.get('caption');
  if (caption) spec.caption = caption;
  return { ok: true, spec };
}

export function buildImageFigure(spec: ImageSpec, doc: Document = document): HTMLElement {
  const figure = doc.createElement('figure');
  figure.className = 'qn-image-rendered';
  figure.setAttribute('data-qn-image-claimed', '1');
  if (spec.type === 'svg') {
    const box = doc.createElement('div');
    box.className = 'qn-image-svg';
    if (spec.alt) {
      box.setAttribute('role', 'img');
      box.setAttribute('aria-label', spec.alt);
    }
    if (spec.width) box.style.width = `${spec.width}px`;
    if (spec.height) box.style.height = `${spec.height}px`;
    // A parsed document of its own loads and runs nothing until cleaned; only its pictures are taken.
    const inert = new DOMParser().parseFromString(spec.data, 'text/html');
    for (const element of [...inert.body.children]) {
      if (element.namespaceURI !== SVG_NS) continue;
      cleanSvgPicture(element);
      box.append(doc.importNode(element, true));
    }
    figure.append(box);
  } else {
    const img = doc.createElement('img');
    img.src = `data:${MEDIA_TYPES[spec.type]};base64,${spec.data}`;
    img.alt = spec.alt;
    img.setAttribute('data-qn-image-rendered', '1');
    if (spec.width) img.setAttribute('width', String(spec.width));
    if (spec.height) img.setAttribute('height', String(spec.height));
    markGenuineImage(img);
    figure.append(img);
  }
  if (spec.caption) {
    const caption = doc.createElement('figcaption');
    caption.textContent = spec.caption;
    figure.append(caption);
  }
  return figure;
}

function imageError(doc: Document, message: string): HTMLElement {
  const pre = doc.createElement('pre');
  pre.className = 'qn-image-error';
  pre.setAttribute('data-qn-image-claimed', '1');
  pre.textContent = message;
  return pre;
}

export const UNCLAIMED_IMAGE_FENCES = 'code.language-image:not([data-qn-image-claimed])';

export function hydrateImageBlocks(root: HTMLElement): void {
  const codes = [...root.querySelectorAll<HTMLElement>(UNCLAIMED_IMAGE_FENCES)];
  codes.forEach((c) => c.setAttribute('data-qn-image-claimed', '1'));
  for (const code of codes) {
    const container = code.closest('pre') ?? code;
    if (!container.isConnected) continue;
    const parsed = parseImageFence(code.textContent ?? '');
    if (!parsed.ok) {
      container.replaceWith(imageError(root.ownerDocument, parsed.error));
      continue;
    }
    try {
      container.replaceWith(buildImageFigure(parsed.spec, root.ownerDocument));
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      container.replaceWith(imageError(root.ownerDocument, `image: render failed — ${message}`));
    }
  }
}
