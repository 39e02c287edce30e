import type { Node as UnistNode, Parent as UnistParent } from 'unist';

/** A Markdown-tree node as the steps see it: any kind, optional data, value, children. */
export interface MdNode extends UnistNode {
  value?: string;
  children?: MdNode[];
  depth?: number;
  checked?: boolean | null;
  lang?: string | null;
  data?: {
    hName?: string;
    hProperties?: Record<string, unknown>;
    hChildren?: unknown[];
  } & Record<string, unknown>;
}

export interface MdParent extends UnistParent {
  children: MdNode[];
}

export function startOffset(node: UnistNode): number | undefined {
  const offset = node.position?.start.offset;
  return typeof offset === 'number' ? offset : undefined;
}

export function endOffset(node: UnistNode): number | undefined {
  const offset = node.position?.end.offset;
  return typeof offset === 'number' ? offset : undefined;
}

/** Merges attributes into the element the converter will make of the node. */
export function addHProperties(node: MdNode, props: Record<string, unknown>): void {
  node.data ??= {};
  node.data.hProperties = { ...(node.data.hProperties ?? {}), ...props };
}

/** Depth-first walk over every node, parents before children. */
export function walk(
  node: MdNode,
  visit: (node: MdNode, parent: MdNode | null) => void,
  parent: MdNode | null = null,
): void {
  visit(node, parent);
  const children = node.children;
  if (children) for (let i = 0; i < children.length; i++) walk(children[i], visit, node);
}
