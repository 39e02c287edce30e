import type { Root } from 'mdast';
import { softLineBreaksOn } from './runState';
import type { MdNode } from './mdastTypes';

const lineBreak = /[ \t]*\r?\n/;
// Marked, so that a block written back from the page keeps a plain line break where the text had
// one: written back as a hard break, the file would break the line for every reader, where the
// text only wrapped.
const softBreak = (): MdNode => ({ type: 'break', data: { hProperties: { dataQnSoft: '1' } } });

function splitText(node: MdNode): MdNode[] {
  const pieces = (node.value ?? '').split(lineBreak);
  const out: MdNode[] = [];
  pieces.forEach((piece, i) => {
    if (i > 0) out.push(softBreak());
    if (piece !== '') out.push({ type: 'text', value: piece });
  });
  return out;
}

function rewrite(parent: MdNode): void {
  const children = parent.children;
  if (!children) return;
  let changed = false;
  const next: MdNode[] = [];
  for (const child of children) {
    if (child.type === 'text' && child.value?.includes('\n')) {
      next.push(...splitText(child));
      changed = true;
    } else {
      next.push(child);
      rewrite(child);
    }
  }
  if (changed) parent.children = next;
}

/** Single line breaks inside text become hard breaks while the soft-break flag is on. */
export function softLineBreaks() {
  return (tree: Root) => {
    if (softLineBreaksOn()) rewrite(tree as MdNode);
  };
}
