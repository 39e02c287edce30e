// A long tight bullet list is one block, so it cannot be cut between chunks; its text can still
// be parsed in parts (each a slice of its own) whose trees are then joined into the tree one
// parse of the whole text gives. The joining checks that each part goes on the list before it
// with the same marker and no blank line; any other case parses the whole text at once.
import type { Root } from 'mdast';
import type { Point } from 'unist';
import { startOffset, walk, type MdNode } from './mdastTypes';

/** A part is at least this long (a few milliseconds of parsing). */
export const LIST_PART_MIN = 1536;

const bulletItem = /^[-*+][ \t]+\S/;
const thematicBreak = /^([-*_])[ \t]*(?:\1[ \t]*){2,}\r?$/;

/** Whether a line, following a line that is not blank, may begin a part: an unindented bullet item. */
export function startsListPart(line: string): boolean {
  return bulletItem.test(line) && !thematicBreak.test(line);
}

function shiftPoint(point: Point, offset: number, lines: number): void {
  point.line += lines;
  if (typeof point.offset === 'number') point.offset += offset;
}

function shiftTree(tree: MdNode, offset: number, lines: number): void {
  walk(tree, (node) => {
    if (!node.position) return;
    shiftPoint(node.position.start, offset, lines);
    shiftPoint(node.position.end, offset, lines);
  });
}

function isTightBulletList(node: MdNode | undefined): node is MdNode & { spread?: boolean | null } {
  if (node?.type !== 'list') return false;
  const list = node as MdNode & { ordered?: boolean | null; spread?: boolean | null };
  if (list.ordered || list.spread) return false;
  return (list.children ?? []).every((item) => !(item as MdNode & { spread?: boolean | null }).spread);
}

function markerOf(text: string, node: MdNode): string | undefined {
  const start = startOffset(node);
  return start === undefined ? undefined : text.slice(start).trimStart()[0];
}

export interface ListPart {
  /** What to parse: the part, then (but for the last part) the text after the chunk's own text. */
  text: string;
  /** Offset and line (counted from 0) of the part's first character in the whole text. */
  offset: number;
  line: number;
  /** Children starting at or past this offset of `text` came with it as context. */
  ownLength: number;
}

export interface ParsedPart extends ListPart {
  tree: Root;
}

/** The parts of a text whose first `ownLength` characters are the chunk's own, cut at `starts`. */
export function listPartsOf(text: string, ownLength: number, starts: number[]): ListPart[] {
  const tail = text.slice(ownLength);
  const bounds = [0, ...starts, text.length];
  const parts: ListPart[] = [];
  let line = 0;
  for (let k = 0; k + 1 < bounds.length; k++) {
    const last = k + 2 === bounds.length;
    const own = text.slice(bounds[k], last ? text.length : bounds[k + 1]);
    parts.push({ text: last ? own : own + tail, offset: bounds[k], line, ownLength: own.length });
    for (let at = own.indexOf('\n'); at >= 0; at = own.indexOf('\n', at + 1)) line++;
  }
  return parts;
}

/** The parts' trees joined into the tree of the whole text, or null when they do not join up. */
export function joinListParts(text: string, parts: ParsedPart[]): Root | null {
  const [first, ...rest] = parts;
  const root = first.tree as MdNode & { children: MdNode[] };
  const own = (part: ParsedPart) =>
    (part.tree.children as MdNode[]).filter((child) => (startOffset(child) ?? 0) < part.ownLength);
  root.children = own(first);
  for (let k = 0; k < rest.length; k++) {
    const part = rest[k];
    const children = k === rest.length - 1 ? (part.tree.children as MdNode[]) : own(part);
    shiftTree(part.tree as MdNode, part.offset, part.line);
    const before = root.children[root.children.length - 1];
    const next = children[0];
    if (!isTightBulletList(before) || !isTightBulletList(next) || startOffset(next) !== part.offset) return null;
    if (markerOf(text, before) !== markerOf(text, next)) return null;
    before.children = [...(before.children ?? []), ...(next.children ?? [])];
    before.position!.end = next.position!.end;
    root.children.push(...children.slice(1));
  }
  const last = parts[parts.length - 1].tree;
  if (root.position && last.position) root.position.end = last.position.end;
  return root as Root;
}
