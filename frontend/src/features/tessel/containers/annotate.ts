// Annotate fences: a text with coloured highlights over named passages and a
// legend list of the notes below it, emitted as one piece of markup.

import type { MdNode } from '../../../render/pipeline/mdastTypes';
import { replaceFences, type SourceFile } from './blockGrammar';

export const annotationColours = ['blue', 'yellow', 'purple', 'green', 'red', 'gray'];

export interface Annotation {
  range: string;
  color: string;
  text: string;
}

export function escapeHtmlText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Content and kept annotation lines, or null when the body has no separator or no valid line. */
export function parseAnnotate(body: string): { content: string; annotations: Annotation[] } | null {
  const m = /\r?\n---\r?\n/.exec(body);
  if (!m) return null;
  const content = body.slice(0, m.index);
  const annotations: Annotation[] = [];
  for (const raw of body.slice(m.index + m[0].length).split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const a = /^([^|]+?)\s*\|\s*(\w+)\s*\|\s*(.+)$/.exec(line);
    if (!a || !annotationColours.includes(a[2].toLowerCase())) continue;
    annotations.push({ range: a[1].trim(), color: a[2].toLowerCase(), text: a[3] });
  }
  return annotations.length ? { content, annotations } : null;
}

export function highlightAnnotations(content: string, annotations: Annotation[]): string {
  const found = annotations
    .map((a, order) => ({ a, order, start: content.indexOf(a.range) }))
    .filter((f) => f.start >= 0)
    .sort((x, y) => x.start - y.start || x.order - y.order);
  let out = '';
  let at = 0;
  let lastEnd = -1;
  for (const f of found) {
    if (f.start < lastEnd) continue;
    const end = f.start + f.a.range.length;
    out += escapeHtmlText(content.slice(at, f.start));
    out += `<span class="qn-annot-span" data-color="${f.a.color}">${escapeHtmlText(content.slice(f.start, end))}</span>`;
    at = end;
    lastEnd = end;
  }
  return out + escapeHtmlText(content.slice(at));
}

export function annotateMarkup(content: string, annotations: Annotation[]): string {
  const items = annotations
    .map(
      (a) =>
        `<li class="qn-annot-item" data-color="${a.color}"><code class="qn-annot-range">${escapeHtmlText(a.range)}</code> \u2014 ${escapeHtmlText(a.text)}</li>`,
    )
    .join('');
  return `<div class="qn-annotate"><pre class="qn-annot-content"><code>${highlightAnnotations(content, annotations)}</code></pre><ul class="qn-annot-list">${items}</ul></div>`;
}

export function annotateBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'annotate', (_info, body) => {
      const parsed = parseAnnotate(body);
      return parsed ? ({ type: 'html', value: annotateMarkup(parsed.content, parsed.annotations) } as MdNode) : null;
    });
}
