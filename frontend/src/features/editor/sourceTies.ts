// Ties a rendered block's DOM to the bytes of its Markdown source: every text character to the
// source characters it came from, every formatting element, item and check box to its span.
// Taken before the user changes the block; a commit then rewrites only the source spans of
// what changed, so every byte the user did not touch keeps its form.

import {
  escapeInlineText,
  escapeLineStart,
  inlineToMarkdown,
  parsePlain,
  referenceDefinitions,
  rendersBlockAs,
} from './serializer';
import { commonPrefix, commonSuffix } from './sourceSplice';
import { textHunks } from './textDiff';

interface CharTie {
  start: number;
  end: number;
}

interface TextTie {
  parent: Node | null;
  value: string;
  /** Per character of `value`; null where the character stands for no source (layout whitespace). */
  chars: (CharTie | null)[];
  code: boolean;
}

interface ElementTie {
  parent: Node | null;
  start: number;
  end: number;
  /** Where the content stands inside the element's markup. */
  innerStart: number;
  innerEnd: number;
  /** For a check box: the offset of the character inside its brackets, and its state. */
  box?: { at: number; checked: boolean };
  /** The element has no node of its own in the source (a highlighting span): only its content counts. */
  transparent: boolean;
  /** For a reference link: its form (`[text][label]` full, `[label][]` collapsed, `[label]` shortcut). */
  reference?: string;
}

export interface BlockTies {
  source: string;
  texts: Map<Text, TextTie>;
  elements: Map<Element, ElementTie>;
  /** The block's text as shown, an atom standing as one character, each tied where it can be. */
  shown: { text: string; ties: (CharTie | null)[]; tags: string[][] };
}

