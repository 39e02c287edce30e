import type { Root } from 'mdast';
import { walk, type MdNode } from '../pipeline/mdastTypes';

const MARKER = Symbol('marker');
type Item = MdNode | typeof MARKER;

const skipped = new Set(['mark', 'code', 'inlineCode']);
const startsWithSpace = /^[\s\u00a0]/;
const endsWithSpace = /[\s\u00a0]$/;

function isText(item: Item | undefined): item is MdNode {
  return item !== undefined && item !== MARKER && item.type === 'text';
}

function cut(children: MdNode[]): Item[] {
  const items: Item[] = [];
  for (const child of children) {
    if (child.type !== 'text' || !child.value?.includes('==')) {
      items.push(child);
      continue;
    }
    child.value.split('==').forEach((piece, i) => {
      if (i > 0) items.push(MARKER);
      if (piece !== '') items.push({ type: 'text', value: piece });
    });
  }
  return items;
}

function pair(items: Item[]): MdNode[] {
  const out: MdNode[] = [];
  let open = -1;
  items.forEach((item, i) => {
    if (item !== MARKER) {
      out.push(item);
      return;
    }
    if (open < 0) {
      const next = items[i + 1];
      const opens = next !== undefined && next !== MARKER && (!isText(next) || !startsWithSpace.test(next.value ?? ''));
      if (opens) open = out.length;
      else out.push({ type: 'text', value: '==' });
      return;
    }
    const last = out[out.length - 1];
    const closes = out.length > open && (!isText(last) || !endsWithSpace.test(last.value ?? ''));
    if (closes) {
      const inner = out.splice(open);
      out.push({ type: 'mark', children: inner, data: { hName: 'mark' } });
      open = -1;
    } else {
      out.push({ type: 'text', value: '==' });
    }
  });
  if (open >= 0) out.splice(open, 0, { type: 'text', value: '==' });
  return mergeTexts(out);
}

function mergeTexts(nodes: MdNode[]): MdNode[] {
  const out: MdNode[] = [];
  for (const node of nodes) {
    const last = out[out.length - 1];
    if (node.type === 'text' && last?.type === 'text') {
      out[out.length - 1] = { type: 'text', value: (last.value ?? '') + (node.value ?? '') };
    } else out.push(node);
  }
  return out;
}

/** `==text==` becomes a mark element; unpaired markers stay literal. */
export function highlightMarks() {
  return (tree: Root) => {
    walk(tree as MdNode, (node) => {
      if (!node.children || skipped.has(node.type)) return;
      if (!node.children.some((c) => c.type === 'text' && c.value?.includes('=='))) return;
      node.children = pair(cut(node.children));
    });
  };
}
