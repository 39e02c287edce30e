// The player of a media fence, or the notice shown in its place.

import { makeElement, takeFenceBlocks } from '../blockDom';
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
  takeFenceBlocks(container, 'media', (text, pre) => {
    const result = parseMediaFence(text);
    if (result.ok) pre.replaceWith(renderMediaBlock(result.spec, container.ownerDocument));
    else if ('placeholder' in result)
      pre.replaceWith(makeElement(container.ownerDocument, 'div', 'qn-blocked-embed', result.placeholder));
    else console.warn('[kova-md] media fence parse failed:', result.error);
  });
}