interface MdNode {
  type: string;
  value?: string;
  checked?: boolean | null;
  referenceType?: string;
  children?: MdNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

const ZWSP = '\u200b';
const NB = '\u00a0';
const rawKinds = new Set(['inlineMath', 'footnoteReference', 'image', 'imageReference', 'wikilink', 'html']);

const tagTypes: Record<string, string[]> = {
  STRONG: ['strong'],
  B: ['strong'],
  EM: ['emphasis'],
  I: ['emphasis'],
  DEL: ['delete'],
  S: ['delete'],
  MARK: ['mark', 'highlight'],
  A: ['link', 'linkReference'],
  CODE: ['inlineCode', 'code'],
  LI: ['listItem'],
  UL: ['list'],
  OL: ['list'],
  P: ['paragraph'],
  BLOCKQUOTE: ['blockquote'],
};

const span = (node: MdNode) => {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  return typeof start === 'number' && typeof end === 'number' ? { start, end } : null;
};

let decoder: HTMLTextAreaElement | null = null;
function decodeEntity(entity: string): string {
  decoder ??= document.createElement('textarea');
  decoder.innerHTML = entity;
  return decoder.value;
}

/** Each character of `value` tied to the stretch of `source` (from `from` to `to`) it was read from. */
function tieValue(value: string, source: string, from: number, to: number): CharTie[] | null {
  const out: CharTie[] = [];
  let at = from;
  for (const ch of value) {
    let tied: CharTie | null = null;
    while (at < to && !tied) {
      if (source.startsWith(ch, at)) tied = { start: at, end: at + ch.length };
      else if (source[at] === '\\' && source.startsWith(ch, at + 1)) tied = { start: at, end: at + 1 + ch.length };
      else if (source[at] === '&') {
        const m = /^&(?:#\d{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});/.exec(source.slice(at, at + 40));
        if (m && decodeEntity(m[0]) === ch) tied = { start: at, end: at + m[0].length };
        else at++;
      } else if (ch === ' ' && source[at] === '\n') {
        // Inline code reads a line end as a space.
        tied = { start: at, end: at + 1 };
      } else at++;
    }
    if (!tied) return null;
    out.push(tied);
    at = tied.end;
    // A character outside the basic plane is two code units of `value`.
    if (ch.length === 2) out.push(tied);
  }
  return out;
}

type Leaf = { kind: 'char'; ch: string; tie: CharTie; code: boolean } | { kind: 'atom'; start: number; end: number };

interface Container {
  type: string;
  start: number;
  end: number;
  innerStart: number;
  innerEnd: number;
  checked?: boolean | null;
  reference?: string;
}

interface WikiData {
  data?: { hProperties?: { dataRaw?: string } };
}

/**
 * Gives the nodes that the wiki-link and highlight steps made (which carry no offsets) the
 * offsets of their text in `source`, found in order from `from`. False when one is not found.
 */
function fillOffsets(node: MdNode, source: string, from: number, to: number): boolean {
  let at = from;
  for (const child of node.children ?? []) {
    const known = span(child);
    if (known) {
      if (child.children && !fillOffsets(child, source, known.start, known.end)) return false;
      at = known.end;
      continue;
    }
    let start: number;
    let end: number;
    if (child.type === 'text') {
      const chars = tieValue(child.value ?? '', source, at, to);
      if (!chars) return false;
      if (chars.length === 0) {
        start = end = at;
      } else {
        start = chars[0].start;
        end = chars[chars.length - 1].end;
      }
    } else if (child.type === 'wikilink') {
      const raw = `[[${(child as WikiData).data?.hProperties?.dataRaw ?? ''}]]`;
      start = source.indexOf(raw, at);
      if (start < 0 || start >= to) return false;
      end = start + raw.length;
    } else if (child.type === 'mark') {
      start = source.indexOf('==', at);
      if (start < 0 || start >= to) return false;
      if (!fillOffsets(child, source, start + 2, to)) return false;
      const last = child.children?.length ? span(child.children[child.children.length - 1]) : null;
      const close = source.indexOf('==', last ? last.end : start + 2);
      if (close < 0 || close >= to) return false;
      end = close + 2;
    } else return false;
    child.position = { start: { offset: start }, end: { offset: end } };
    at = end;
  }
  return true;
}

/** Definitions for the footnote calls of a block, whose own definitions stand elsewhere. */
function footnoteDefinitions(el: Element): string {
  const labels = new Set<string>();
  el.querySelectorAll('[data-qn-raw]').forEach((atom) => {
    const m = /^\[\^([^\]\s]+)\]$/.exec(atom.getAttribute('data-qn-raw') ?? '');
    if (m) labels.add(m[1]);
  });
  return [...labels].map((label) => `\n\n[^${label}]: x`).join('');
}

/** The source's visible characters and atoms in order, and its container nodes with their spans. */
function sourceLeaves(source: string, definitions: string): { leaves: Leaf[]; containers: Container[] } | null {
  const tree = parsePlain(source + definitions) as unknown as MdNode | null;
  if (!tree || !fillOffsets(tree, source + definitions, 0, (source + definitions).length)) return null;
  const leaves: Leaf[] = [];
  const containers: Container[] = [];
  let failed = false;
  const visit = (node: MdNode) => {
    if (failed) return;
    const at = span(node);
    if (at && at.start >= source.length) return;
    if (rawKinds.has(node.type)) {
      if (!at) failed = true;
      else leaves.push({ kind: 'atom', ...at });
      return;
    }
    if (node.type === 'text' || node.type === 'inlineCode' || node.type === 'code') {
      if (!at) {
        failed = true;
        return;
      }
      let from = at.start;
      let to = at.end;
      if (node.type === 'inlineCode') {
        const open = /^`+/.exec(source.slice(at.start, at.end))?.[0].length ?? 0;
        from += open;
        to -= open;
        containers.push({ type: node.type, ...at, innerStart: from, innerEnd: to });
      } else if (node.type === 'code') {
        // A fenced block's code starts on the line after its fence; an indented one's at once.
        const fenced = /^[ \t]*(?:```|~~~)/.test(source.slice(at.start, at.end));
        const firstLine = source.indexOf('\n', at.start);
        if (fenced) from = firstLine < 0 || firstLine >= at.end ? at.end : firstLine + 1;
        containers.push({ type: node.type, ...at, innerStart: from, innerEnd: to });
      }
      const chars = tieValue(node.value ?? '', source, from, to);
      if (!chars) {
        failed = true;
        return;
      }
      const code = node.type !== 'text';
      for (let i = 0; i < chars.length; i++)
        leaves.push({ kind: 'char', ch: (node.value ?? '')[i], tie: chars[i], code });
      return;
    }
    if (node.type === 'break') return;
    const children = node.children ?? [];
    if (at && node.type !== 'root') {
      const first = children.length ? span(children[0]) : null;
      const last = children.length ? span(children[children.length - 1]) : null;
      containers.push({
        type: node.type,
        ...at,
        innerStart: first?.start ?? at.start,
        innerEnd: last?.end ?? at.end,
        checked: node.checked,
        reference: node.type === 'linkReference' ? node.referenceType : undefined,
      });
    }
    children.forEach(visit);
  };
  visit(tree);
  return failed ? null : { leaves, containers };
}

