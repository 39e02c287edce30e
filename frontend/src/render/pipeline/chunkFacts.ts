// What the chunk renderer needs to know of one chunk's parse: its own top-level blocks, whether
// the last of them was still open at the chunk's end, and the link and footnote definitions it
// holds.
import type { Root as HastRoot } from 'hast';
import type { Root } from 'mdast';
import type { VFile } from 'vfile';
import { endOffset, startOffset, walk, type MdNode } from './mdastTypes';
import { chunkRunOn, footnotesApartOn, rawHtmlAsTextOn } from './runState';

/** A link definition of the chunk's own text. */
export interface OwnDefinition {
  id: string;
  /** Where it starts in the chunk's text. */
  start: number;
  /** A line that defines the same, for another chunk's context. */
  line: string;
}

export interface ChunkFacts {
  blocks: number;
  open: boolean;
  definitions: OwnDefinition[];
  /**
   * Identifiers of the references of the chunk's own text, when definitions from elsewhere
   * follow it: a line the scan took for a definition (one inside code) was handed to it.
   */
  contextReferences: string[];
  /**
   * Identifiers of the footnotes the chunk's own text defines, in document order: at its top
   * level or inside another block (a quote, a list item), which one run lists alike.
   */
  footnotes: string[];
}

/** Marks the paragraph of calls that puts every footnote a chunk defines into its list. */
const footnoteCallsMark = 'dataChunkFootnotes';

const closingFence = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const closingMath = /^ {0,3}(\${2,})[ \t]*$/;
const htmlEnds: [RegExp, string][] = [
  [/^ {0,3}<(script|pre|style|textarea)[\s>]/i, ''],
  [/^ {0,3}<!--/, '-->'],
  [/^ {0,3}<\?/, '?>'],
  [/^ {0,3}<!\[CDATA\[/, ']]>'],
  [/^ {0,3}<![A-Za-z]/, '>'],
];

function lastLine(slice: string): string {
  const trimmed = slice.replace(/\r?\n$/, '');
  return trimmed.slice(trimmed.lastIndexOf('\n') + 1).replace(/\r$/, '');
}

/** A block that would have gone on past the chunk's end had the text gone on. */
function stillOpen(node: MdNode, slice: string): boolean {
  if (node.type === 'code') {
    const open = /^ {0,3}(`{3,}|~{3,})/.exec(slice);
    if (!open) return false;
    const close = slice.includes('\n') ? closingFence.exec(lastLine(slice)) : null;
    return !close || close[1][0] !== open[1][0] || close[1].length < open[1].length;
  }
  if (node.type === 'math') {
    const open = /^ {0,3}(\${2,})/.exec(slice);
    if (!open) return false;
    const close = slice.includes('\n') ? closingMath.exec(lastLine(slice)) : null;
    return !close || close[1].length < open[1].length;
  }
  if (node.type === 'html') {
    for (const [start, end] of htmlEnds) {
      const m = start.exec(slice);
      if (!m) continue;
      const closer = end || `</${m[1].toLowerCase()}>`;
      return !slice.toLowerCase().includes(closer, m[0].length);
    }
  }
  return false;
}

function identifierOf(node: MdNode): string {
  return String((node as MdNode & { identifier?: string }).identifier ?? '');
}

/** A top-level line defining what the definition node does, wherever the node stood (a quote, a list). */
function definitionLineOf(node: MdNode): string {
  const { url, title } = node as MdNode & { url?: string; title?: string | null };
  // Escaped, the characters keep their meaning: no character reference nor bracket is read again.
  const destination = `<${String(url ?? '').replace(/[\\<>&]/g, '\\$&')}>`;
  return `[${identifierOf(node)}]: ${destination}${title == null ? '' : ` "${title.replace(/[\\"&]/g, '\\$&')}"`}`;
}

/** Records the facts of a chunk run on the file; in a whole-document run it does nothing. */
export function chunkFacts() {
  return (tree: Root, file: VFile) => {
    if (!chunkRunOn()) return;
    const own = (file.data.ownLength as number | undefined) ?? String(file.value).length;
    const text = String(file.value);
    const children = (tree as MdNode).children ?? [];
    let blocks = 0;
    let last: MdNode | undefined;
    for (const child of children) {
      const start = startOffset(child);
      if (start !== undefined && start >= own) break;
      blocks++;
      last = child;
    }
    let open = false;
    if (last) {
      const start = startOffset(last) ?? 0;
      const end = endOffset(last) ?? own;
      open = end > own || stillOpen(last, text.slice(start, end));
    }
    const definitions: OwnDefinition[] = [];
    const contextReferences: string[] = [];
    const withContext = text.length > own;
    // What follows the chunk's own text is there for the parse: the link definitions stay for the
    // converter; the footnote stand-ins only made the calls parse, and a line the scan took for a
    // definition but the parser does not (`[a]: ['b', 'c'],` inside code) would show as a paragraph.
    if (withContext) {
      const root = tree as MdNode & { children: MdNode[] };
      root.children = root.children.filter((child) => (startOffset(child) ?? 0) < own || child.type === 'definition');
    }
    // Only a chunk that lists its footnotes apart needs to know of those it defines; the context's
    // stand-ins were dropped above.
    const apart = footnotesApartOn() && text.includes('[^');
    const footnotes: string[] = [];
    // Every definition, of a link or a footnote, holds "]:".
    if (text.includes(']:')) {
      walk(tree as MdNode, (node) => {
        const start = startOffset(node);
        if (node.type === 'definition' && start !== undefined && start < own)
          definitions.push({ id: identifierOf(node), start, line: definitionLineOf(node) });
        else if (withContext && (node.type === 'linkReference' || node.type === 'imageReference'))
          contextReferences.push(identifierOf(node));
        else if (apart && node.type === 'footnoteDefinition') footnotes.push(identifierOf(node));
      });
    }
    // The converter lists only the footnotes called: one call to each of the chunk's own puts
    // them all in its list, and the renderer moves them to the document's end.
    if (footnotes.length > 0) {
      (tree as MdNode & { children: MdNode[] }).children.push({
        type: 'paragraph',
        data: { hProperties: { [footnoteCallsMark]: '' } },
        children: footnotes.map(
          (identifier) => ({ type: 'footnoteReference', identifier, label: identifier }) as MdNode,
        ),
      } as MdNode);
    }
    file.data.chunkFacts = {
      blocks,
      open,
      definitions,
      contextReferences,
      footnotes,
    } satisfies ChunkFacts;
  };
}

/** Drops the paragraph of calls `chunkFacts` added, once the converter has listed the footnotes. */
export function dropFootnoteCalls() {
  return (tree: HastRoot) => {
    if (!chunkRunOn() || !footnotesApartOn()) return;
    const at = tree.children.findIndex(
      (child) => child.type === 'element' && child.tagName === 'p' && footnoteCallsMark in child.properties,
    );
    if (at < 0) return;
    // With the line break the converter put before it.
    const before = tree.children[at - 1];
    const from = before?.type === 'text' && before.value === '\n' ? at - 1 : at;
    tree.children.splice(from, at - from + 1);
  };
}

/** Raw HTML nested past its limit is shown as the text it is. */
export function rawHtmlAsText() {
  return (tree: Root) => {
    if (!rawHtmlAsTextOn()) return;
    walk(tree as MdNode, (node) => {
      if (node.type === 'html') node.type = 'text';
    });
  };
}
