// Where a new canvas lands on its first save (the library folder's "Canvas"
// folder, named from the tab) and how the "Saved to …" notice names it.

import { timestampSuffix, titleFromText } from '../../../core/paths/naming';

export const CANVAS_FOLDER = 'Canvas';

export const separatorOf = (folder: string): string => (folder.includes('\\') ? '\\' : '/');

export const canvasFolderIn = (library: string): string =>
  `${library.replace(/[\\/]+$/, '')}${separatorOf(library)}${CANVAS_FOLDER}`;

/** The base file name: the tab name as a file name, "canvas" when nothing is left. */
export function canvasBaseName(tabName: string): string {
  return titleFromText(tabName.trim() || 'canvas') || 'canvas';
}

/** The first path tried, and the one used when that file exists already. */
export function firstSavePaths(canvasFolder: string, tabName: string, now: Date = new Date()): [string, string] {
  const prefix = `${canvasFolder}${separatorOf(canvasFolder)}${canvasBaseName(tabName)}`;
  return [`${prefix}.md`, `${prefix}-${timestampSuffix(now)}.md`];
}

const slashed = (path: string) => path.replace(/\\/g, '/').replace(/\/+$/, '');

/** "Kova Notes/Canvas/x.md" for a file inside the library folder, else the whole path. */
export function savedNotice(savedPath: string, library: string): string {
  const path = slashed(savedPath);
  const folder = slashed(library);
  if (folder && path.startsWith(`${folder}/`)) {
    const last = folder.slice(folder.lastIndexOf('/') + 1);
    return `${last}/${path.slice(folder.length + 1)}`;
  }
  return path;
}

/** The name shown for a document tab: without its Markdown extension. */
export const withoutMarkdownExtension = (name: string): string => name.replace(/\.(md|markdown|mdx)$/i, '');

/** The tab name of a loaded canvas: without a Markdown or JSON Canvas extension. */
export const withoutCanvasExtension = (name: string): string => name.replace(/\.(md|markdown|mdx|canvas)$/i, '');

export const exportName = (tabName: string): string => tabName.trim() || 'canvas';
