// Layout fences: `:::card` sections side by side in a grid of up to four columns.

import type { MdNode } from '../../../render/pipeline/mdastTypes';
import { parseNestedMarkdown } from '../../../render/pipeline/nested';
import {
  element,
  leadingInteger,
  parseBlockAttrs,
  replaceFences,
  splitSections,
  textNode,
  type BlockAttrs,
  type SourceFile,
} from './blockGrammar';

export function layoutColumns(value: string | undefined): number {
  const cols = leadingInteger(value, 2) || 2;
  return Math.min(4, Math.max(1, cols));
}

export function buildCard(attrs: BlockAttrs, body: string): MdNode {
  const accent = attrs.accent ?? 'gray';
  const children: MdNode[] = [];
  if (attrs.title) children.push(element('div', 'qn-card-title', [textNode(attrs.title)]));
  children.push(...(parseNestedMarkdown(body) as MdNode[]));
  return element('div', ['qn-card', `qn-card-accent-${accent}`], children);
}

export function layoutGridBlocks() {
  return (tree: MdNode, file?: SourceFile) =>
    replaceFences(tree, file, 'layout', (info, body) => {
      const sections = splitSections(body, 'card');
      if (sections.length === 0) return null;
      const attrs = parseBlockAttrs(info);
      const style = `display:grid; grid-template-columns:repeat(${layoutColumns(attrs.cols)}, 1fr); gap:${attrs.gap ?? '16'}px;`;
      return element(
        'div',
        ['qn-layout', 'qn-layout-grid'],
        sections.map((s) => buildCard(s.attrs, s.body)),
        { style },
      );
    });
}
