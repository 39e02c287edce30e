// What the main script holds of the canvas views: thin doors that load the
// editor and the read-only canvas on first use.

import { useEffect, useState } from 'react';
import type { CanvasTab, CanvasTabProps } from './tab/CanvasTab';

type CanvasTabView = typeof CanvasTab;
let loadedCanvasTab: CanvasTabView | null = null;
let loadingCanvasTab: Promise<CanvasTabView> | null = null;

/** Loads the canvas editor once; a failed load may be tried again. */
export function preloadCanvasTab(): Promise<CanvasTabView> {
  loadingCanvasTab ??= import('./tab/CanvasTab').then(
    (module) => (loadedCanvasTab = module.CanvasTab),
    (error: unknown) => {
      loadingCanvasTab = null;
      throw error;
    },
  );
  return loadingCanvasTab;
}

/**
 * The editor, drawn at once when it is loaded. Not a Suspense boundary: React holds a revealed
 * boundary back for a fixed throttle, which a click into a canvas would wait through.
 */
export function LazyCanvasTab(props: CanvasTabProps) {
  const [loaded, setLoaded] = useState<{ view: CanvasTabView } | { error: unknown } | null>(() =>
    loadedCanvasTab ? { view: loadedCanvasTab } : null,
  );
  useEffect(() => {
    if (loaded) return;
    let live = true;
    preloadCanvasTab().then(
      (view) => live && setLoaded({ view }),
      (error: unknown) => live && setLoaded({ error }),
    );
    return () => {
      live = false;
    };
  }, [loaded]);
  // A failed load reaches the tab's error boundary, as a thrown render would.
  if (loaded && 'error' in loaded) throw loaded.error;
  if (!loaded) return <div className="kova-canvas-tab" />;
  const View = loaded.view;
  return <View {...props} />;
}

/** The canvas fences no pass has taken yet. */
export const UNCLAIMED_CANVAS_FENCES = 'code.language-canvas:not([data-qn-canvas-claimed])';

/** Hydrates the canvas fences of a body that holds some (`UNCLAIMED_CANVAS_FENCES`), loading the hydrator then. */
export function loadCanvasFenceHydrator(): Promise<(body: HTMLElement) => void> {
  // A reader of a canvas is likely to edit it next: the editor is ready before the click.
  void preloadCanvasTab().catch(() => {});
  return import('./hydrateCanvasFences').then(
    ({ documentCanvasCallbacks, hydrateCanvasFences }) =>
      (body: HTMLElement) =>
        hydrateCanvasFences(body, documentCanvasCallbacks()),
  );
}
