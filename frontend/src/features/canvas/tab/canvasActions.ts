// What the canvas tab's buttons do with its view: the SVG and PNG exports,
// copying the visible part, and inserting an image chosen in a file dialog.

import { invokePlugin } from '../../../core/channel/ipc';
import { readImageDataUrl } from '../../../render/staticRender';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { downloadBlob, downloadText } from './canvasSession';
import { exportName } from './saveLocation';

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'avif'];
export const COPIED_MS = 1500;

export function exportSvg(view: CanvasViewHandle | null, tabName: string): void {
  const text = view?.exportSVG();
  if (text) downloadText(text, 'image/svg+xml', `${exportName(tabName)}.svg`);
}

export async function exportPng(view: CanvasViewHandle | null, tabName: string): Promise<void> {
  if (!view) return;
  const image = await view.exportPNG(2);
  if (image) downloadBlob(image, `${exportName(tabName)}.png`);
  else console.warn('[canvas] PNG export unavailable (cross-origin image nodes taint the canvas) — use SVG');
}

/** Copies the visible part; resolves true when the clipboard took it. */
export async function copyView(view: CanvasViewHandle | null): Promise<boolean> {
  return view ? view.copyPNG(true) : false;
}

/** The file dialog for one image; the chosen file goes into the canvas as a data URL. */
export async function insertImageFromFile(view: () => CanvasViewHandle | null): Promise<void> {
  try {
    const chosen = await invokePlugin<string | string[] | null>('dialog', 'open', {
      options: { multiple: false, filters: [{ name: 'Image', extensions: IMAGE_EXTENSIONS }] },
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    const url = await readImageDataUrl(path);
    if (url) view()?.addImage(url);
  } catch (error) {
    console.error('Insert image failed', error);
  }
}
