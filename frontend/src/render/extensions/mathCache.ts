// KaTeX results kept by (source, display mode): a formula met again is a copy of the tree made
// the first time, with no second typesetting and no second HTML parse.
import type { Root as HastRoot, Element, ElementContent, RootContent } from 'hast';
import type { VFile } from 'vfile';

type KatexRender = (source: string, options: { displayMode: boolean; throwOnError: boolean }) => string;

const LIMIT = 4000;
/** Formulas typeset in one run at most (a chunk, as a rule a few paragraphs); the rest stay as their source text. */
export const FORMULAS_PER_RUN = 250;
let formulas = 0;
let spent = false;

/** Starts counting a run's new formulas. */
export function startMathBudget(): void {
  formulas = 0;
  spent = false;
}

/** Whether the last run left formulas untypeset. */
export function mathBudgetSpent(): boolean {
  return spent;
}

function takeFormula(): boolean {
  if (formulas >= FORMULAS_PER_RUN) {
    spent = true;
    return false;
  }
  formulas++;
  return true;
}
const trees = new Map<string, ElementContent[]>();
const strings = new Map<string, string>();
const SLOT = 'dataKovaMathSlot';

function remember<T>(cache: Map<string, T>, key: string, value: T): void {
  if (cache.size >= LIMIT) cache.clear();
  cache.set(key, value);
}

function classesOf(element: Element): unknown[] {
  const cls = element.properties.className;
  return Array.isArray(cls) ? cls : [];
}

function textOf(node: ElementContent | RootContent): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
}

/** The element the math renderer replaces and its display mode, as it decides them. */
function mathScope(element: Element, parent: HastRoot | Element): { scope: Element; display: boolean } | null {
  const classes = classesOf(element);
  const languageMath = classes.includes('language-math');
  const display = classes.includes('math-display');
  if (!languageMath && !display && !classes.includes('math-inline')) return null;
  if (element.tagName === 'code' && languageMath && parent.type === 'element' && parent.tagName === 'pre') return null;
  return { scope: element, display };
}

function keyOf(source: string, display: boolean): string {
  return (display ? 'd' : 'i') + source;
}

/** What `mathFromCache` tells the steps after it through the run's file. */
interface MathLeft {
  /** A formula went into a slot: the math renderer has work and `mathToCache` slots to empty. */
  slots?: boolean;
  /** An element the math renderer would take that is in no slot (never so from Markdown). */
  unslotted?: boolean;
}

function mathLeft(file: VFile | undefined): MathLeft {
  return (file?.data.mathLeft as MathLeft | undefined) ?? { slots: true, unslotted: true };
}

/**
 * Before the math renderer: known formulas become their kept output; new ones are put in a
 * slot so their output can be kept after it ran.
 */
export function mathFromCache() {
  return (tree: HastRoot, file?: VFile) => {
    const left: MathLeft = {};
    const visit = (parent: HastRoot | Element) => {
      const children = parent.children as ElementContent[];
      for (let i = 0; i < children.length; i++) {
        const child = children[i];
        if (child.type !== 'element') continue;
        let found = mathScope(child, parent);
        const inner = child.tagName === 'pre' ? child.children.find((c) => c.type === 'element') : undefined;
        if (
          !found &&
          inner?.type === 'element' &&
          inner.tagName === 'code' &&
          classesOf(inner).includes('language-math')
        )
          found = { scope: child, display: true };
        if (!found) {
          if (classesOf(child).some((c) => c === 'language-math' || c === 'math-display' || c === 'math-inline'))
            left.unslotted = true;
          visit(child);
          continue;
        }
        const source = textOf(found.scope);
        const key = keyOf(source, found.display);
        const kept = trees.get(key);
        if (!takeFormula()) {
          children[i] = { type: 'text', value: source };
        } else if (kept) {
          const copy = structuredClone(kept);
          children.splice(i, 1, ...copy);
          i += copy.length - 1;
        } else {
          children[i] = { type: 'element', tagName: 'span', properties: { [SLOT]: key }, children: [child] };
          left.slots = true;
        }
      }
    };
    visit(tree);
    if (file) file.data.mathLeft = left;
  };
}

type HastStep = (tree: HastRoot, file: VFile) => void;

/**
 * The math renderer, run only where `mathFromCache` left it formulas: it walks every element of
 * the tree, a twentieth of a run over a note without any.
 */
export function whenMathLeft<O>(renderer: (options?: O) => HastStep) {
  return function mathRenderer(this: unknown, options?: O): HastStep {
    const render = renderer.call(this, options);
    return (tree, file) => {
      const left = mathLeft(file);
      if (left.slots || left.unslotted) render(tree, file);
    };
  };
}

/** After the math renderer: keeps what it made in each slot and takes the slot away. */
export function mathToCache() {
  return (tree: HastRoot, file?: VFile) => {
    if (!mathLeft(file).slots) return;
    const visit = (parent: HastRoot | Element) => {
      const children = parent.children as ElementContent[];
      for (let i = 0; i < children.length; i++) {
        const child = children[i];
        if (child.type !== 'element') continue;
        const key = child.properties[SLOT];
        if (typeof key !== 'string') {
          visit(child);
          continue;
        }
        remember(trees, key, structuredClone(child.children));
        children.splice(i, 1, ...child.children);
        i += child.children.length - 1;
      }
    };
    visit(tree);
  };
}

/** One inline formula of raw HTML as KaTeX's HTML text, kept by source. */
export function katexString(render: KatexRender, source: string): string {
  if (!takeFormula()) return `$${source.replace(/&/g, '&amp;').replace(/</g, '&lt;')}$`;
  const key = keyOf(source, false);
  let html = strings.get(key);
  if (html === undefined) {
    html = render(source, { displayMode: false, throwOnError: false });
    remember(strings, key, html);
  }
  return html;
}
