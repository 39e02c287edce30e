import type { Root } from 'mdast';
import type { Root as HastRoot, Element, ElementContent, RootContent } from 'hast';
import type { VFile } from 'vfile';
import type katexModule from 'katex';
import { katexString } from './mathCache';
import { endOffset, startOffset, type MdNode } from '../pipeline/mdastTypes';

function replaceEach(parent: MdNode, fn: (child: MdNode) => MdNode | null): void {
  const children = parent.children;
  if (!children) return;
  for (let i = 0; i < children.length; i++) {
    const replaced = fn(children[i]);
    if (replaced) children[i] = replaced;
    else replaceEach(children[i], fn);
  }
}

/** Single-dollar math whose content begins or ends with whitespace is a price, not a formula. */
export function inlineMathGuard() {
  return (tree: Root) => {
    replaceEach(tree as MdNode, (node) => {
      if (node.type !== 'inlineMath') return null;
      const value = node.value ?? '';
      if (!/^\s|\s$/.test(value)) return null;
      const start = startOffset(node);
      const end = endOffset(node);
      const delimiter = start === undefined || end === undefined ? 1 : Math.round((end - start - value.length) / 2);
      if (delimiter >= 2) return null;
      return { type: 'text', value: `$${value}$`, position: node.position };
    });
  };
}

function displayMath(value: string, position: MdNode['position']): MdNode {
  return {
    type: 'math',
    value,
    position,
    data: {
      hName: 'pre',
      hChildren: [
        {
          type: 'element',
          tagName: 'code',
          properties: { className: ['language-math', 'math-display'] },
          children: [{ type: 'text', value }],
        },
      ],
    },
  };
}

/** A paragraph holding nothing but one `$$...$$` becomes display math. */
export function displayMathPromotion() {
  return (tree: Root, file: VFile) => {
    const text = String(file.value ?? '');
    if (!text.includes('$$')) return;
    replaceEach(tree as MdNode, (node) => {
      if (node.type !== 'paragraph') return null;
      const meaningful = (node.children ?? []).filter((c) => !(c.type === 'text' && (c.value ?? '').trim() === ''));
      if (meaningful.length !== 1 || meaningful[0].type !== 'inlineMath') return null;
      const math = meaningful[0];
      const start = startOffset(math);
      const end = endOffset(math);
      if (start === undefined || end === undefined || !text.slice(start, end).startsWith('$$')) return null;
      return displayMath(math.value ?? '', node.position);
    });
  };
}

const mathClasses = ['math-inline', 'math-display', 'language-math'];

function hasMathClass(element: Element): boolean {
  const cls = element.properties.className;
  return Array.isArray(cls) && cls.some((c) => mathClasses.includes(String(c)));
}

function wrapAtomic(parent: HastRoot | Element): void {
  const children = parent.children as RootContent[];
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.type !== 'element') continue;
    const raw = child.properties.dataQnRaw;
    if (raw !== undefined && hasMathClass(child)) {
      delete child.properties.dataQnRaw;
      children[i] = {
        type: 'element',
        tagName: 'span',
        properties: { dataQnRaw: raw, dataQnAtomic: 'math' },
        children: [child],
      };
      continue;
    }
    wrapAtomic(child);
  }
}

/** Editable inline math becomes one atomic span carrying its source. */
export function atomicMath() {
  return (tree: HastRoot) => wrapAtomic(tree);
}

const tablePattern = /<table[\s>]/i;
const dollarMath = /\$([^\s$])\$|\$([^\s$][^$\n]*?[^\s$])\$/g;

function unescapeHtml(text: string): string {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
}

let katex: typeof katexModule | null = null;

/** The math typesetter, handed over when the pipeline's heavy parts have loaded. */
export function provideKatex(instance: typeof katexModule): void {
  katex = instance;
}

/** Renders `$...$` inside one raw HTML text that holds a table. */
export function renderTableMath(raw: string): string {
  if (!raw.includes('$') || !tablePattern.test(raw) || !katex) return raw;
  const typeset = katex.renderToString.bind(katex);
  return raw.replace(dollarMath, (match, single: string | undefined, longer: string | undefined) => {
    try {
      return katexString(typeset, unescapeHtml(single ?? longer ?? ''));
    } catch {
      return match;
    }
  });
}

function visitRaw(parent: HastRoot | Element): void {
  for (const child of parent.children as (RootContent | ElementContent)[]) {
    if (child.type === 'raw') child.value = renderTableMath(child.value);
    else if (child.type === 'element') visitRaw(child);
  }
}

/** Math inside raw HTML tables, which Markdown does not parse. */
export function tableMath() {
  return (tree: HastRoot) => visitRaw(tree);
}
