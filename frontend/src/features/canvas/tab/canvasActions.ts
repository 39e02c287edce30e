// What the canvas tab's buttons do with its view: the SVG and PNG exports,
// copying the visible part, and inserting an image chosen in a file dialog.

import { backendCommands } from '../../../core/channel/backendCommands';
import { invokePlugin, isInsideShell } from '../../../core/channel/ipc';
import { readImageDataUrl } from '../../../render/staticRender';
import type { CanvasViewHandle } from '../view/mountCanvasView';
import { downloadBlob } from './canvasSession';
import { exportName } from './saveLocation';

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'avif'];
export const COPIED_MS = 1500;

/**
 * The window shell keeps no downloads: there the user picks the file in a save
 * dialog and it is written directly; a plain browser downloads it.
 */
async function saveExport(blob: Blob, name: string, kind: string, extension: string): Promise<void> {
  if (!isInsideShell()) {
    downloadBlob(blob, name);
    return;
  }
  const path = await invokePlugin<string | null>('dialog', 'save', {
    options: { defaultPath: name, filters: [{ name: kind, extensions: [extension] }] },
  });
  if (path) await backendCommands.writeFileBytes(path, new Uint8Array(await blob.arrayBuffer()));
}

export async function exportSvg(view: CanvasViewHandle | null, tabName: string): Promise<void> {
  const text = view?.exportSVG();
  if (text) await saveExport(new Blob([text], { type: 'image/svg+xml' }), `${exportName(tabName)}.svg`, 'SVG', 'svg');
}

export async function exportPng(view: CanvasViewHandle | null, tabName: string): Promise<void> {
  if (!view) return;
  const image = await view.exportPNG(2);
  if (image) await saveExport(image, `${exportName(tabName)}.png`, 'PNG', 'png');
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
