// Ties every top-level block of a document body to its span of Markdown, and
// the text operations the editor builds on: replace, append, unwrap, merge and
// delete whole blocks. Front matter always passes through untouched.

import type { Root } from 'mdast';
import { withLineBreaksOf } from '../../core/documents/lineBreaks';
import {
  containerBlockSteps,
  isEditableBlock,
  loadedPipelineSteps,
  splitFrontMatter,
  withoutByteOrderMark,
} from '../../render';
import { commonPrefix, commonSuffix } from './sourceSplice';

/** What an empty block is written as: never nothing, so it keeps its place. */
export const emptyBlockPlaceholder = '\u00a0';

export interface BlockSpan {
  index: number;
  type: string;
  editable: boolean;
  start: number;
  end: number;
}

// The same top-level structure as the document pipeline: only steps that add
// or remove top-level nodes matter here.
// The chain mixes typed and untyped steps; its static types cannot follow them.
interface ParseChain {
  use(plugin: unknown): ParseChain;
  parse(text: string): Root;
  runSync(tree: Root, text: string): Root;
}

// Built on first use from the pipeline's libraries: editing follows a rendering, which loads them.
let blockMapChain: ParseChain | null = null;
function blockMapProcessor(): ParseChain {
  if (!blockMapChain) {
    const steps = loadedPipelineSteps();
    blockMapChain = (steps.unified() as unknown as ParseChain)
      .use(steps.remarkParse)
      .use(steps.remarkGfm)
      .use(containerBlockSteps)
      .use(steps.remarkMath);
  }
  return blockMapChain;
}

export function isBlank(text: string): boolean {
  return text.replace(/[\s\u00a0\u200b]/g, '') === '';
}

/** The map from a parse of the whole body, without the kept maps. */
export function parseSpans(body: string): BlockSpan[] {
  // The parser drops a leading byte order mark and counts its offsets from after it.
  const parsed = withoutByteOrderMark(body);
  const mark = body.length - parsed.length;
  const processor = blockMapProcessor();
  const tree = processor.runSync(processor.parse(parsed), parsed);
  return tree.children.map((node, index) => {
    const parsedStart = node.position?.start.offset;
    const parsedEnd = node.position?.end.offset;
    const known = typeof parsedStart === 'number' && typeof parsedEnd === 'number';
    const start = known ? parsedStart + mark : -1;
    const end = known ? parsedEnd + mark : -1;
    return {
      index,
      type: node.type,
      editable: known && isEditableBlock(node as never, body.slice(start, end)),
      start,
      end,
    };
  });
}

// A whole parse of a long document takes seconds; an edit changes a few blocks.
// The last maps are kept, and a text that differs from one of them in one place
// is mapped by parsing only the changed blocks and their neighbours.
const recentMaps: { body: string; map: BlockSpan[] }[] = [];
const RECENT = 4;

const sameBlock = (x: BlockSpan, xBody: string, y: BlockSpan, yBody: string) =>
  x.type === y.type && xBody.slice(x.start, x.end) === yBody.slice(y.start, y.end);

/** The map of `body` from a known map of a nearby text, or null when the change is not local. */
function patchedMap(old: { body: string; map: BlockSpan[] }, body: string): BlockSpan[] | null {
  const { map } = old;
  if (map.length < 3 || map.some((span) => span.start < 0)) return null;
  const prefix = commonPrefix(old.body, body);
  const suffix = commonSuffix(old.body, body, Math.min(old.body.length, body.length) - prefix);
  const changeEnd = old.body.length - suffix;
  const delta = body.length - old.body.length;
  let first = map.findIndex((span) => span.end >= prefix);
  if (first < 0) return null;
  first = Math.max(0, first - 1);
  let last = -1;
  for (let i = map.length - 1; i >= 0; i--) {
    if (map[i].start <= changeEnd) {
      last = i;
      break;
    }
  }
  last = Math.min(map.length - 1, last + 1);
  if (last <= first || map[first].start > prefix || map[last].end < changeEnd) return null;
  const from = map[first].start;
  const to = map[last].end + delta;
  const window = body.slice(from, to);
  const spans = parseSpans(window).map((span) => ({ ...span, start: span.start + from, end: span.end + from }));
  if (spans.length === 0 || spans.some((span) => span.start < 0)) return null;
  // The blocks at both edges of the window must come out as they were, or the change reached past them.
  if (first > 0 || map[first].start < prefix) {
    if (!sameBlock(spans[0], body, map[first], old.body)) return null;
  }
  const lastOld = map[last];
  const lastNew = spans[spans.length - 1];
  if (lastOld.start >= changeEnd && !sameBlock(lastNew, body, { ...lastOld }, old.body)) return null;
  if (lastNew.end !== to) return null;
  const after = map.slice(last + 1).map((span) => ({ ...span, start: span.start + delta, end: span.end + delta }));
  return [...map.slice(0, first), ...spans, ...after].map((span, index) => ({ ...span, index }));
}

