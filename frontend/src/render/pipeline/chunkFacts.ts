// What the chunk renderer needs to know of one chunk's parse: its own top-level blocks, whether
// the last of them was still open at the chunk's end, and the link definitions it holds.
import type { Root } from 'mdast';
import type { VFile } from 'vfile';
import { endOffset, startOffset, walk, type MdNode } from './mdastTypes';
import { chunkRunOn, rawHtmlAsTextOn } from './runState';

export interface ChunkFacts {
  blocks: number;
  open: boolean;
  definitions: string[];
}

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
    const definitions: string[] = [];
    if (text.includes(']:')) {
      walk(tree as MdNode, (node) => {
        const start = startOffset(node);
        if (node.type === 'definition' && start !== undefined && start < own)
          definitions.push(String((node as MdNode & { identifier?: string }).identifier ?? ''));
      });
    }
    file.data.chunkFacts = { blocks, open, definitions } satisfies ChunkFacts;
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
