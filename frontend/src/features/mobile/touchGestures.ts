// Touch gestures of the narrow layout: a one-finger swipe in from the left edge
// opens the files side bar, one in from the right edge opens the right drawer,
// and a two-finger pinch steps the font size. The recognizer is pure; the
// installer turns its verdicts into store changes.

import { useEffect } from 'react';
import { isCanvasDocument } from '../../core/seams';
import { useAppStore, useMobileUiStore } from '../../core/store/appStore';

export const EDGE_PX = 24;
export const SWIPE_PX = 60;
export const SWIPE_MAX_RISE_PX = 80;
export const PINCH_GROW = 1.15;
export const PINCH_SHRINK = 0.87;
const FONT_STEP = 2;
const FONT_MIN = 12;
const FONT_MAX = 28;

export type Gesture = 'open-files' | 'open-drawer' | 'font-up' | 'font-down';
interface Point {
  x: number;
  y: number;
}

const spread = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** Follows one touch from start to end; answers each gesture once it is made. */
export class TouchGestureRecognizer {
  private swipe: { from: 'left' | 'right'; start: Point; done: boolean } | null = null;
  private pinchSpread = 0;

  /** `touches` are the fingers now down; `width` the window's width. */
  start(touches: Point[], width: number): void {
    this.swipe = null;
    this.pinchSpread = 0;
    if (touches.length === 1) {
      const [t] = touches;
      if (t.x <= EDGE_PX) this.swipe = { from: 'left', start: t, done: false };
      else if (t.x >= width - EDGE_PX) this.swipe = { from: 'right', start: t, done: false };
    } else if (touches.length === 2) {
      this.pinchSpread = spread(touches[0], touches[1]);
    }
  }

  move(touches: Point[]): Gesture | null {
    if (touches.length === 2 && this.pinchSpread > 0) {
      const now = spread(touches[0], touches[1]);
      const ratio = now / this.pinchSpread;
      if (ratio >= PINCH_GROW || ratio <= PINCH_SHRINK) {
        // Each step is measured from the spread of the step before.
        this.pinchSpread = now;
        return ratio >= PINCH_GROW ? 'font-up' : 'font-down';
      }
      return null;
    }
    const swipe = this.swipe;
    if (!swipe || swipe.done || touches.length !== 1) return null;
    const [t] = touches;
    if (Math.abs(t.y - swipe.start.y) > SWIPE_MAX_RISE_PX) {
      this.swipe = null;
      return null;
    }
    const travel = swipe.from === 'left' ? t.x - swipe.start.x : swipe.start.x - t.x;
    if (travel < SWIPE_PX) return null;
    swipe.done = true;
    return swipe.from === 'left' ? 'open-files' : 'open-drawer';
  }
}

/** Carries out a gesture where the layout allows it. */
export function applyGesture(gesture: Gesture): void {
  const s = useAppStore.getState();
  const ui = useMobileUiStore.getState();
  if (gesture === 'font-up' || gesture === 'font-down') {
    const size = s.fontSize + (gesture === 'font-up' ? FONT_STEP : -FONT_STEP);
    s.setFontSize(Math.min(FONT_MAX, Math.max(FONT_MIN, size)));
    return;
  }
  if (gesture === 'open-drawer') {
    s.setSidebarVisible(false);
    ui.setRightDrawer(true);
    return;
  }
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  const editingCanvas = s.docEditMode && isCanvasDocument(s.rawMarkdown);
  if (!tab || tab.kind !== 'doc' || s.documentLayout === 'book' || editingCanvas) return;
  if (ui.mobilePage !== null || ui.sheet !== null || s.sidebarVisible) return;
  ui.setRightDrawer(false);
  s.setActivityView('explorer');
  s.setSidebarVisible(true);
}

const points = (list: TouchList): Point[] => Array.from(list, (t) => ({ x: t.clientX, y: t.clientY }));

/** Listens for the gestures while `on` (the narrow layout is shown). */
export function useTouchGestures(on: boolean): void {
  useEffect(() => {
    if (!on) return;
    const recognizer = new TouchGestureRecognizer();
    const onStart = (e: TouchEvent) => recognizer.start(points(e.touches), window.innerWidth);
    const onMove = (e: TouchEvent) => {
      const gesture = recognizer.move(points(e.touches));
      if (gesture) applyGesture(gesture);
    };
    document.addEventListener('touchstart', onStart, { capture: true, passive: true });
    document.addEventListener('touchmove', onMove, { capture: true, passive: true });
    return () => {
      document.removeEventListener('touchstart', onStart, true);
      document.removeEventListener('touchmove', onMove, true);
    };
  }, [on]);
}
