import type { Root } from 'mdast';
import type { MdNode } from '../pipeline/mdastTypes';

const wikiPattern = /\[\[([^[\]\n]+)\]\]/g;
const linkParents = new Set(['link', 'linkReference', 'wikilink']);

export interface WikiLinkParts {
  target: string;
  anchor: string;
  label: string;
  shown: string;
}

/** Reads the text between the double brackets: target, optional "#anchor", optional "|label". */
export function parseWikiLink(inner: string): WikiLinkParts {
  const bar = inner.indexOf('|');
  const reference = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  const label = bar < 0 ? '' : inner.slice(bar + 1).trim();
  const hash = reference.indexOf('#');
  const target = (hash < 0 ? reference : reference.slice(0, hash)).trim();
  const anchor = hash < 0 ? '' : reference.slice(hash + 1).trim();
  const shown = label || (anchor ? `${target}#${anchor}` : target);
  return { target, anchor, label, shown };
}

function wikiNode(inner: string, parts: WikiLinkParts): MdNode {
  const props: Record<string, string> = { className: 'zeph-wikilink', dataWikilink: parts.target, dataRaw: inner };
  if (parts.anchor) props.dataAnchor = parts.anchor;
  return {
    type: 'wikilink',
    children: [{ type: 'text', value: parts.shown }],
    data: { hName: 'a', hProperties: props },
  };
}

function splitText(value: string): MdNode[] | null {
  const out: MdNode[] = [];
  let last = 0;
  let changed = false;
  for (const match of value.matchAll(wikiPattern)) {
    const parts = parseWikiLink(match[1]);
    if (!parts.target) continue;
    const at = match.index ?? 0;
    if (at > last) out.push({ type: 'text', value: value.slice(last, at) });
    out.push(wikiNode(match[1], parts));
    last = at + match[0].length;
    changed = true;
  }
  if (!changed) return null;
  if (last < value.length) out.push({ type: 'text', value: value.slice(last) });
  return out;
}

function rewrite(parent: MdNode): void {
  const children = parent.children;
  if (!children) return;
  const next: MdNode[] = [];
  let changed = false;
  for (const child of children) {
    const replaced =
      child.type === 'text' && !linkParents.has(parent.type) && child.value?.includes('[[')
        ? splitText(child.value)
        : null;
    if (replaced) {
      next.push(...replaced);
      changed = true;
    } else {
      next.push(child);
      rewrite(child);
    }
  }
  if (changed) parent.children = next;
}

/** `[[target#anchor|label]]` becomes a wiki link the view resolves and follows. */
export function wikiLinks() {
  return (tree: Root) => rewrite(tree as MdNode);
}
