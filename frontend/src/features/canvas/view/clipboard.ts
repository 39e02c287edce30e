// Copy, paste and duplicate inside an editable canvas, and images brought in
// from the clipboard, dropped files or the host's file dialog. Copies keep
// nodes and their connecting edges in the editor's own clipboard; the system
// clipboard receives only the nodes' texts. Images travel inside the canvas
// text as data URLs, so only their displayed size is limited.

import { invokePlugin } from '../../../core/channel/ipc';
import type { CanvasEdge, CanvasNode } from '../model/canvasModel';
import { clientToScene, nextNodeId } from './dragging';
import { renderCanvasEdge } from './edges';
import { renderCanvasNode } from './nodes';
import type { ViewContext } from './mountCanvasView';

export const PASTE_OFFSET = 24;
export const IMAGE_MAX_WIDTH = 360;
export const IMAGE_MAX_HEIGHT = 280;
const IMAGE_FALLBACK_WIDTH = 240;
const IMAGE_FALLBACK_HEIGHT = 160;
const NO_TEXT = '[canvas selection]';
/** What an image node may show: the renderer draws only web and inline image addresses. */
const IMAGE_URL = /^(https?:\/\/|data:image\/)/i;

export interface CanvasClipboardContents {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

/** The clipboard operations of one editable view. */
export interface CanvasClipboard {
  /** The editor's own clipboard; null until the first copy. */
  readonly contents: CanvasClipboardContents | null;
  copySelection(): void;
  pasteCanvasClipboard(): void;
  duplicateSelection(): void;
  pasteIntoCanvas(): Promise<void>;
  pasteClipboardImage(): Promise<boolean>;
  addImageNode(url: string, x: number, y: number): Promise<void>;
  addImageDataUrl(url: string): void;
}

const deepCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const withoutKey = (edge: CanvasEdge): CanvasEdge => {
  const copy = deepCopy(edge);
  delete copy._key;
  return copy;
};

/** The size an image is shown at: never enlarged, at most 360 by 280. */
export function imageNodeSize(naturalWidth: number, naturalHeight: number): { width: number; height: number } {
  const w = naturalWidth > 0 ? naturalWidth : IMAGE_FALLBACK_WIDTH;
  const h = naturalHeight > 0 ? naturalHeight : IMAGE_FALLBACK_HEIGHT;
  const s = Math.min(1, IMAGE_MAX_WIDTH / w, IMAGE_MAX_HEIGHT / h);
  return { width: Math.round(w * s), height: Math.round(h * s) };
}

/** Raw RGBA pixels (rows top to bottom) to a PNG data URL; null for an empty size or too few bytes. */
export function rgbaToPngDataUrl(bytes: Uint8Array | Uint8ClampedArray, width: number, height: number): string | null {
  if (!(width > 0) || !(height > 0) || bytes.length < width * height * 4) return null;
  try {
    const bitmap = document.createElement('canvas');
    bitmap.width = width;
    bitmap.height = height;
    const g = bitmap.getContext('2d');
    if (!g) return null;
    const pixels = g.createImageData(width, height);
    pixels.data.set(bytes.subarray(0, width * height * 4));
    g.putImageData(pixels, 0, 0);
    const url = bitmap.toDataURL('image/png');
    return url.startsWith('data:image/png') ? url : null;
  } catch {
    return null;
  }
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no data')));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

function loadImageSize(url: string): Promise<{ width: number; height: number } | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/** System clipboard text: the shell's clipboard first, the web view's when that fails. */
export async function writeClipboardText(text: string): Promise<void> {
  try {
    await invokePlugin('clipboard-manager', 'write_text', { text });
    return;
  } catch {
    /* fall back to the web clipboard */
  }
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    /* clipboard failures are silent */
  }
}

interface ShellImage {
  width: number;
  height: number;
  rgba: string;
}

function base64Bytes(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/** The image on the shell's clipboard as a PNG data URL, or null. */
async function shellClipboardImage(): Promise<string | null> {
  try {
    const image = await invokePlugin<ShellImage | null>('clipboard-manager', 'read_image');
    if (!image || typeof image.rgba !== 'string') return null;
    return rgbaToPngDataUrl(base64Bytes(image.rgba), image.width, image.height);
  } catch {
    return null;
  }
}

/** The first image item on the web clipboard as a data URL, or null. */
async function webClipboardImage(): Promise<string | null> {
  if (typeof navigator === 'undefined' || !navigator.clipboard?.read) return null;
  try {
    for (const item of await navigator.clipboard.read()) {
      const type = item.types.find((t) => t.startsWith('image/'));
      if (!type) continue;
      const file = new File([await item.getType(type)], 'pasted', { type });
      return await readFileAsDataUrl(file);
    }
  } catch {
    /* clipboard failures are silent */
  }
  return null;
}

/**
 * Builds the clipboard of one editable view. `selectMany` makes exactly the given nodes the
 * selection (the editing controller's). Drops of image files are taken on the root.
 */
export function attachCanvasClipboard(context: ViewContext, selectMany: (ids: string[]) => void): CanvasClipboard {
  const { root, scene, model, nodeMap, selection, listen } = context;
  let contents: CanvasClipboardContents | null = null;

  const viewCentre = () => {
    const box = root.getBoundingClientRect();
    return clientToScene(scene, { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 });
  };
  const appendNode = (node: CanvasNode) => {
    model.nodes.push(node);
    nodeMap.set(node.id, node);
    renderCanvasNode(scene, node, true);
  };

  function copySelection() {
    if (!selection.size) return;
    const nodes = model.nodes.filter((n) => selection.has(n.id)).map(deepCopy);
    const edges = model.edges.filter((e) => selection.has(e.from) && selection.has(e.to)).map(withoutKey);
    contents = { nodes, edges };
    const texts = nodes.map((n) => n.text).filter((t) => t !== '');
    void writeClipboardText(texts.length ? texts.join('\n\n') : NO_TEXT);
  }

  function pasteCanvasClipboard() {
    if (!contents?.nodes.length) return;
    const newIds = new Map<string, string>();
    for (const original of contents.nodes) {
      const node = deepCopy(original);
      node.id = nextNodeId(nodeMap);
      node.x = (original.x ?? 0) + PASTE_OFFSET;
      node.y = (original.y ?? 0) + PASTE_OFFSET;
      newIds.set(original.id, node.id);
      appendNode(node);
    }
    for (const original of contents.edges) {
      const from = newIds.get(original.from);
      const to = newIds.get(original.to);
      if (!from || !to) continue;
      const edge = withoutKey(original);
      edge.from = from;
      edge.to = to;
      model.edges.push(edge);
      renderCanvasEdge(scene, edge, nodeMap);
    }
    // Edge labels stay above the nodes.
    scene.querySelectorAll(':scope > foreignObject[data-ekey]').forEach((label) => scene.append(label));
    selectMany([...newIds.values()]);
    context.commitChange();
  }

  function duplicateSelection() {
    copySelection();
    pasteCanvasClipboard();
  }

  async function addImageNode(url: string, x: number, y: number) {
    if (!IMAGE_URL.test(url)) return;
    const natural = await loadImageSize(url);
    if (!natural) return;
    const { width, height } = imageNodeSize(natural.width, natural.height);
    const id = nextNodeId(nodeMap);
    appendNode({
      id,
      x: Math.round(x - width / 2),
      y: Math.round(y - height / 2),
      width,
      height,
      color: null,
      type: 'image',
      text: url,
    });
    selectMany([id]);
    context.commitChange();
  }

  async function pasteClipboardImage(): Promise<boolean> {
    const url = (await shellClipboardImage()) ?? (await webClipboardImage());
    if (!url) return false;
    const at = viewCentre();
    await addImageNode(url, at.x, at.y);
    return true;
  }

  async function pasteIntoCanvas() {
    if (await pasteClipboardImage()) return;
    pasteCanvasClipboard();
  }

  const hasFiles = (event: DragEvent) => [...(event.dataTransfer?.items ?? [])].some((item) => item.kind === 'file');
  listen(root, 'dragover', (event: DragEvent) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  listen(root, 'drop', (event: DragEvent) => {
    const images = [...(event.dataTransfer?.files ?? [])].filter((f) => f.type.startsWith('image/'));
    if (!images.length) return;
    event.preventDefault();
    const at = clientToScene(scene, event);
    images.forEach((file, i) => {
      readFileAsDataUrl(file)
        .then((url) => addImageNode(url, at.x + PASTE_OFFSET * i, at.y + PASTE_OFFSET * i))
        .catch(() => {});
    });
  });

  const clipboard: CanvasClipboard = {
    get contents() {
      return contents;
    },
    copySelection,
    pasteCanvasClipboard,
    duplicateSelection,
    pasteIntoCanvas,
    pasteClipboardImage,
    addImageNode,
    addImageDataUrl: (url) => {
      const at = viewCentre();
      void addImageNode(url, at.x, at.y);
    },
  };
  return clipboard;
}

/** Ctrl/Cmd + C, V and D on the canvas; true when the key was one of them. */
export function handleClipboardKey(clipboard: CanvasClipboard, event: KeyboardEvent): boolean {
  if (!(event.ctrlKey || event.metaKey)) return false;
  const key = event.key.toLowerCase();
  if (key === 'c') clipboard.copySelection();
  else if (key === 'v') void clipboard.pasteIntoCanvas();
  else if (key === 'd') clipboard.duplicateSelection();
  else return false;
  // The canvas owns these keys: the application's own bindings (Ctrl+D opens today's note) must not see them.
  event.preventDefault();
  event.stopPropagation();
  return true;
}