export function blockSourceMap(body: string): BlockSpan[] {
  const known = recentMaps.find((entry) => entry.body === body);
  if (known) return known.map;
  let map: BlockSpan[] | null = null;
  for (const entry of recentMaps) {
    map = patchedMap(entry, body);
    if (map) break;
  }
  map ??= parseSpans(body);
  recentMaps.unshift({ body, map });
  if (recentMaps.length > RECENT) recentMaps.pop();
  return map;
}

function editableSpan(body: string, index: number): BlockSpan | null {
  const span = blockSourceMap(body)[index];
  return span && span.editable && span.start >= 0 ? span : null;
}

/** The editable block at `index` gets `markdown` (trailing line breaks stripped) as its source. */
export function replaceBlockSource(text: string, index: number, markdown: string): string | null {
  const { prefix, body } = splitFrontMatter(text);
  const span = editableSpan(body, index);
  if (!span) return null;
  const source = withLineBreaksOf(body, markdown.replace(/[\r\n]+$/, ''));
  return prefix + body.slice(0, span.start) + source + body.slice(span.end);
}

/**
 * `replaceBlockSource` for a source that ends in a new block: a blank line is put between it and
 * the block that follows it directly, so the new block stays a block of its own.
 */
export function replaceBlockSourceApart(text: string, index: number, markdown: string): string | null {
  const { prefix, body } = splitFrontMatter(text);
  const span = editableSpan(body, index);
  if (!span) return null;
  const next = replaceBlockSource(text, index, markdown);
  if (next === null) return null;
  const after = body.slice(span.end);
  if (!/^[ \t]*\r?\n[ \t]*\S/.test(after)) return next;
  const end = prefix.length + span.start + withLineBreaksOf(body, markdown.replace(/[\r\n]+$/, '')).length;
  return next.slice(0, end) + withLineBreaksOf(body, '\n') + next.slice(end);
}

/** The text with an empty paragraph at its end, unless its last block already is an empty editable one. */
export function appendEmptyBlock(text: string): { raw: string; index: number; appended: boolean } {
  const { prefix, body } = splitFrontMatter(text);
  const map = blockSourceMap(body);
  const last = map[map.length - 1];
  if (last && last.editable && isBlank(body.slice(last.start, last.end))) {
    return { raw: text, index: last.index, appended: false };
  }
  const trimmed = body.replace(/[\r\n]+$/, '');
  const added = withLineBreaksOf(body, (trimmed ? '\n\n' : '') + emptyBlockPlaceholder + '\n');
  const raw = prefix + trimmed + added;
  return { raw, index: map.length, appended: true };
}

const listMarker = /^(\s*)([-*+]|\d{1,9}[.)])(?:[ \t]+(?:\[[ xX]?\][ \t]*)?)?/;

