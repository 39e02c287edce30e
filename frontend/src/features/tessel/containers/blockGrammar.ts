// The grammar the container fences share (attribute lists, `:::word` sections)
// and the mechanics of putting a built block in place of its code node.

import type { MdNode } from '../../../render/pipeline/mdastTypes';
import { walk } from '../../../render/pipeline/mdastTypes';

export type BlockAttrs = Record<string, string>;

export interface BlockSection {
  attrs: BlockAttrs;
  body: string;
}

/** `name=value` and `name="quoted value"` pairs; other words are ignored, a later name wins. */
export function parseBlockAttrs(text: string | null | undefined): BlockAttrs {
  const attrs: BlockAttrs = {};
  if (!text) return attrs;
  for (const m of text.matchAll(/(\w+)=("([^"]*)"|(\S+))/g)) attrs[m[1]] = m[3] ?? m[4];
  return attrs;
}

/** Splits a fence body at `:::<word>` lines; text before the first marker belongs to no section. */
export function splitSections(body: string, word: string): BlockSection[] {
  const marker = new RegExp(`^:::${word}[ \\t]*([^\\n]*)$`, 'gm');
  const found = [...body.matchAll(marker)];
  return found.map((m, i) => {
    const start = m.index + m[0].length;
    const end = i + 1 < found.length ? found[i + 1].index : body.length;
    let text = body.slice(start, end);
    text = text.replace(/^\r?\n/, '').replace(/\s+$/, '');
    text = text.replace(/(^|\n):::[ \t]*$/, '');
    return { attrs: parseBlockAttrs(m[1].trim()), body: text };
  });
}

/** The leading integer of an attribute, or the fallback when there is none. */
export function leadingInteger(value: string | undefined, fallback: number): number {
  const m = /^\s*([+-]?\d+)/.exec(value ?? '');
  return m ? Number.parseInt(m[1], 10) : fallback;
}

/** Holds a 0-based index inside 0..count-1 so an out-of-range value still shows a panel. */
export function clampIndex(index: number, count: number): number {
  return Math.min(Math.max(0, index), Math.max(0, count - 1));
}

export function element(
  tag: string,
  className: string | string[] | null,
  children: MdNode[] = [],
  props: Record<string, unknown> = {},
): MdNode {
  const hProperties: Record<string, unknown> = { ...props };
  if (className) hProperties.className = Array.isArray(className) ? className : [className];
  return { type: 'qnElement', data: { hName: tag, hProperties }, children } as MdNode;
}

export const textNode = (value: string): MdNode => ({ type: 'text', value }) as MdNode;

/**
 * Replaces every code node of the language by what `build` makes of it; a fence that
 * yields nothing (null) stays a code block. Replacements go in after the walk, last first.
 */
/** The file a transform runs for; its text lets a transform skip a tree that cannot hold its block. */
export interface SourceFile {
  value?: unknown;
}

/** False when the source text cannot hold the word, so the tree need not be walked. */
export const mayHold = (file: SourceFile | undefined, word: string): boolean =>
  typeof file?.value !== 'string' || file.value.includes(word);

export function replaceFences(
  tree: MdNode,
  file: SourceFile | undefined,
  lang: string,
  build: (info: string, body: string) => MdNode | null,
): void {
  if (!mayHold(file, lang)) return;
  const records: { parent: MdNode; index: number; node: MdNode }[] = [];
  walk(tree, (node, parent) => {
    if (node.type !== 'code' || node.lang !== lang || !parent?.children) return;
    const replacement = build(String((node as MdNode & { meta?: string }).meta ?? ''), node.value ?? '');
    if (replacement) records.push({ parent, index: parent.children.indexOf(node), node: replacement });
  });
  for (let i = records.length - 1; i >= 0; i--) {
    const { parent, index, node } = records[i];
    parent.children!.splice(index, 1, node);
  }
}
