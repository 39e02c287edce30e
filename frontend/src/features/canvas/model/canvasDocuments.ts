// Canvases inside Markdown: the canvas document form (front matter
// "layout: canvas" and one canvas fence), finding and replacing a canvas fence
// in any text, and reading one heading's section for the read-only canvas.

import { headingSlug } from '../../../render/pipeline/headingSlug';
import { withLineBreaksOf } from '../../../core/documents/lineBreaks';
import type { Tab } from '../../../core/store/appStore';
import { newNode, type CanvasModel } from './canvasModel';
import { serializeCanvas } from './lineFormat';

export function serializeCanvasDocument(model: CanvasModel): string {
  return ['---', 'layout: canvas', '---', '', '```canvas', serializeCanvas(model), '```', ''].join('\n');
}

const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n|$)/;
const LAYOUT_LINE = /^layout:[ \t]*(["']?)(canvas|freeform)\1[ \t]*$/;

export function isCanvasDocument(text: string): boolean {
  const front = FRONT_MATTER.exec(text);
  if (!front) return false;
  if (!front[1].split(/\r?\n/).some((line) => LAYOUT_LINE.test(line))) return false;
  const body = text.slice(front[0].length).trim();
  return /^`{3,}canvas[ \t]*\r?\n/.test(body) && /`{3}$/.test(body);
}

export function newCanvasModel(): CanvasModel {
  return { viewport: null, nodes: [newNode('n1', 'Main idea', { x: 0, y: 0, color: '#7E73F7' })], edges: [] };
}

interface FenceMatch {
  /** Where the opening marker's three characters start. */
  open: number;
  marker: string;
  /** The opening line after "canvas" (its info text). */
  info: string;
  bodyStart: number;
  /** The line feed before the closing marker. */
  bodyEnd: number;
}

const OPENING = /(```|~~~)canvas/g;

/** Every canvas fence of a text in order; `sameMarker` makes only the opening kind close a fence. */
function canvasFences(text: string, sameMarker: boolean): FenceMatch[] {
  const found: FenceMatch[] = [];
  OPENING.lastIndex = 0;
  let from = 0;
  for (;;) {
    OPENING.lastIndex = from;
    const open = OPENING.exec(text);
    if (!open) return found;
    const lineEnd = text.indexOf('\n', open.index);
    if (lineEnd < 0) return found;
    const info = text.slice(open.index + open[0].length, lineEnd);
    const marker = open[1];
    let close = -1;
    for (let at = text.indexOf('\n', lineEnd + 1); at >= 0; at = text.indexOf('\n', at + 1)) {
      const next = text.slice(at + 1, at + 4);
      if (sameMarker ? next === marker : next === '```' || next === '~~~') {
        close = at;
        break;
      }
    }
    if (close < 0) return found;
    found.push({ open: open.index, marker, info, bodyStart: lineEnd + 1, bodyEnd: close });
    from = close + 4;
  }
}

export function extractCanvasFence(text: string): string | null {
  const fence = canvasFences(text, false)[0];
  return fence ? text.slice(fence.bodyStart, fence.bodyEnd) : null;
}

/** The bodies of every canvas fence, in order (a later fence is told apart by its index). */
export function canvasFenceBodies(text: string): string[] {
  return canvasFences(text, true).map((f) => text.slice(f.bodyStart, f.bodyEnd));
}

/** Replaces the body of the canvas fence at `index` (the first by default); the text as it was without one. */
export function replaceCanvasFence(text: string, body: string, index = 0): string {
  const fence = canvasFences(text, true)[index];
  if (!fence) return text;
  const closeEnd = fence.bodyEnd + 1 + 3;
  const fenced = withLineBreaksOf(text, `${fence.marker}canvas${fence.info}\n${body}\n${fence.marker}`);
  return text.slice(0, fence.open) + fenced + text.slice(closeEnd);
}

export function isCanvasEditorTab(tab: Tab | null | undefined): boolean {
  if (!tab) return false;
  if (tab.kind === 'canvas') return true;
  return tab.kind === 'doc' && tab.editMode && isCanvasDocument(tab.rawMarkdown ?? '');
}

export function extractHeadingSection(text: string, slug: string): { title: string; body: string } | null {
  const lines = text.split('\n');
  let inFence = false;
  let start = -1;
  let level = 0;
  let title = '';
  let end = lines.length;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (/^\s*```/.test(line)) {
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    if (start < 0) {
      const heading = /^(#{1,6})\s+(.+?)\s*$/.exec(line);
      if (heading && headingSlug(heading[2]) === slug) {
        start = i;
        level = heading[1].length;
        title = heading[2];
      }
    } else {
      const heading = /^(#{1,6})\s+/.exec(line);
      if (heading && heading[1].length <= level) {
        end = i;
        break;
      }
    }
  }
  if (start < 0) return null;
  return {
    title,
    body: lines
      .slice(start + 1, end)
      .join('\n')
      .trim(),
  };
}