const inlineTags = new Set(['STRONG', 'B', 'EM', 'I', 'DEL', 'S', 'MARK', 'A']);

const isSpace = (ch: string) => /[\s\u00a0]/.test(ch);
const isBlankChar = (ch: string) => ch === ' ' || ch === '\u00a0';

/** The block's DOM tied to its source, or null when the two cannot be lined up. */
export function tieBlock(el: Element, source: string): BlockTies | null {
  const parsed = sourceLeaves(source, referenceDefinitions(el) + footnoteDefinitions(el));
  if (!parsed) return null;
  const { leaves, containers } = parsed;
  const texts = new Map<Text, TextTie>();
  const elements = new Map<Element, ElementTie>();
  let li = 0;
  let failed = false;
  // Element -> the source stretch of its first and last tied character.
  const reach = new Map<Element, { first: number; last: number }>();
  const note = (node: Node, tie: CharTie) => {
    for (let up = node.parentElement; up && up !== el.parentElement; up = up.parentElement) {
      const r = reach.get(up);
      if (r) r.last = tie.end;
      else reach.set(up, { first: tie.start, last: tie.end });
      if (up === el) break;
    }
  };
  const visit = (node: Node) => {
    if (failed) return;
    if (node.nodeType === 3) {
      const text = node as Text;
      const value = text.data;
      const chars: (CharTie | null)[] = [];
      let code = false;
      for (let k = 0; k < value.length; k++) {
        const ch = value[k];
        const leaf = leaves[li];
        if (ch === ZWSP) chars.push(null);
        // A blank the view adds (after a check box) before the blank the source has.
        else if (leaf?.kind === 'char' && leaf.ch !== ch && isBlankChar(ch) && value[k + 1] === leaf.ch)
          chars.push(null);
        else if (leaf?.kind === 'char' && (leaf.ch === ch || (isBlankChar(ch) && isBlankChar(leaf.ch)))) {
          chars.push(leaf.tie);
          code ||= leaf.code;
          note(text, leaf.tie);
          li++;
        } else if (isSpace(ch)) chars.push(null);
        else if (leaf?.kind === 'char' && isSpace(leaf.ch)) {
          // Whitespace the view does not show (a line end folded away): the source keeps it.
          li++;
          while (leaves[li]?.kind === 'char' && isSpace((leaves[li] as { ch: string }).ch)) li++;
          const next = leaves[li];
          if (next?.kind === 'char' && next.ch === ch) {
            chars.push(next.tie);
            note(text, next.tie);
            li++;
          } else failed = true;
        } else failed = true;
      }
      texts.set(text, { parent: text.parentNode, value, chars, code });
      return;
    }
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (element.hasAttribute('data-qn-raw') || element.hasAttribute('data-wikilink')) {
      // Blank source characters may stand between the text before and an atom.
      while (leaves[li]?.kind === 'char' && isSpace((leaves[li] as { ch: string }).ch)) li++;
      const leaf = leaves[li];
      if (leaf?.kind !== 'atom') {
        failed = true;
        return;
      }
      li++;
      const tie = { start: leaf.start, end: leaf.end };
      note(element, tie);
      elements.set(element, {
        parent: element.parentNode,
        start: leaf.start,
        end: leaf.end,
        innerStart: leaf.start,
        innerEnd: leaf.end,
        transparent: false,
      });
      return;
    }
    element.childNodes.forEach(visit);
  };
  el.childNodes.forEach(visit);
  while (leaves[li]?.kind === 'char' && isSpace((leaves[li] as { ch: string }).ch)) li++;
  if (failed || li !== leaves.length) return null;
  // Elements: each to the innermost source node of its kind around its characters.
  for (const [element, r] of reach) {
    if (element === el || elements.has(element)) continue;
    const types = tagTypes[element.tagName];
    const parent = element.parentNode;
    if (!types) {
      elements.set(element, {
        parent,
        start: r.first,
        end: r.last,
        innerStart: r.first,
        innerEnd: r.last,
        transparent: true,
      });
      continue;
    }
    let best: Container | null = null;
    for (const c of containers) {
      if (!types.includes(c.type) || c.start > r.first || c.end < r.last) continue;
      if (!best || c.end - c.start < best.end - best.start) best = c;
    }
    if (!best) return null;
    elements.set(element, { parent, ...best, transparent: false });
  }
  // Elements with no text of their own (line breaks, empty spans) are kept but have no place.
  el.querySelectorAll('*').forEach((element) => {
    if (!elements.has(element) && !reach.has(element))
      elements.set(element, {
        parent: element.parentNode,
        start: -1,
        end: -1,
        innerStart: -1,
        innerEnd: -1,
        transparent: true,
      });
  });
  // Check boxes: the character inside the brackets of their item's first line.
  el.querySelectorAll('li').forEach((item) => {
    const box = item.querySelector(':scope > input[type=checkbox], :scope > p > input[type=checkbox]');
    const tie = elements.get(item);
    if (!box || !tie) return;
    const m = /^[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+\[([ xX])\]/.exec(source.slice(tie.start, tie.end));
    if (!m) return;
    const at = tie.start + m[0].length - 2;
    elements.set(box, {
      parent: box.parentNode,
      start: at,
      end: at + 1,
      innerStart: at,
      innerEnd: at + 1,
      box: { at, checked: m[1] !== ' ' },
      transparent: false,
    });
  });
  return { source, texts, elements, shown: shownText(el, texts, elements) };
}

interface Replacement {
  from: number;
  to: number;
  text: string;
  /** Typed text, escaped on the second attempt when it would read as markup. */
  typed: boolean;
  code: boolean;
  /** Whole source lines, written as they are. */
  lines?: boolean;
}

const ATOM = '\ue001';
const shownTags = new Set(['A', 'CODE', 'STRONG', 'B', 'EM', 'I', 'DEL', 'S', 'MARK']);

/** The block's text in order (atoms as one character), with ties where known and the inline tags around each character. */
function shownText(
  el: Element,
  texts?: Map<Text, TextTie>,
  elements?: Map<Element, ElementTie>,
): { text: string; ties: (CharTie | null)[]; tags: string[][] } {
  let text = '';
  const ties: (CharTie | null)[] = [];
  const tags: string[][] = [];
  const around = (node: Node) => {
    const out: string[] = [];
    for (let up = node.parentElement; up && up !== el; up = up.parentElement)
      if (shownTags.has(up.tagName)) out.push(up.tagName);
    return out;
  };
  const visit = (node: Node) => {
    if (node.nodeType === 3) {
      const tie = texts?.get(node as Text);
      const value = (node as Text).data;
      const tagsHere = around(node);
      for (let k = 0; k < value.length; k++) {
        if (value[k] === ZWSP) continue;
        text += value[k] === NB ? ' ' : value[k];
        ties.push(tie && tie.value === value ? tie.chars[k] : null);
        tags.push(tagsHere);
      }
      return;
    }
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (element.hasAttribute('data-qn-raw') || element.hasAttribute('data-wikilink')) {
      const tie = elements?.get(element);
      text += ATOM;
      ties.push(tie ? { start: tie.start, end: tie.end } : null);
      tags.push(around(element));
      return;
    }
    element.childNodes.forEach(visit);
  };
  el.childNodes.forEach(visit);
  return { text, ties, tags };
}

/**
 * The block's source with the stretches of changed text spliced in, found by comparing the text
 * shown now with the text shown before: it holds however the web view restructured the block
 * while typing (a link moved inside inline code). Null when a change has no place.
 */
function spliceShownText(el: Element, ties: BlockTies, escape: boolean): string | null {
  const before = ties.shown;
  const now = shownText(el);
  if (now.text === before.text) return ties.source;
  const hunks = textHunks(before.text, now.text);
  if (!hunks) return null;
  const edits: { from: number; to: number; text: string }[] = [];
  for (const hunk of hunks) {
    const inserted = now.text.slice(hunk.newFrom, hunk.newTo);
    if (inserted.includes(ATOM)) return null;
    const removed = before.ties.slice(hunk.from, hunk.to).filter((c): c is CharTie => c !== null);
    let from: number;
    let to: number;
    if (removed.length) {
      from = removed[0].start;
      to = removed[removed.length - 1].end;
    } else if (inserted.trim() === '' && hunk.to > hunk.from) {
      // Only layout blanks went: nothing of the source.
      continue;
    } else {
      const earlier = before.ties.slice(0, hunk.from).filter((c): c is CharTie => c !== null);
      const later = before.ties.slice(hunk.to).find((c) => c !== null);
      if (earlier.length) {
        const last = earlier[earlier.length - 1];
        from = last.end;
        // Out of the markup that ends there and that the typed text is not inside of now.
        const typedTags = now.tags[hunk.newFrom] ?? [];
        const charTags = before.tags[before.ties.lastIndexOf(last)] ?? [];
        for (const tag of charTags) {
          if (typedTags.includes(tag)) break;
          const host = [...ties.elements].find(([e, t]) => e.tagName === tag && t.innerEnd === from && t.start >= 0);
          if (!host) break;
          from = host[1].end;
        }
      } else if (later) from = later.start;
      else return null;
      to = from;
    }
    const code = (now.tags[hunk.newFrom] ?? []).includes('CODE');
    let text = typedText(inserted);
    if (escape && !code) text = escapeInlineText(text);
    if (escape && !code && atLineStart(ties.source, from)) text = escapeLineStart(text);
    edits.push({ from, to, text });
  }
  edits.unshift(...referenceLabelEdits(ties, edits, (element) => el.contains(element)));
  edits.sort((a, b) => a.from - b.from || a.to - b.to);
  for (let k = 1; k < edits.length; k++) if (edits[k].from < edits[k - 1].to) return null;
  let out = ties.source;
  for (let k = edits.length - 1; k >= 0; k--)
    out = out.slice(0, edits[k].from) + edits[k].text + out.slice(edits[k].to);
  return out;
}

/** What the user typed, as it goes into the file: the web view's no-break spaces are spaces. */
function typedText(text: string): string {
  return text.replaceAll(ZWSP, '').replace(/\u00a0/g, ' ');
}

function tieBounds(tie: TextTie): { start: number; end: number } | null {
  const tied = tie.chars.filter((c): c is CharTie => c !== null);
  return tied.length ? { start: tied[0].start, end: tied[tied.length - 1].end } : null;
}

/** Where a node's source starts and ends, when it has a place of its own. */
function placeOf(ties: BlockTies, node: Node): { start: number; end: number } | null {
  if (node.nodeType === 3) {
    const tie = ties.texts.get(node as Text);
    return tie ? tieBounds(tie) : null;
  }
  const tie = ties.elements.get(node as Element);
  return tie && tie.start >= 0 ? { start: tie.start, end: tie.end } : null;
}

/**
 * A collapsed (`[label][]`) or shortcut (`[label]`) reference whose text was edited would lose its
 * definition, its text being its label: the label it had is written out (`[new text][label]`).
 */
function referenceLabelEdits(
  ties: BlockTies,
  edits: { from: number; to: number; text: string }[],
  kept: (element: Element) => boolean,
): { from: number; to: number; text: string }[] {
  const out: { from: number; to: number; text: string }[] = [];
  for (const [element, tie] of ties.elements) {
    if ((tie.reference !== 'collapsed' && tie.reference !== 'shortcut') || !kept(element)) continue;
    const changed = edits.some(
      (e) => e.from >= tie.innerStart && e.to <= tie.innerEnd && (e.to > e.from || e.text !== ''),
    );
    if (!changed) continue;
    const source = ties.source.slice(tie.start, tie.end);
    if (tie.reference === 'collapsed' && source.endsWith('][]'))
      out.push({ from: tie.end - 1, to: tie.end - 1, text: source.slice(1, -3) });
    else if (tie.reference === 'shortcut' && source.endsWith(']'))
      out.push({ from: tie.end, to: tie.end, text: `[${source.slice(1, -1)}]` });
  }
  return out;
}

/**
 * The block's source with the user's changes spliced in at their places: changed characters of
 * the text, removed elements, and new nodes serialized where they stand. Null when a change has
 * no place in the source; `escape` is the second attempt, with typed markup characters escaped.
 */
function splice(el: Element, ties: BlockTies, escape: boolean): string | null {
  const edits: Replacement[] = [];
  const present = new Set<Node>();
  const stable = (node: Node): boolean => {
    if (node === el) return true;
    const tie = node.nodeType === 3 ? ties.texts.get(node as Text) : ties.elements.get(node as Element);
    return !!tie && node.parentNode === tie.parent && !!node.parentNode && stable(node.parentNode);
  };
  // Where new nodes go that stand at the start or the end of `parent`'s content.
  const innerEdge = (parent: Node, atEnd: boolean): number | null => {
    if (parent === el) {
      const all = [...ties.texts.values()].map(tieBounds).filter((b) => b !== null);
      const atoms = [...ties.elements.values()].filter((t) => !t.box);
      const starts = [...all.map((b) => b!.start), ...atoms.map((t) => t.start)];
      const ends = [...all.map((b) => b!.end), ...atoms.map((t) => t.end)];
      if (!starts.length) return null;
      return atEnd ? Math.max(...ends) : Math.min(...starts);
    }
    const tie = ties.elements.get(parent as Element);
    if (!tie || tie.innerStart < 0) return null;
    return atEnd ? tie.innerEnd : tie.innerStart;
  };
  let failed = false;
  const walk = (parent: Node) => {
    const children = Array.from(parent.childNodes);
    let i = 0;
    while (i < children.length && !failed) {
      const child = children[i];
      if (stable(child)) {
        present.add(child);
        if (child.nodeType === 3) textEdit(child as Text);
        else if (child.nodeType === 1) {
          const tie = ties.elements.get(child as Element)!;
          if (tie.box) {
            const checked = (child as HTMLInputElement).checked;
            if (checked !== tie.box.checked)
              edits.push({
                from: tie.box.at,
                to: tie.box.at + 1,
                text: checked ? 'x' : ' ',
                typed: false,
                code: false,
              });
          } else if (
            child instanceof Element &&
            (child.hasAttribute('data-qn-raw') || child.hasAttribute('data-wikilink'))
          ) {
            if (
              (child.getAttribute('data-qn-shown') ?? child.textContent) !== child.textContent ||
              child.hasAttribute('data-wikilink')
            ) {
              const md = inlineToMarkdown(child);
              if (md !== ties.source.slice(tie.start, tie.end))
                edits.push({ from: tie.start, to: tie.end, text: md, typed: false, code: false });
            }
          } else walk(child);
        }
        i++;
        continue;
      }
      // A run of new nodes: serialized whole, where the stable node before (or after) it ends.
      let j = i;
      while (j < children.length && !stable(children[j])) j++;
      const run = children.slice(i, j);
      // Right after the node before, or right before the node after; past nodes without a place.
      const placed = (k: number) => (k >= 0 && k < children.length ? placeOf(ties, children[k]) : null);
      let at: number | null = placed(i - 1)?.end ?? placed(j)?.start ?? null;
      for (let k = i - 2; at === null && k >= 0; k--) at = placed(k)?.end ?? null;
      for (let k = j + 1; at === null && k < children.length; k++) at = placed(k)?.start ?? null;
      at ??= innerEdge(parent, false);
      if (at === null) {
        failed = true;
        return;
      }
      // Lines pasted at an item's end: the web view nests them as items inside it; they are the
      // items after it.
      const blank = (n: Node) => n.nodeType === 3 && (n.nodeValue ?? '').trim() === '';
      const list = parent.parentNode;
      let items: ReturnType<typeof newItems> | undefined;
      if (
        (parent as Element).tagName === 'LI' &&
        list &&
        run.some((n) => n.nodeName === 'LI') &&
        run.every((n) => n.nodeName === 'LI' || blank(n)) &&
        children.slice(j).every(blank)
      ) {
        const siblings = Array.from(list.childNodes);
        const at = siblings.indexOf(parent as ChildNode) + 1;
        items = newItems(ties, [...siblings.slice(0, at), ...run], at, at + run.length, escape);
      } else if ((parent as Element).tagName === 'UL' || (parent as Element).tagName === 'OL') {
        items = newItems(ties, children, i, j, escape);
      }
      if (items !== undefined) {
        if (!items) {
          failed = true;
          return;
        }
        edits.push({ ...items, typed: false, code: false, lines: true });
        i = j;
        continue;
      }
      const md = run.map((node) => serializeNew(node, escape)).join('');
      if (md !== '') edits.push({ from: at, to: at, text: md, typed: false, code: false });
      i = j;
    }
  };
  // The inline element (bold, link, ...) that `node` ends (or starts), when blanks there belong outside it.
  const edgeHost = (node: Text, atEnd: boolean): ElementTie | null => {
    let host: Node = node;
    let tie: ElementTie | null = null;
    while (host.parentNode && host.parentNode !== el) {
      const parent = host.parentNode as Element;
      const siblings = Array.from(parent.childNodes).filter(
        (n) => n.nodeType !== 3 || (n.nodeValue ?? '').replaceAll(ZWSP, '') !== '',
      );
      if ((atEnd ? siblings[siblings.length - 1] : siblings[0]) !== host) break;
      const parentTie = ties.elements.get(parent);
      if (!inlineTags.has(parent.tagName) || !parentTie || parentTie.start < 0) break;
      tie = parentTie;
      host = parent;
    }
    return tie;
  };
  const textEdit = (node: Text) => {
    const tie = ties.texts.get(node)!;
    const old = tie.value;
    let now = node.data;
    if (old === now) return;
    // A blank typed or left at the edge of bold or a link is written outside its markers.
    const trail = /[ \u00a0]+$/.exec(now)?.[0] ?? '';
    const lead = /^[ \u00a0]+/.exec(now)?.[0] ?? '';
    const endHost = trail && !/[ \u00a0]$/.test(old) ? edgeHost(node, true) : null;
    const startHost = lead && !/^[ \u00a0]/.test(old) && lead !== now ? edgeHost(node, false) : null;
    if (endHost) {
      now = now.slice(0, now.length - trail.length);
      edits.push({ from: endHost.end, to: endHost.end, text: ' '.repeat(trail.length), typed: false, code: false });
    }
    if (startHost) {
      now = now.slice(lead.length);
      edits.push({
        from: startHost.start,
        to: startHost.start,
        text: ' '.repeat(lead.length),
        typed: false,
        code: false,
      });
    }
    if (old === now) return;
    // Typing beside the placeholder of an empty block or item takes its place.
    const tied = tie.chars.filter((c): c is CharTie => c !== null);
    if (
      tied.length === 1 &&
      ties.source.slice(tied[0].start, tied[0].end) === NB &&
      now.replace(/[\s\u00a0\u200b]/g, '') !== ''
    ) {
      edits.push({ from: tied[0].start, to: tied[0].end, text: typedText(now).trim(), typed: true, code: tie.code });
      return;
    }
    // A blank the web view turned into a no-break space beside the typing is no change.
    const plain = (text: string) => text.replace(/\u00a0/g, ' ');
    const p = commonPrefix(plain(old), plain(now));
    const s = commonSuffix(plain(old), plain(now), Math.min(old.length, now.length) - p);
    const inserted = typedText(now.slice(p, now.length - s));
    const removed = tie.chars.slice(p, old.length - s).filter((c): c is CharTie => c !== null);
    let from: number;
    let to: number;
    if (removed.length) {
      from = removed[0].start;
      to = removed[removed.length - 1].end;
    } else {
      const earlier = tie.chars.slice(0, p).filter((c): c is CharTie => c !== null);
      const later = tie.chars.slice(old.length - s).filter((c): c is CharTie => c !== null);
      if (earlier.length) from = earlier[earlier.length - 1].end;
      else if (later.length) from = later[0].start;
      else {
        failed = true;
        return;
      }
      to = from;
    }
    if (inserted === '' && removed.length === 0) return;
    edits.push({ from, to, text: inserted, typed: true, code: tie.code });
  };
  walk(el);
  if (failed) return null;
  // What is gone: removed text and elements take their source with them (once, at the outermost).
  const coveredBy = (parent: Node | null) => {
    const tie = parent && parent !== el ? ties.elements.get(parent as Element) : undefined;
    return !!tie && !tie.transparent && !present.has(parent!);
  };
  const gone = (node: Node, tie: { parent: Node | null }) => !present.has(node) && !coveredBy(tie.parent);
  for (const [node, tie] of ties.texts) {
    if (!gone(node, tie)) continue;
    const b = tieBounds(tie);
    if (b) edits.push({ from: b.start, to: b.end, text: '', typed: false, code: false });
  }
  for (const [node, tie] of ties.elements) {
    if (!gone(node, tie) || tie.transparent || tie.start < 0) continue;
    if (tie.box) return null;
    let from = tie.start;
    // An item goes with the line break before it, or the list would come apart.
    if (node.tagName === 'LI') {
      while (from > 0 && (ties.source[from - 1] === ' ' || ties.source[from - 1] === '\t')) from--;
      if (ties.source[from - 1] === '\n') from--;
      if (ties.source[from - 1] === '\r') from--;
    }
    edits.push({ from, to: tie.end, text: '', typed: false, code: false });
  }
  // Parents that went but whose children were tied one by one (transparent ones) are covered above.
  // A label goes first: a blank typed at a shortcut reference's end is written after it.
  const labels = referenceLabelEdits(ties, edits, (element) => present.has(element));
  edits.unshift(...labels.map((e) => ({ ...e, typed: false, code: false })));
  edits.sort((a, b) => a.from - b.from || a.to - b.to);
  for (let k = 1; k < edits.length; k++) if (edits[k].from < edits[k - 1].to) return null;
  let out = ties.source;
  for (let k = edits.length - 1; k >= 0; k--) {
    const e = edits[k];
    let text = escape && e.typed && !e.code ? escapeInlineText(e.text) : e.text;
    if (escape && e.typed && !e.code && atLineStart(ties.source, e.from)) text = escapeLineStart(text);
    // A line typed inside an item or quote goes on under it, as the block's other lines do.
    if (text.includes('\n') && !e.code && !e.lines) {
      const under = continuationAt(ties.source, e.from);
      text = text
        .split('\n')
        .map((line, k) => (k === 0 ? line : under + (escape ? escapeLineStart(line) : line)))
        .join('\n');
    }
    out = out.slice(0, e.from) + text + out.slice(e.to);
  }
  return out;
}

/** What the lines of an item or quote start with after their first, read from the line holding `at`. */
function continuationAt(source: string, at: number): string {
  const line = source.slice(source.lastIndexOf('\n', at - 1) + 1, at);
  const m = /^([ \t]*(?:>[ \t]?)*[ \t]*)((?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?/.exec(line)!;
  return m[1] + ' '.repeat(m[2]?.length ?? 0);
}

/** Whether `at` is where a line's text starts, after any quote markers, list marker and box. */
function atLineStart(source: string, at: number): boolean {
  const line = source.slice(source.lastIndexOf('\n', at - 1) + 1, at);
  return /^[ \t]*(?:>[ \t]?)*[ \t]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?$/.test(line);
}

/**
 * New items of a list (from a paste or a list operation) as source lines after the item before
 * them, with its marker (numbers counting on) and indentation. Null for items holding lists.
 */
function newItems(
  ties: BlockTies,
  children: Node[],
  i: number,
  j: number,
  escape: boolean,
): { from: number; to: number; text: string } | null {
  const before = children
    .slice(0, i)
    .reverse()
    .find((n) => n.nodeName === 'LI' && placeOf(ties, n));
  const after = children.slice(j).find((n) => n.nodeName === 'LI' && placeOf(ties, n));
  const model = before ?? after;
  if (!model) return null;
  const place = placeOf(ties, model)!;
  const lineStart = ties.source.lastIndexOf('\n', place.start - 1) + 1;
  const indent = ties.source.slice(lineStart, place.start);
  const m = /^(?:([-*+])|(\d{1,9})([.)]))([ \t]+)/.exec(ties.source.slice(place.start, place.end));
  if (!m || !/^[ \t]*$/.test(indent)) return null;
  let number = m[2] ? Number(m[2]) + (before ? 1 : -(j - i)) : 0;
  const lines: string[] = [];
  for (const node of children.slice(i, j)) {
    if (node.nodeType === 3 && (node.nodeValue ?? '').trim() === '') continue;
    if (node.nodeName !== 'LI' || (node as Element).querySelector('ul, ol')) return null;
    const clone = node.cloneNode(true) as Element;
    const box = clone.querySelector('input[type=checkbox]') as HTMLInputElement | null;
    const boxText = box
      ? ((node as Element).querySelector('input') as HTMLInputElement).checked
        ? '[x] '
        : '[ ] '
      : '';
    box?.remove();
    let text = Array.from(clone.childNodes)
      .map((child) => serializeNew(child, escape))
      .join('')
      .trim();
    if (text === '') text = NB;
    const marker = m[1] ?? `${Math.max(number, 0)}${m[3]}`;
    number++;
    lines.push(`${indent}${marker}${m[4]}${boxText}${text}`);
  }
  if (before) return { from: place.end, to: place.end, text: lines.map((line) => `\n${line}`).join('') };
  return { from: lineStart, to: lineStart, text: lines.map((line) => `${line}\n`).join('') };
}

function serializeNew(node: Node, escape: boolean): string {
  if (node.nodeType === 3) {
    const text = typedText(node.nodeValue ?? '');
    return escape ? escapeInlineText(text) : text;
  }
  return inlineToMarkdown(node);
}

/** The block's source with the changes spliced in as typed, whatever they render (typed markup stays markup). */
export function splicedAsTyped(el: Element, ties: BlockTies): string | null {
  return splice(el, ties, false);
}

/**
 * The edited block's new source: its source as written with the user's changes spliced in, when
 * that renders what the block shows in the same shape. Null when no splice does.
 */
export function splicedBlockSource(el: Element, ties: BlockTies): string | null {
  for (const attempt of [splice, spliceShownText]) {
    for (const escape of [false, true]) {
      const next = attempt(el, ties, escape);
      if (next === null) break;
      if (rendersBlockAs(el, next, ties.source)) return next;
    }
  }
  return null;
}
