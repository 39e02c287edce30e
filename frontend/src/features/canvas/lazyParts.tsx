// What the main script holds of the canvas views: thin doors that load the
// editor and the read-only canvas on first use.

import { lazy, Suspense } from 'react';
import type { CanvasTabProps } from './tab/CanvasTab';

const CanvasTabLazy = lazy(() => import('./tab/CanvasTab').then((m) => ({ default: m.CanvasTab })));

export function LazyCanvasTab(props: CanvasTabProps) {
  return (
    <Suspense fallback={<div className="kova-canvas-tab" />}>
      <CanvasTabLazy {...props} />
    </Suspense>
  );
}

/** Hydrates canvas fences; loads the hydrator only when the document has one not yet taken over. */
export function hydrateCanvasFencesLazily(body: HTMLElement): Promise<void> | void {
  if (!body.querySelector('code.language-canvas:not([data-qn-canvas-claimed])')) return;
  return import('./hydrateCanvasFences').then(({ documentCanvasCallbacks, hydrateCanvasFences }) =>
    hydrateCanvasFences(body, documentCanvasCallbacks()),
  );
}
