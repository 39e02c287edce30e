// The main window's size and place: restored and centred at start, the size
// kept for the next start, and the edge and backdrop drags.

import { isMobile } from '../store/appStore';
import { invokePlugin, isInsideShell, listen } from '../channel/ipc';
import { cachedStore } from '../channel/kvStore';

interface Size {
  width: number;
  height: number;
}
interface Monitor {
  size: Size;
  position: { x: number; y: number };
}

const windowCall = <T = unknown>(command: string, args: Record<string, unknown> = {}) =>
  invokePlugin<T>('window', command, args);

/** The boot code's own handle on "store.json". */
const windowSizeStore = cachedStore('store.json', false);

export function isUsableSize(value: unknown): value is Size {
  const v = value as Partial<Size> | null;
  return typeof v?.width === 'number' && typeof v?.height === 'number' && v.width > 0 && v.height > 0;
}

/** The top-left corner that centres a window on a monitor, never off its top-left edge. */
export function centredPosition(monitor: Monitor, outer: Size): { x: number; y: number } {
  return {
    x: monitor.position.x + Math.max(0, Math.round((monitor.size.width - outer.width) / 2)),
    y: monitor.position.y + Math.max(0, Math.round((monitor.size.height - outer.height) / 2)),
  };
}

export async function centreWindow(): Promise<void> {
  await centreOn(await windowCall<Monitor | null>('primary_monitor'));
}

async function centreOn(monitor: Monitor | null): Promise<void> {
  if (!monitor) return;
  const outer = await windowCall<Size>('outer_size');
  const { x, y } = centredPosition(monitor, outer);
  await windowCall('set_position', { value: { type: 'Physical', x, y } });
}

export async function restoreWindowSize(): Promise<void> {
  if (!isInsideShell()) return;
  try {
    // The monitor does not depend on the stored size: both are asked at once.
    const [stored, monitor] = await Promise.all([
      windowSizeStore().then((store) => store.get('windowSize') as Promise<{ value?: unknown } | undefined>),
      windowCall<Monitor | null>('primary_monitor'),
    ]);
    const size = stored?.value;
    const sized = isUsableSize(size)
      ? windowCall('set_size', { value: { type: 'Logical', width: size.width, height: size.height } })
      : Promise.resolve();
    // The shell answers the window's calls in the order they are sent, so the outer size that
    // centring reads right behind the new size is already that size: one round trip fewer.
    await Promise.all([sized, centreOn(monitor)]);
  } catch (err) {
    console.error('restoreWindowSize failed', err);
  }
}

export const SIZE_SAVE_DELAY_MS = 400;

/** The logical size to store for a resize event, or null when nothing is stored. */
export function logicalSizeToStore(physical: Size, scale: number, maximized: boolean): Size | null {
  if (maximized) return null;
  const size = { width: Math.round(physical.width / scale), height: Math.round(physical.height / scale) };
  return isUsableSize(size) ? size : null;
}

export async function watchWindowSize(): Promise<void> {
  if (!isInsideShell()) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const saveSize = async (physical: Size) => {
    try {
      const [maximized, scale] = await Promise.all([
        windowCall<boolean>('is_maximized'),
        windowCall<number>('scale_factor'),
      ]);
      const size = logicalSizeToStore(physical, scale, maximized);
      if (!size) return;
      const store = await windowSizeStore();
      await store.set('windowSize', { value: size });
      await store.save();
    } catch (err) {
      console.error('saveWindowSize failed', err);
    }
  };
  try {
    await listen<Size>('window:resized', (physical) => {
      clearTimeout(timer);
      timer = setTimeout(() => void saveSize(physical), SIZE_SAVE_DELAY_MS);
    });
  } catch (err) {
    console.error('watchWindowSize failed', err);
  }
}

export type ResizeDirection =
  'North' | 'South' | 'East' | 'West' | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';

export function startResizeDrag(direction: ResizeDirection): void {
  windowCall('start_resize_dragging', { value: direction }).catch((err) =>
    console.error('[window] resize drag failed', err),
  );
}

export function startWindowDrag(): void {
  windowCall('start_dragging').catch((err) => console.error('[window] drag failed', err));
}

const DRAG_THRESHOLD_PX = 4;
const JUST_DRAGGED_MS = 400;
let lastDragAt = -Infinity;

interface PressLike {
  button: number;
  detail: number;
  clientX: number;
  clientY: number;
}

/** A press on a modal's backdrop that moves 4 pixels or more drags the window instead. */
export function startWindowDragFromBackdrop(event: PressLike): void {
  if (isMobile || event.button !== 0 || event.detail > 1) return;
  const startX = event.clientX;
  const startY = event.clientY;
  const onMove = (e: MouseEvent) => {
    if (Math.abs(e.clientX - startX) + Math.abs(e.clientY - startY) < DRAG_THRESHOLD_PX) return;
    stop();
    lastDragAt = Date.now();
    startWindowDrag();
  };
  const stop = () => {
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', stop);
  };
  window.addEventListener('mousemove', onMove);
  window.addEventListener('mouseup', stop);
}

export function justDraggedWindow(now: number = Date.now()): boolean {
  return now - lastDragAt < JUST_DRAGGED_MS;
}
