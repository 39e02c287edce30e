import { isGenuineImage } from './genuineImages';
import { REJECTED_FRAME_ATTRIBUTE } from '../pipeline/sanitizeHtml';
import { REFUSED_IMAGE_SRC_ATTRIBUTE } from '../pipeline/safeUrls';

type NoticeKind = 'image' | 'frame' | 'audio' | 'video';
const verbs: Record<NoticeKind, string> = { image: 'displayed', frame: 'embedded', audio: 'played', video: 'played' };

const IMAGE_REJECTED =
  '[kova-md] image src rejected — only ```image fenced blocks are allowed. See docs/specs/IMAGE_BLOCK_v0.md. Got:';
const IMAGE_BLOCKED_ALT = '[image blocked: use ```image fenced block]';

export function isRemoteSource(src: string | null | undefined): boolean {
  return typeof src === 'string' && /^(\/\/|https?:\/\/)/i.test(src.trim());
}

/** Any candidate of a srcset list that is remote. */
function remoteSrcset(srcset: string | null): boolean {
  if (!srcset) return false;
  return srcset.split(',').some((candidate) => isRemoteSource(candidate.trim().split(/\s+/)[0]));
}

/** The class of the notice shown in place of a remote embed: text of the view, not the document's. */
export const BLOCKED_EMBED_CLASS = 'qn-blocked-embed';

function notice(doc: Document, kind: NoticeKind): HTMLElement {
  const div = doc.createElement('div');
  div.className = BLOCKED_EMBED_CLASS;
  div.textContent = `⊘ This ${kind} comes from the internet and can't be ${verbs[kind]} here — Kova MD documents only render content embedded in the file.`;
  return div;
}

function replaceWithNotice(el: Element, kind: NoticeKind): void {
  const replacement = notice(el.ownerDocument, kind);
  // In an editable block the notice stands for the Markdown it replaced, which the editor writes
  // back; the notice's own words are never the document's, so no caret goes into them.
  const source = el.getAttribute('data-qn-raw');
  if (source !== null) replacement.setAttribute('data-qn-raw', source);
  replacement.contentEditable = 'false';
  el.replaceWith(replacement);
}

function short(src: string): string {
  return src.length > 80 ? `${src.slice(0, 80)}…` : src;
}

function blockImage(img: HTMLImageElement): void {
  if (isGenuineImage(img)) return;
  // The renderer drops addresses it refuses (blob:, SVG data) but leaves their trace.
  const refused = img.getAttribute(REFUSED_IMAGE_SRC_ATTRIBUTE);
  img.removeAttribute(REFUSED_IMAGE_SRC_ATTRIBUTE);
  const src = img.getAttribute('src') ?? refused;
  const srcset = img.getAttribute('srcset');
  if (src === null && srcset === null) return;
  if (isRemoteSource(src) || remoteSrcset(srcset)) {
    console.warn('[kova-md] network image rejected:', (src ?? srcset ?? '').slice(0, 80));
    replaceWithNotice(img, 'image');
    return;
  }
  console.warn(IMAGE_REJECTED, short(src ?? srcset ?? ''));
  img.removeAttribute('src');
  img.removeAttribute('srcset');
  img.setAttribute('data-qn-image-rejected', '1');
  if (!img.getAttribute('alt')) img.setAttribute('alt', IMAGE_BLOCKED_ALT);
}

function blockMedia(media: HTMLMediaElement): void {
  const kind = media.tagName.toLowerCase() as 'audio' | 'video';
  const sources = [media.getAttribute('src'), media.getAttribute('poster')];
  media.querySelectorAll('source').forEach((s) => sources.push(s.getAttribute('src'), s.getAttribute('srcset')));
  if (sources.some(isRemoteSource)) {
    console.warn(`[kova-md] network ${kind} rejected — documents render no remote content.`);
    replaceWithNotice(media, kind);
  }
}

/** Replaces or empties everything in a freshly written body that would load from the internet. */
export function blockRemoteEmbeds(body: ParentNode): void {
  body.querySelectorAll('picture').forEach((picture) => {
    const remote = Array.from(picture.querySelectorAll('source')).some(
      (s) => isRemoteSource(s.getAttribute('src')) || remoteSrcset(s.getAttribute('srcset')),
    );
    if (remote) {
      console.warn('[kova-md] network image rejected:', 'picture source');
      replaceWithNotice(picture, 'image');
    } else {
      picture.querySelectorAll('source').forEach((s) => s.remove());
    }
  });
  body.querySelectorAll('img').forEach(blockImage);
  body.querySelectorAll('audio, video').forEach((m) => blockMedia(m as HTMLMediaElement));
  // The sanitizer leaves a mark where raw HTML held a frame.
  body.querySelectorAll(`iframe, frame, object, embed, [${REJECTED_FRAME_ATTRIBUTE}]`).forEach((frame) => {
    console.warn('[kova-md] iframe rejected — embedded browsing contexts are not allowed.');
    replaceWithNotice(frame, 'frame');
  });
  body.querySelectorAll('link').forEach((link) => link.remove());
}
