// The player of a media fence, or the notice shown in its place.

import { parseMediaFence, type MediaSpec } from './mediaFence';

export function renderMediaBlock(spec: MediaSpec, doc: Document = document): HTMLElement {
  const figure = doc.createElement('figure');
  figure.className = 'qn-media';
  figure.setAttribute('data-qn-media-rendered', '1');
  const player = doc.createElement(spec.kind);
  player.controls = true;
  player.setAttribute('src', spec.src);
  player.loop = spec.loop;
  player.muted = spec.muted;
  if (spec.muted) player.setAttribute('muted', '');
  if (spec.autoplay) player.autoplay = true;
  if (spec.kind === 'video' && spec.poster) player.setAttribute('poster', spec.poster);
  if (spec.title) player.setAttribute('aria-label', spec.title);
  if (spec.captions) {
    const track = doc.createElement('track');
    track.kind = 'captions';
    track.src = spec.captions;
    track.default = true;
    player.append(track);
  }
  figure.append(player);
  if (spec.title) {
    const caption = doc.createElement('figcaption');
    caption.textContent = spec.title;
    figure.append(caption);
  }
  return figure;
}

export function hydrateMediaBlocks(container: HTMLElement): void {
  for (const code of container.querySelectorAll<HTMLElement>('code.language-media:not([data-qn-media-claimed])')) {
    code.setAttribute('data-qn-media-claimed', '1');
    const pre = code.closest('pre');
    if (!pre) continue;
    const result = parseMediaFence(code.textContent ?? '');
    if (result.ok) pre.replaceWith(renderMediaBlock(result.spec, container.ownerDocument));
    else if ('placeholder' in result) {
      const notice = container.ownerDocument.createElement('div');
      notice.className = 'qn-blocked-embed';
      notice.textContent = result.placeholder;
      pre.replaceWith(notice);
    } else console.warn('[kova-md] media fence parse failed:', result.error);
  }
}
