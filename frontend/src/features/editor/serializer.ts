// Turns the edited HTML of one block back into Markdown and tells whether
// that Markdown renders the text the user sees (`faithful`). Pure: nothing
// in the DOM is changed.

import type { Root } from 'mdast';
import {
  highlightMarks,
  inlineMathGuard,
  loadedPipelineSteps,
  parseWikiLink,
  rawSourceKinds,
  wikiLinks,
} from '../../render';
import { emptyBlockPlaceholder } from './blockSourceMap';

export type BlockKind = 'paragraph' | 'heading' | 'list' | 'blockquote' | 'code';

// On only during the second attempt of one serializeBlock call.
let escaping = false;

const ZWSP = /\u200b/g;

/** A mark the find bar put in the page: not part of the document. */
export function isSearchMark(node: Node | null): boolean {
  if (!node || node.nodeType !== 1) return false;
  const el = node as Element;
  return (
    el.tagName === 'MARK' &&
    (el.hasAttribute('data-search') || el.hasAttribute('data-ro-search') || el.classList.contains('ro-search-hl'))
  );
}

const wikiLinkSource = /\[\[[^[\]\n]+\]\]/g;

// A typed wiki link stays one: escaping its brackets would not stop it from being a link, and
// would write backslashes the user never typed.
export function escapeInlineText(text: string): string {
  let out = '';
  let last = 0;
  for (const match of text.matchAll(wikiLinkSource)) {
    out += text.slice(last, match.index).replace(/[\\`*_[\]<>~=$]/g, '\\$&') + match[0];
    last = match.index + match[0].length;
  }
  return out + text.slice(last).replace(/[\\`*_[\]<>~=$]/g, '\\$&');
}

// A wiki link stands between these in the texts compared, so that a link and the same
// characters as literal text never compare equal.
const wikiOpen = '\ue000';
const wikiClose = '\ue001';

/** Text as the pipeline will show it: each `[[target]]` in it becomes a wiki link. */
function asWikiLinks(text: string): string {
  return text.replace(wikiLinkSource, (match) =>
    parseWikiLink(match.slice(2, -2)).target ? wikiOpen + match + wikiClose : match,
  );
}

/**
 * Text typed into an atom at its edges, which is the block's text before or after it. Typing
 * that replaced the atom's own text cannot be placed: it shows as a mismatch, so the block is
 * refused rather than written without it.
 */
function atomPieces(el: Element): { before: string; after: string; lost: boolean } {
  const shown = el.getAttribute('data-qn-shown');
  const text = el.textContent ?? '';
  if (shown === null || text === shown) return { before: '', after: '', lost: false };
  const at = text.indexOf(shown);
  if (at < 0) return { before: '', after: '', lost: true };
  const clean = (piece: string) => piece.replace(ZWSP, '').replace(/\u00a0/g, ' ');
  return { before: clean(text.slice(0, at)), after: clean(text.slice(at + shown.length)), lost: false };
}

/**
 * A wiki link element as text around its source: typing at its edges lands inside the element
 * and is text before or after the link; a shown text edited otherwise is the link's new label.
 */
function wikiLinkPieces(el: Element): { before: string; source: string; after: string } {
  const raw = el.getAttribute('data-raw') ?? el.getAttribute('data-wikilink') ?? '';
  const text = (el.textContent ?? '').replace(ZWSP, '');
  const shown = parseWikiLink(raw).shown;
  const at = shown ? text.indexOf(shown) : -1;
  if (at >= 0) return { before: text.slice(0, at), source: `[[${raw}]]`, after: text.slice(at + shown.length) };
  const label = text.trim();
  if (label === '') return { before: '', source: `[[${raw}]]`, after: '' };
  const bar = raw.indexOf('|');
  const reference = (bar < 0 ? raw : raw.slice(0, bar)).trim();
  return { before: '', source: `[[${reference}|${label}]]`, after: '' };
}

export function escapeLineStart(text: string): string {
  return text
    .replace(/^(\s*)([#>])/, '$1\\$2')
    .replace(/^(\s*)([-+])(?=\s)/, '$1\\$2')
    .replace(/^(\s*)(\d+)([.)])(?=\s)/, '$1$2\\$3');
}

/** Every line of a text that a line break element or a soft break split: each could open a block. */
function escapeLineStarts(text: string): string {
  return text.split('\n').map(escapeLineStart).join('\n');
}

function wrap(inner: string, marker: string): string {
  const [, lead, core, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(inner)!;
  if (core === '') return inner;
  return `${lead}${marker}${core}${marker}${trail}`;
}

function childrenMarkdown(parent: Node, skip?: (child: Node) => boolean): string {
  let out = '';
  let afterBreak = false;
  parent.childNodes.forEach((child) => {
    if (skip?.(child)) return;
    let piece = inlineToMarkdown(child);
    if (afterBreak && child.nodeType === 3 && piece.startsWith('\n')) piece = piece.slice(1);
    afterBreak = child.nodeName === 'BR';
    out += piece;
  });
  return out;
}

/** Inline code between backtick runs longer than any inside it, padded where it meets one. */
function codeSpan(code: string): string {
  const longest = Math.max(0, ...(code.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(longest + 1);
  const pad = longest > 0 && (/^`|`$/.test(code) || /^ .* $/.test(code)) ? ' ' : '';
  return fence + pad + code + pad + fence;
}

function hrefMarkdown(href: string): string {
  return /[\s()]/.test(href) ? `<${href.replace(/[<>]/g, '\\$&')}>` : href;
}

export function inlineToMarkdown(node: Node): string {
  if (node.nodeType === 3) {
    // The web view types a space as a no-break space where a plain one would not show; the
    // placeholder alone stays what it is.
    let text = (node.nodeValue ?? '').replace(ZWSP, '');
    if (text !== emptyBlockPlaceholder) text = text.replace(/\u00a0/g, ' ');
    return escaping ? escapeInlineText(text) : text;
  }
  if (node.nodeType !== 1) return '';
  const el = node as Element;
  const raw = el.getAttribute('data-qn-raw');
  if (raw !== null) {
    const { before, after } = atomPieces(el);
    const text = (piece: string) => (escaping ? escapeInlineText(piece) : piece);
    return text(before) + raw + text(after);
  }
  switch (el.tagName) {
    case 'STRONG':
    case 'B':
      return wrap(childrenMarkdown(el), '**');
    case 'EM':
    case 'I':
      return wrap(childrenMarkdown(el), '*');
    case 'DEL':
    case 'S':
      return wrap(childrenMarkdown(el), '~~');
    case 'MARK':
      return isSearchMark(el) ? childrenMarkdown(el) : wrap(childrenMarkdown(el), '==');
    case 'CODE':
      return codeSpan((el.textContent ?? '').replace(ZWSP, '').replace(/\u00a0/g, ' '));
    case 'A': {
      if (el.hasAttribute('data-wikilink')) {
        const { before, source, after } = wikiLinkPieces(el);
        const text = (piece: string) => (escaping ? escapeInlineText(piece) : piece);
        return text(before) + source + text(after);
      }
      const reference = el.getAttribute('data-qn-ref');
      if (reference !== null) {
        // Written as it stands until its text changes; then under the label it had.
        const shown = el.getAttribute('data-qn-shown');
        if (shown === null || (el.textContent ?? '').replace(ZWSP, '') === shown) return reference;
        return `[${childrenMarkdown(el)}][${referenceLabel(reference)}]`;
      }
      // A title goes back with its link: rewriting a block must not drop it.
      const title = el.getAttribute('title');
      const titled = title ? ` "${title.replace(/[\\"]/g, '\\$&')}"` : '';
      return `[${childrenMarkdown(el)}](${hrefMarkdown(el.getAttribute('href') ?? '')}${titled})`;
    }
    case 'BR':
      return el.hasAttribute('data-qn-soft') ? '\n' : '  \n';
    default:
      return childrenMarkdown(el);
  }
}

export function inlineChildrenMarkdown(parent: Element | DocumentFragment): string {
  return childrenMarkdown(parent).trim();
}

function headingLevel(el: Element): number {
  const m = /^H([1-6])$/.exec(el.tagName);
  return m ? Number(m[1]) : 1;
}

function isCheckbox(node: Node | null): node is HTMLInputElement {
  return !!node && node.nodeName === 'INPUT' && (node as HTMLInputElement).type === 'checkbox';
}

function firstNonBlankChild(el: Element): Node | null {
  for (const child of Array.from(el.childNodes)) {
    if (child.nodeType === 3 && (child.nodeValue ?? '').trim() === '') continue;
    if (child.nodeType === 8) continue;
    return child;
  }
  return null;
}

/** The check box that makes an item a task item, if any. */
export function itemCheckbox(li: Element): HTMLInputElement | null {
  const first = firstNonBlankChild(li);
  if (isCheckbox(first)) return first;
  if (first && first.nodeName === 'P' && isCheckbox((first as Element).firstElementChild)) {
    return (first as Element).firstElementChild as HTMLInputElement;
  }
  return null;
}

interface ItemPart {
  kind: 'text' | 'list' | 'block';
  md: string;
}

/** An item's content as its parts in order: runs of inline text, nested lists, code and quotes. */
function itemParts(item: Element): ItemPart[] {
  const parts: ItemPart[] = [];
  let inline = '';
  let afterBreak = false;
  const flush = () => {
    if (inline.trim() !== '') parts.push({ kind: 'text', md: inline.trim() });
    inline = '';
  };
  item.childNodes.forEach((child) => {
    const name = child.nodeName;
    if (name === 'INPUT') return;
    if (name === 'UL' || name === 'OL') {
      flush();
      parts.push({ kind: 'list', md: listToMarkdown(child as Element, '') });
      return;
    }
    if (name === 'P') {
      flush();
      const text = childrenMarkdown(child).trim();
      if (text !== '') parts.push({ kind: 'text', md: text });
      return;
    }
    if (name === 'PRE' || name === 'BLOCKQUOTE') {
      flush();
      const el = child as Element;
      const md = name === 'PRE' ? codeBlockToMarkdown(el.querySelector('code') ?? el) : quoteToMarkdown(el);
      parts.push({ kind: 'block', md });
      return;
    }
    let piece = inlineToMarkdown(child);
    if (afterBreak && child.nodeType === 3 && piece.startsWith('\n')) piece = piece.slice(1);
    afterBreak = name === 'BR';
    inline += piece;
  });
  flush();
  return parts;
}

function listToMarkdown(list: Element, indent: string): string {
  const ordered = list.tagName === 'OL';
  const start = Number.parseInt(list.getAttribute('start') ?? '', 10);
  let number = Number.isFinite(start) && start > 0 ? start : 1;
  const items: string[] = [];
  // Items with paragraphs of their own are apart: written tight they would lose them.
  const loose = Array.from(list.children).some((item) => item.tagName === 'LI' && item.querySelector(':scope > p'));
  for (const item of Array.from(list.children)) {
    if (item.tagName !== 'LI') continue;
    const marker = ordered ? `${number}. ` : '- ';
    const box = itemCheckbox(item);
    const boxText = box ? (box.checked ? '[x] ' : '[ ] ') : '';
    // The item's later lines stand under its text, as they were written.
    const under = indent + ' '.repeat(marker.length);
    const indented = (md: string) => md.replace(/\n(?=.)/g, `\n${under}`);
    const parts = itemParts(item);
    let text = parts[0]?.kind === 'text' ? parts.shift()!.md : emptyBlockPlaceholder;
    if (escaping) text = escapeLineStarts(text);
    let out = indent + marker + boxText + indented(text);
    for (const part of parts) {
      const md = part.kind === 'text' && escaping ? escapeLineStarts(part.md) : part.md;
      out += (part.kind === 'list' && !loose ? '\n' : '\n\n') + under + indented(md);
    }
    items.push(out);
    number++;
  }
  return items.join(loose ? '\n\n' : '\n');
}

/**
 * A line of a quote's part, trimmed; one that a line break element ended keeps the two spaces of
 * its hard break (a line of text never ends in them: the parser drops blanks before a line's end).
 */
function quoteLine(line: string, last: boolean): string {
  const trimmed = line.trim();
  return !last && trimmed !== '' && line.endsWith('  ') ? `${trimmed}  ` : trimmed;
}

function quoteToMarkdown(quote: Element): string {
  const parts: string[] = [];
  for (const child of Array.from(quote.children)) {
    if (child.tagName === 'BLOCKQUOTE') {
      parts.push(
        quoteToMarkdown(child)
          .split('\n')
          .map((line) => `> ${line}`)
          .join('\n'),
      );
      continue;
    }
    const text =
      child.tagName === 'P' || child.tagName === 'DIV' ? inlineChildrenMarkdown(child) : inlineToMarkdown(child).trim();
    parts.push(
      text
        .split('\n')
        .map((line, i, lines) => {
          const kept = quoteLine(line, i === lines.length - 1);
          return `> ${escaping ? escapeLineStart(kept) : kept}`;
        })
        .join('\n'),
    );
  }
  return parts.join('\n>\n');
}

function codeText(el: Element): string {
  let text = '';
  const visit = (node: Node) => {
    if (node.nodeType === 3) {
      text += node.nodeValue ?? '';
      return;
    }
    if (node.nodeName === 'BR') {
      text += '\n';
      return;
    }
    if ((node.nodeName === 'DIV' || node.nodeName === 'P') && text !== '' && !text.endsWith('\n')) text += '\n';
    node.childNodes.forEach(visit);
  };
  el.childNodes.forEach(visit);
  return text.replace(ZWSP, '').replace(/\n$/, '');
}

export function codeBlockToMarkdown(el: Element): string {
  const open = el.getAttribute('data-fence-open') ?? '```';
  const m = /^(\s*)(`{3,}|~{3,})(.*)$/.exec(open);
  const indent = m ? m[1] : '';
  let fence = m ? m[2] : '```';
  const info = m ? m[3] : '';
  const code = codeText(el);
  if (fence[0] === '`') {
    const longest = Math.max(0, ...(code.match(/`+/g) ?? []).map((run) => run.length));
    if (longest >= fence.length) fence = '`'.repeat(longest + 1);
  }
  return `${indent}${fence}${info}\n${code ? code + '\n' : ''}${indent}${fence}`;
}

export function blockToMarkdown(el: Element, kind: BlockKind): string {
  if (kind === 'code') return codeBlockToMarkdown(el);
  if (kind === 'list') return listToMarkdown(el, '');
  if (kind === 'blockquote') return quoteToMarkdown(el);
  let text = inlineChildrenMarkdown(el);
  if (escaping) text = escapeLineStarts(text);
  return kind === 'heading' ? `${'#'.repeat(headingLevel(el))} ${text}` : text;
}

/** The text the user sees in a block, atoms standing for their source. */
export function visibleBlockText(el: Element): string {
  let text = '';
  const visit = (node: Node, inLink: boolean) => {
    if (node.nodeType === 3) {
      const value = (node.nodeValue ?? '').replace(ZWSP, '');
      text += inLink ? value : asWikiLinks(value);
    }
    if (node.nodeType !== 1) return;
    const raw = (node as Element).getAttribute('data-qn-raw');
    if (raw !== null) {
      const { before, after, lost } = atomPieces(node as Element);
      // A NUL renders as no text: the comparison fails.
      text += asWikiLinks(before) + raw + asWikiLinks(after) + (lost ? '\0' : '');
      return;
    }
    if (node.nodeName === 'A' && (node as Element).hasAttribute('data-wikilink')) {
      const { before, source, after } = wikiLinkPieces(node as Element);
      text += asWikiLinks(before) + wikiOpen + source + wikiClose + asWikiLinks(after);
      return;
    }
    const name = node.nodeName;
    node.childNodes.forEach((child) => visit(child, inLink || name === 'A' || name === 'CODE'));
  };
  el.childNodes.forEach((child) => visit(child, false));
  return text;
}

interface PlainTextChain {
  parse(text: string): unknown;
  runSync(tree: unknown, text: string): unknown;
}

// Built on first use from the pipeline's libraries, which a rendering has loaded before any edit.
let plainTextChain: PlainTextChain | null = null;
function plainTextProcessor(): PlainTextChain {
  if (!plainTextChain) {
    const steps = loadedPipelineSteps();
    plainTextChain = steps
      .unified()
      .use(steps.remarkParse)
      .use(steps.remarkGfm)
      .use(steps.remarkMath)
      .use(inlineMathGuard)
      .use(highlightMarks)
      .use(wikiLinks) as unknown as PlainTextChain;
  }
  return plainTextChain;
}

interface PlainNode {
  type: string;
  value?: string;
  data?: { hProperties?: { dataRaw?: string } };
  children?: PlainNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

export function parsePlain(markdown: string): Root | null {
  try {
    const processor = plainTextProcessor();
    return processor.runSync(processor.parse(markdown), markdown) as Root;
  } catch {
    return null;
  }
}

/** The text a Markdown snippet renders, raw-source nodes standing for their source. */
export function plainTextOfMarkdown(markdown: string): string {
  const tree = parsePlain(markdown);
  return tree ? plainTextOfTree(tree, markdown) : '\0unparseable';
}

function plainTextOfTree(tree: Root, markdown: string): string {
  let text = '';
  const visit = (node: PlainNode) => {
    if (rawSourceKinds.has(node.type)) {
      const start = node.position?.start.offset;
      const end = node.position?.end.offset;
      if (typeof start === 'number' && typeof end === 'number') text += markdown.slice(start, end);
      return;
    }
    if (node.type === 'text' || node.type === 'inlineCode' || node.type === 'code') {
      text += node.value ?? '';
      return;
    }
    if (node.type === 'break') return;
    if (node.type === 'wikilink') {
      text += `${wikiOpen}[[${node.data?.hProperties?.dataRaw ?? ''}]]${wikiClose}`;
      return;
    }
    node.children?.forEach(visit);
  };
  (tree.children as PlainNode[]).forEach(visit);
  return text;
}

const squeeze = (text: string) => text.replace(/[\s\u00a0]/g, '');

function shapeOf(tree: Root): string {
  return tree.children
    .map((node) => {
      if (node.type === 'heading') return `heading${node.depth}`;
      if (node.type === 'list') return node.ordered ? 'ol' : 'ul';
      return node.type;
    })
    .join(' ');
}

/** Counts of the block-level parts of a parsed block: items, lists, quotes, code, quote paragraphs. */
function structureOf(tree: PlainNode, quote: boolean): string {
  const counts = { listItem: 0, list: 0, blockquote: 0, code: 0, paragraph: 0 };
  const visit = (node: PlainNode, inQuote: boolean) => {
    if (node.type === 'definition') return;
    if (node.type in counts && (node.type !== 'paragraph' || inQuote)) counts[node.type as keyof typeof counts]++;
    node.children?.forEach((child) => visit(child, node.type === 'blockquote'));
  };
  tree.children?.forEach((child) => visit(child, false));
  if (!quote) counts.paragraph = 0;
  return JSON.stringify(counts);
}

const inlineKinds: Record<string, string> = {
  link: 'a',
  linkReference: 'a',
  inlineCode: 'code',
  strong: 'strong',
  emphasis: 'em',
  delete: 'del',
  mark: 'mark',
  break: 'br',
};

/** Counts of the inline markup of a parsed block: links, code, bold and the like, hard breaks. */
/**
 * Whether a link's text starts with an address. The parser makes a link of an address wherever
 * it stands, so one just typed shows as plain text until the block renders again, and typing
 * after a shown one lands inside its element: links of that kind are left out of the markup
 * compared on both sides (their text is still compared).
 */
const addressText = (text: string) =>
  /^(?:(?:https?:\/\/|www\.|mailto:)\S+|[^\s@]+@[^\s@]+\.[^\s@]+)(?:\s|$)/i.test(text.trimStart());

const textOfTree = (node: PlainNode): string =>
  node.type === 'text' ? (node.value ?? '') : (node.children ?? []).map(textOfTree).join('');

function inlineMarkupOf(tree: PlainNode): string {
  const counts: Record<string, number> = { a: 0, code: 0, strong: 0, em: 0, del: 0, mark: 0, br: 0 };
  const visit = (node: PlainNode) => {
    if (rawSourceKinds.has(node.type) || node.type === 'wikilink' || node.type === 'definition') return;
    const kind = inlineKinds[node.type];
    if (kind === 'a' && addressText(textOfTree(node))) return;
    if (kind) counts[kind]++;
    node.children?.forEach(visit);
  };
  tree.children?.forEach(visit);
  return JSON.stringify(counts);
}

/** The same counts read from a block's DOM, atoms left out. */
function domInlineMarkupOf(el: Element): string {
  const counts: Record<string, number> = { a: 0, code: 0, strong: 0, em: 0, del: 0, mark: 0, br: 0 };
  const tags: Record<string, string> = { A: 'a', CODE: 'code', STRONG: 'strong', B: 'strong', EM: 'em', I: 'em' };
  Object.assign(tags, { DEL: 'del', S: 'del', MARK: 'mark', BR: 'br' });
  el.querySelectorAll('*').forEach((node) => {
    const kind = tags[node.tagName];
    if (!kind || node.closest('[data-qn-raw], [data-wikilink], pre') || node.hasAttribute('data-wikilink')) return;
    if (kind === 'br' && node.hasAttribute('data-qn-soft')) return;
    if (kind === 'mark' && isSearchMark(node)) return;
    if (kind === 'a' && addressText(node.textContent ?? '')) return;
    counts[kind]++;
  });
  return JSON.stringify(counts);
}

/** The same counts read from a block's DOM. */
function domStructureOf(el: Element): string {
  const count = (selector: string) => (el.matches(selector) ? 1 : 0) + el.querySelectorAll(selector).length;
  const quote = el.tagName === 'BLOCKQUOTE';
  return JSON.stringify({
    listItem: count('li'),
    list: count('ul, ol'),
    blockquote: count('blockquote'),
    code: el.getAttribute('data-block-type') === 'code' ? 1 : el.querySelectorAll('pre').length,
    paragraph: quote ? count('blockquote > p') : 0,
  });
}

/** Whether `md` renders the text that `el` shows, blanks and placeholders aside. */
export function showsTextOf(el: Element, md: string): boolean {
  const text = (value: string) => squeeze(value).replaceAll(emptyBlockPlaceholder, '');
  return text(plainTextOfMarkdown(md + referenceDefinitions(el))) === text(visibleBlockText(el));
}

/** Whether the block source `next` renders what `el` shows, in the shape of the block's `source`. */
export function rendersBlockAs(el: Element, next: string, source: string): boolean {
  const definitions = referenceDefinitions(el);
  const tree = parsePlain(next + definitions);
  const sourceTree = parsePlain(source + definitions);
  if (!tree || !sourceTree || shapeOf(tree) !== shapeOf(sourceTree)) return false;
  if (structureOf(tree as unknown as PlainNode, el.tagName === 'BLOCKQUOTE') !== domStructureOf(el)) return false;
  if (inlineMarkupOf(tree as unknown as PlainNode) !== domInlineMarkupOf(el)) return false;
  return squeeze(plainTextOfTree(tree, next + definitions)) === squeeze(visibleBlockText(el));
}

/**
 * Definitions for the reference links and images of a block, whose own definitions stand
 * elsewhere in the document: without them a reference is read as literal brackets and markup.
 */
export function referenceDefinitions(el: Element): string {
  const labels = new Set<string>();
  el.querySelectorAll('[data-qn-raw], [data-qn-ref]').forEach((atom) => {
    const label = referenceLabel(atom.getAttribute('data-qn-raw') ?? atom.getAttribute('data-qn-ref') ?? '');
    if (label && !label.startsWith('^') && !/[\n\]]/.test(label)) labels.add(label);
  });
  return [...labels].map((label) => `\n\n[${label}]: #`).join('');
}

/** The label a reference (`[text][label]`, `[label][]`, `[label]`, images alike) is looked up by. */
export function referenceLabel(raw: string): string | null {
  const full = /\]\[([^\]]+)\]$/.exec(raw);
  const own = /^!?\[([\s\S]*?)\](?:\[\])?$/.exec(raw);
  return full?.[1] ?? own?.[1] ?? null;
}

export function serializeBlock(el: Element, kind: BlockKind): { md: string; faithful: boolean } {
  if (kind === 'code') return { md: codeBlockToMarkdown(el), faithful: true };
  const visible = squeeze(visibleBlockText(el));
  const definitions = referenceDefinitions(el);
  const plainTextOf = (md: string) => plainTextOfMarkdown(md + definitions);
  const plain = blockToMarkdown(el, kind);
  if (squeeze(plainTextOf(plain)) === visible) return { md: plain, faithful: true };
  escaping = true;
  let md: string;
  try {
    md = blockToMarkdown(el, kind);
  } finally {
    escaping = false;
  }
  return { md, faithful: squeeze(plainTextOf(md)) === visible };
}

/** A DOM position moved out of any inline atom, to the nearer side of it. */
export function caretOutsideRawNode(node: Node, offset: number): { node: Node; offset: number } {
  let atom: Element | null = null;
  for (let n: Node | null = node.nodeType === 1 ? node : node.parentNode; n; n = n.parentNode) {
    if (n.nodeType === 1 && (n as Element).hasAttribute('data-qn-raw')) atom = n as Element;
  }
  if (!atom || !atom.parentNode) return { node, offset };
  const total = (atom.textContent ?? '').length;
  let before = 0;
  const doc = atom.ownerDocument;
  const walker = doc.createTreeWalker(atom, 4);
  const stop = node.nodeType === 3 ? node : (node.childNodes[offset] ?? null);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    if (t === node) {
      before += offset;
      break;
    }
    if (stop && (stop === t || stop.contains(t))) break;
    before += (t.nodeValue ?? '').length;
  }
  const parent = atom.parentNode;
  const index = Array.prototype.indexOf.call(parent.childNodes, atom) as number;
  return before <= total / 2 ? { node: parent, offset: index } : { node: parent, offset: index + 1 };
}
