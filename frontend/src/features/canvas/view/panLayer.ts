// Panning a large canvas without drawing it again on every move: while a pan
// runs, the whole SVG slides as one composited layer by the distance the view
// moved since the scene was last drawn; the scene takes the new transform when
// the pan ends or rests, or when the slide would uncover too much of the view.
// The layer stays once made: making and dropping it costs a drawing each.

import type { ViewTransform } from './mountCanvasView';

/** A pan resting this long is drawn in full, so what it uncovered fills in. */
export const PAN_SETTLE_MS = 250;
/** The share of the view a slide may uncover before the scene is drawn again. */
export const PAN_SLIDE_LIMIT = 1 / 3;

export interface PanLayer {
  /** The scene now shows `transform`: the slide ends. */
  drawn(transform: ViewTransform): void;
  /** Shows `transform` by sliding the drawn scene; false when the scene must be drawn instead. */
  slide(transform: ViewTransform, view: { w: number; h: number }): boolean;
  /** The gesture ended or rests: draws what a slide left pending. */
  settle(): void;
  dispose(): void;
}

/** Gives the SVG its own layer now, before its first drawing, rather than on the first pan. */
export const holdPanLayer = (svg: SVGSVGElement) => svg.classList.add('qn-canvas-slides');

export function createPanLayer(svg: SVGSVGElement, draw: () => void): PanLayer {
  let drawnAt = { x: 0, y: 0, zoom: 1 };
  let sliding = false;
  let rest: ReturnType<typeof setTimeout> | null = null;
  const stopRest = () => {
    if (rest) clearTimeout(rest);
    rest = null;
  };
  const settle = () => {
    stopRest();
    if (sliding) draw();
  };
  return {
    drawn(transform) {
      drawnAt = { ...transform };
      stopRest();
      if (!sliding) return;
      sliding = false;
      svg.style.removeProperty('transform');
    },
    slide(transform, view) {
      const dx = transform.x - drawnAt.x;
      const dy = transform.y - drawnAt.y;
      if (
        transform.zoom !== drawnAt.zoom ||
        Math.abs(dx) > view.w * PAN_SLIDE_LIMIT ||
        Math.abs(dy) > view.h * PAN_SLIDE_LIMIT
      )
        return false;
      sliding = true;
      holdPanLayer(svg);
      svg.style.transform = `translate(${dx}px, ${dy}px)`;
      stopRest();
      rest = setTimeout(settle, PAN_SETTLE_MS);
      return true;
    },
    settle,
    dispose: stopRest,
  };
}
