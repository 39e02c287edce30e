import type { CSSProperties } from 'react';
import { isMobile } from '../core/store/appStore';
import { type ResizeDirection, startResizeDrag } from '../core/host/windowControl';

const EDGE = 6;
const CORNER = 14;

const STRIPS: [ResizeDirection, CSSProperties, string][] = [
  ['North', { top: 0, left: CORNER, right: CORNER, height: EDGE }, 'ns-resize'],
  ['South', { bottom: 0, left: CORNER, right: CORNER, height: EDGE }, 'ns-resize'],
  ['West', { left: 0, top: CORNER, bottom: CORNER, width: EDGE }, 'ew-resize'],
  ['East', { right: 0, top: CORNER, bottom: CORNER, width: EDGE }, 'ew-resize'],
  ['NorthWest', { top: 0, left: 0, width: CORNER, height: CORNER }, 'nwse-resize'],
  ['NorthEast', { top: 0, right: 0, width: CORNER, height: CORNER }, 'nesw-resize'],
  ['SouthWest', { bottom: 0, left: 0, width: CORNER, height: CORNER }, 'nesw-resize'],
  ['SouthEast', { bottom: 0, right: 0, width: CORNER, height: CORNER }, 'nwse-resize'],
];

export function WindowResizeHandles() {
  if (isMobile) return null;
  return (
    <>
      {STRIPS.map(([direction, place, cursor]) => (
        <div
          key={direction}
          data-resize={direction}
          style={{ position: 'fixed', zIndex: 2147483646, cursor, ...place }}
          onMouseDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            startResizeDrag(direction);
          }}
        />
      ))}
    </>
  );
}
