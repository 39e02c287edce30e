// Where the workbench mounts the tour: the overlay's module loads only once a
// tour is running.

import { lazy, Suspense } from 'react';
import { useTourStore } from './tourStore';

const Overlay = lazy(() => import('./TourOverlay').then((m) => ({ default: m.TourOverlay })));

export function TourSlot() {
  const active = useTourStore((s) => s.active);
  if (!active) return null;
  return (
    <Suspense fallback={null}>
      <Overlay />
    </Suspense>
  );
}