/** A heading, list or quote becomes a paragraph; the rest of a list or quote stays as it was. */
export function unwrapBlockToParagraph(text: string, index: number): string | null {
  const { prefix, body } = splitFrontMatter(text);
  const span = editableSpan(body, index);
  if (!span) return null;
  const source = body.slice(span.start, span.end);
  let result: string;
  if (span.type === 'heading') {
    result = source.replace(/^#{1,6}[ \t]+/, '').replace(/[ \t]+#+[ \t]*$/, '');
    if (/^#{1,6}$/.test(result.trim())) result = '';
  } else if (span.type === 'list' || span.type === 'blockquote') {
    const [first, ...rest] = source.split('\n');
    const head = span.type === 'list' ? first.replace(listMarker, '') : first.replace(/^[ \t]*>[ \t]?/, '');
    result = rest.length > 0 ? `${head}\n\n${rest.join('\n')}` : head;
  } else return null;
  if (isBlank(result)) result = emptyBlockPlaceholder;
  return prefix + body.slice(0, span.start) + withLineBreaksOf(body, result) + body.slice(span.end);
}

/** The block joins the end of the block before it; the gap between them goes. */
export function mergeBlockWithPrevious(text: string, index: number): string | null {
  if (index <= 0) return null;
  const { prefix, body } = splitFrontMatter(text);
  const map = blockSourceMap(body);
  const later = map[index];
  const earlier = map[index - 1];
  if (!later?.editable || !earlier?.editable || later.start < 0 || earlier.start < 0) return null;
  // A fence keeps its closing line: the text would otherwise fall outside it.
  if (earlier.type === 'code') return null;
  let tail = body.slice(later.start, later.end);
  if (isBlank(tail)) tail = '';
  const lines = body.slice(earlier.start, earlier.end).split('\n');
  // A heading's underline or closing hashes stay after its text.
  let last = lines.length - 1;
  let closing = '';
  if (earlier.type === 'heading' && last > 0 && /^[ \t]*(?:=+|-+)[ \t]*\r?$/.test(lines[last])) last--;
  else if (earlier.type === 'heading') {
    const m = /[ \t]+#+[ \t]*(\r?)$/.exec(lines[last]);
    if (m) {
      closing = lines[last].slice(m.index);
      lines[last] = lines[last].slice(0, m.index);
    }
  }
  const cr = lines[last].endsWith('\r') && last < lines.length - 1 ? '\r' : '';
  if (cr) lines[last] = lines[last].slice(0, -1);
  if (lines[last] === emptyBlockPlaceholder) lines[last] = '';
  lines[last] += tail + closing + cr;
  let merged = lines.join('\n');
  if (isBlank(merged)) merged = emptyBlockPlaceholder;
  return prefix + body.slice(0, earlier.start) + merged + body.slice(later.end);
}

export function deleteBlock(text: string, index: number): string | null {
  const { prefix, body } = splitFrontMatter(text);
  const map = blockSourceMap(body);
  const span = map[index];
  if (!span?.editable || span.start < 0) return null;
  const before = map[index - 1];
  let next: string;
  if (index > 0 && before && before.end >= 0) next = body.slice(0, before.end) + body.slice(span.end);
  else next = body.slice(0, span.start) + body.slice(span.end).replace(/^\s+/, '');
  if (next.trim() === '') next = emptyBlockPlaceholder + '\n';
  return prefix + next;
}

// A line of a block that holds only its markers and the placeholder.
const placeholderLine = /^([ \t]*(?:(?:[-*+]|\d{1,9}[.)]|>|#{1,6})(?:[ \t]+\[[ xX]\])?[ \t]*)*)\u00a0[ \t]*$/gm;

/**
 * The text without the placeholders that only held a caret, in the blocks at `indexes` (all when
 * not given): an empty paragraph goes with the gap before it, a line of an empty heading, item or
 * quote keeps just its markers. `removed` lists the indexes of the paragraphs that went.
 */
export function settlePlaceholders(text: string, indexes?: number[]): { text: string; removed: number[] } {
  const { prefix, body } = splitFrontMatter(text);
  if (!body.includes(emptyBlockPlaceholder)) return { text, removed: [] };
  const map = blockSourceMap(body);
  let out = body;
  const removed: number[] = [];
  for (let i = map.length - 1; i >= 0; i--) {
    const span = map[i];
    if (!span.editable || span.start < 0 || (indexes && !indexes.includes(i))) continue;
    const source = body.slice(span.start, span.end);
    if (!source.includes(emptyBlockPlaceholder)) continue;
    if (span.type === 'paragraph' && isBlank(source)) {
      const before = map[i - 1];
      if (before && before.end >= 0) out = out.slice(0, before.end) + out.slice(span.end);
      else out = out.slice(0, span.start) + out.slice(span.end).replace(/^\s+/, '');
      removed.unshift(i);
      continue;
    }
    const settled = source.replace(placeholderLine, (_line, markers: string) => markers.trimEnd());
    out = out.slice(0, span.start) + settled + out.slice(span.end);
  }
  if (isBlank(out)) out = '';
  return { text: prefix + out, removed };
}
