// A document's style sheet read with a CSS parser and written anew, flat: every
// rule at every nesting depth and in every grouping rule gets its whole
// selector (nesting resolved, "&" included wherever it stands) and is then
// scoped, so that it can match only inside the document (or, for a picture,
// only elements of the picture). What a sheet could reach beyond its rules
// (imports, fonts, registered properties, counter styles, @scope roots...) is
// left out; its keyframes are renamed as its own. Pure text: no DOM.

import { list, parse, type AtRule, type ChildNode, type Declaration, type Rule } from 'postcss';
import selectorParser from 'postcss-selector-parser';

type SelNode = selectorParser.Node;
type Selector = selectorParser.Selector;

/** How one sheet is confined. */
export interface Scoping {
  /**
   * "descendants": every selector is put under the scope element (the document root, which the
   * document's html, body and :root stand for); "subject": the selector's subject must be the scope
   * element or inside it, its ancestors may be anything (a picture's own rules).
   */
  kind: 'descendants' | 'subject';
  /** A selector of the scope element. */
  scope: string;
  /** Put before the sheet's keyframes names, so they cannot replace the program's. */
  keyframes: string;
}

// Grouping rules whose body holds rules; anything else a sheet brings is dropped.
const groupingRules = new Set(['media', 'supports', 'container', 'layer', 'starting-style']);
const keyframesRules = new Set(['keyframes', '-webkit-keyframes']);
// A resolved selector past this length (nesting that repeats "&") is dropped rather than grown.
const MAX_SELECTOR_LENGTH = 8192;
const MAX_DEPTH = 32;

const pageRootTags = new Set(['html', 'body']);
const pageRootPseudos = new Set([':root', ':scope']);
const legacyPseudoElements = new Set([':before', ':after', ':first-line', ':first-letter']);

/**
 * Text written on one line. A line break ends a string for the page's CSS reader but not for the
 * parser here; outside strings it is only white space. Without any, both read the text alike.
 */
const oneLine = (text: string) => text.replace(/[\r\n\f]/g, ' ');

const selectorReader = selectorParser();
// Within one sheet: resolved selectors whose text is the print of a tree already read, so scoping
// them does not read them again.
const readSelectors = new Map<string, Selector>();

function parseSelectors(text: string): selectorParser.Root | null {
  try {
    return selectorReader.astSync(text, { lossless: false });
  } catch {
    return null;
  }
}

function pseudoFrom(text: string): selectorParser.Pseudo {
  const root = parseSelectors(text);
  const node = root?.first?.first;
  if (!node || node.type !== 'pseudo') throw new Error(`not a pseudo-class: ${text}`);
  return node;
}

/** The compound selectors of a complex selector, each with the combinator that follows it. */
function compounds(selector: Selector): { nodes: SelNode[]; next: selectorParser.Combinator | null }[] {
  const out: { nodes: SelNode[]; next: selectorParser.Combinator | null }[] = [{ nodes: [], next: null }];
  for (const node of selector.nodes) {
    if (node.type === 'comment') continue;
    if (node.type === 'combinator') {
      out[out.length - 1].next = node;
      out.push({ nodes: [], next: null });
    } else out[out.length - 1].nodes.push(node);
  }
  return out;
}

function isDescendantOrChild(combinator: selectorParser.Combinator | null): boolean {
  const value = combinator?.value.trim();
  return value === '' || value === '>';
}

/** Whether a node names the page (html, body, :root, :scope, or :is()/:where() of only those). */
function isPageRootNode(node: SelNode): boolean {
  if (node.type === 'tag') return !node.namespace && pageRootTags.has(node.value.toLowerCase());
  if (node.type !== 'pseudo') return false;
  const name = node.value.toLowerCase();
  if (pageRootPseudos.has(name)) return node.nodes.length === 0;
  if (name !== ':is' && name !== ':where') return false;
  return node.nodes.length > 0 && node.nodes.every((inner) => isPageRootSelector(inner));
}

function isPageRootSelector(selector: Selector): boolean {
  const parts = compounds(selector);
  return parts.every(
    (part, i) =>
      part.nodes.length === 1 &&
      isPageRootNode(part.nodes[0]) &&
      (i === parts.length - 1 || isDescendantOrChild(part.next)),
  );
}

/** The text of compounds `from` on, with the combinators between them. */
function compoundsText(parts: ReturnType<typeof compounds>, from: number): string {
  let text = '';
  for (let i = from; i < parts.length; i++) {
    text += parts[i].nodes.map((node) => node.toString().trim()).join('');
    const next = parts[i].next?.value.trim();
    if (i < parts.length - 1) text += next ? ` ${next} ` : ' ';
  }
  return text;
}

// How many selectors one selector may become when its leading :is() is spread out.
const MAX_SPREAD = 64;

/**
 * One resolved selector made to match only inside the scope element (or the element itself): the
 * document's html, body and :root are the scope element. A leading :is() (what a nested rule's
 * parent becomes) is spread out first, so `body { .x {} }` still means the document's `.x`. Null
 * when nothing can stay inside.
 */
export function scopeUnder(selector: string, scope: string, budget = { left: MAX_SPREAD }): string | null {
  let read = readSelectors.get(selector);
  if (!read) {
    const root = parseSelectors(selector);
    if (!root || root.nodes.length !== 1) return null;
    read = root.nodes[0];
  }
  const parts = compounds(read);
  // A selector that begins or ends with a combinator is not one the page would read.
  if (parts[0].nodes.length === 0 || parts[parts.length - 1].nodes.length === 0) return null;
  const lead = parts[0].nodes;
  if (
    lead.length === 1 &&
    lead[0].type === 'pseudo' &&
    lead[0].value.toLowerCase() === ':is' &&
    lead[0].nodes.length > 0 &&
    budget.left >= lead[0].nodes.length
  ) {
    budget.left -= lead[0].nodes.length;
    const next = parts[0].next?.value.trim();
    const rest = parts.length > 1 ? `${next ? ` ${next} ` : ' '}${compoundsText(parts, 1)}` : '';
    const spread = lead[0].nodes
      .map((inner) => scopeUnder(`${inner.toString().trim()}${rest}`, scope, budget))
      .filter((s): s is string => s !== null);
    return spread.length > 0 ? spread.join(', ') : null;
  }
  let start = 0;
  while (start < parts.length) {
    const part = parts[start];
    if (!(part.nodes.length === 1 && isPageRootNode(part.nodes[0]))) break;
    if (start === parts.length - 1) return scope;
    if (!isDescendantOrChild(part.next)) return null;
    start++;
  }
  return `${scope} ${compoundsText(parts, start)}`;
}

function isPseudoElement(node: SelNode): boolean {
  if (node.type !== 'pseudo') return false;
  return node.value.startsWith('::') || legacyPseudoElements.has(node.value.toLowerCase());
}

/** One resolved selector whose subject is made to be the scope element or inside it; null when it has no subject. */
export function scopeSubject(selector: string, scope: string): string | null {
  const root = parseSelectors(selector);
  if (!root || root.nodes.length !== 1) return null;
  const sel = root.nodes[0];
  const parts = compounds(sel);
  const last = parts[parts.length - 1];
  if (last.nodes.length === 0) return null;
  const condition = pseudoFrom(`:where(${scope}, ${scope} *)`);
  const pseudoElement = last.nodes.find(isPseudoElement);
  if (pseudoElement) sel.insertBefore(pseudoElement, condition);
  else sel.insertAfter(last.nodes[last.nodes.length - 1], condition);
  return sel.toString().trim();
}

/**
 * The whole selectors of a rule: nested ones resolved against their parent's (each "&" becomes
 * :is(parent), a selector without one is relative to the parent); at the top "&" is the page root.
 */
export function resolveNested(selectorText: string, parent: string[] | null): string[] {
  const root = parseSelectors(selectorText);
  if (!root) return [];
  const parentList = parent?.join(', ') ?? '';
  const out: string[] = [];
  // Only a text that holds "&" can have a nesting selector (escaped or quoted ones are no such thing).
  const mayNest = selectorText.includes('&');
  for (const selector of root.nodes) {
    const nestings: selectorParser.Nesting[] = [];
    if (mayNest)
      selector.walkNesting((nesting) => {
        nestings.push(nesting);
      });
    for (const nesting of nestings) nesting.replaceWith(pseudoFrom(parent ? `:is(${parentList})` : ':root'));
    const hasNesting = nestings.length > 0;
    let text = selector.toString().trim();
    if (text === '') continue;
    if (parent && !hasNesting) text = `:is(${parentList}) ${text}`;
    else readSelectors.set(text, selector);
    if (text.length <= MAX_SELECTOR_LENGTH) out.push(text);
  }
  return out;
}

/** The selector list that confines the resolved selectors; null when none is left. */
function confinedList(selectors: string[], scoping: Scoping): string | null {
  const kept = selectors
    .map((selector) =>
      scoping.kind === 'descendants' ? scopeUnder(selector, scoping.scope) : scopeSubject(selector, scoping.scope),
    )
    .filter((s): s is string => s !== null);
  return kept.length > 0 ? oneLine(kept.join(', ')) : null;
}

/** A keyframes name of the sheet, as its own: prefixed, and kept to the characters of a name. */
export function ownKeyframes(name: string, prefix: string): string {
  const bare = name.trim().replace(/^(['"])(.*)\1$/, '$2');
  return `${prefix}${bare.replace(/[^A-Za-z0-9_-]/g, '_')}`;
}

// Words of the animation shorthand that are not a keyframes name.
const animationKeywords = new Set([
  'none',
  'initial',
  'inherit',
  'unset',
  'revert',
  'revert-layer',
  'ease',
  'ease-in',
  'ease-out',
  'ease-in-out',
  'linear',
  'step-start',
  'step-end',
  'infinite',
  'normal',
  'reverse',
  'alternate',
  'alternate-reverse',
  'forwards',
  'backwards',
  'both',
  'running',
  'paused',
  'auto',
  'replace',
  'add',
  'accumulate',
]);

function isNameToken(token: string): boolean {
  if (/^["']/.test(token)) return true;
  return /^-?[A-Za-z_][\w-]*$/.test(token) && !animationKeywords.has(token.toLowerCase());
}

/** An animation declaration's value with every keyframes name it gives made the sheet's own. */
function ownAnimationValue(prop: string, value: string, prefix: string): string {
  const shorthand = !prop.endsWith('animation-name');
  return list
    .comma(value)
    .map((item) => {
      if (!shorthand) return isNameToken(item.trim()) ? ownKeyframes(item, prefix) : item.trim();
      let named = false;
      return list
        .space(item)
        .map((token) => {
          if (named || !isNameToken(token)) return token;
          named = true;
          return ownKeyframes(token, prefix);
        })
        .join(' ');
    })
    .join(', ');
}

const propertyName = /^(?:--[\w-]+|-?[A-Za-z_][\w-]*)$/;

function declarationText(decl: Declaration, scoping: Scoping): string {
  const prop = decl.prop.trim();
  if (!propertyName.test(prop)) return '';
  let value = decl.value.trim();
  if (/^(?:-webkit-)?animation(?:-name)?$/i.test(prop))
    value = ownAnimationValue(prop.toLowerCase(), value, scoping.keyframes);
  return `${prop}: ${oneLine(value)}${decl.important ? ' !important' : ''};`;
}

const keyframeSelector = /^(?:from|to|\d+(?:\.\d+)?%)$/i;

function keyframesText(rule: AtRule, scoping: Scoping): string {
  const frames: string[] = [];
  for (const frame of rule.nodes ?? []) {
    if (frame.type !== 'rule') continue;
    const selectors = list.comma(frame.selector).map((s) => s.trim());
    if (selectors.length === 0 || !selectors.every((s) => keyframeSelector.test(s))) continue;
    const decls = (frame.nodes ?? [])
      .filter((node): node is Declaration => node.type === 'decl')
      .map((decl) => declarationText(decl, scoping))
      .join(' ');
    frames.push(`${selectors.join(', ')} { ${decls} }`);
  }
  return `@keyframes ${ownKeyframes(rule.params, scoping.keyframes)} { ${frames.join(' ')} }`;
}

/** The rules of one body (a sheet's, a grouping rule's or a style rule's), flat, with `parent` their enclosing selectors. */
function bodyText(nodes: ChildNode[], parent: string[] | null, scoping: Scoping, depth: number, out: string[]): void {
  if (depth > MAX_DEPTH) return;
  let declarations: string[] = [];
  let confined: string | null | undefined;
  const flush = () => {
    if (!parent || declarations.length === 0) return;
    confined ??= confinedList(parent, scoping);
    const selector = confined;
    if (selector && declarations.length > 0) out.push(`${selector} { ${declarations.join(' ')} }`);
    declarations = [];
  };
  for (const node of nodes) {
    if (node.type === 'comment') continue;
    if (node.type === 'decl') {
      // Declarations stand for their style rule; a sheet's or a group's own are not rules at all.
      if (parent) {
        const text = declarationText(node, scoping);
        if (text) declarations.push(text);
      }
      continue;
    }
    flush();
    if (node.type === 'rule') styleRuleText(node, parent, scoping, depth, out);
    else if (node.type === 'atrule') atRuleText(node, parent, scoping, depth, out);
  }
  flush();
}

function styleRuleText(rule: Rule, parent: string[] | null, scoping: Scoping, depth: number, out: string[]): void {
  const selectors = resolveNested(rule.selector, parent);
  if (selectors.length === 0) return;
  bodyText(rule.nodes ?? [], selectors, scoping, depth + 1, out);
}

function atRuleText(rule: AtRule, parent: string[] | null, scoping: Scoping, depth: number, out: string[]): void {
  const name = rule.name.toLowerCase();
  const params = oneLine(rule.params.trim());
  if (keyframesRules.has(name)) {
    if (!parent && rule.nodes) out.push(keyframesText(rule, scoping));
    return;
  }
  if (!groupingRules.has(name)) return;
  if (!rule.nodes) {
    // Only the layer statement has no body; it orders layers and styles nothing.
    if (name === 'layer' && !parent && params !== '') out.push(`@layer ${params};`);
    return;
  }
  if (name === 'starting-style' && params !== '') return;
  const inner: string[] = [];
  bodyText(rule.nodes, parent, scoping, depth + 1, inner);
  if (inner.length > 0) out.push(`@${name}${params ? ` ${params}` : ''} { ${inner.join('\n')} }`);
}

/** A sheet's text confined as `scoping` says; throws when the text cannot be read as CSS. */
export function scopeCssText(css: string, scoping: Scoping): string {
  const root = parse(css);
  const out: string[] = [];
  try {
    bodyText(root.nodes, null, scoping, 0, out);
  } finally {
    readSelectors.clear();
  }
  return out.join('\n');
}

/** The selectors of a sheet's rule as the page serialised them; null when they do not parse. */
export function selectorsOf(text: string): string[] | null {
  const root = parseSelectors(text);
  return root ? root.nodes.map((selector) => selector.toString().trim()) : null;
}

const compact = (text: string) => text.replace(/\s+/g, '').replace(/'/g, '"').toLowerCase();

/** Whether one selector the page read back is one that `scoping` allows (checked on its parsed form). */
export function holdsScope(selector: string, scoping: Scoping): boolean {
  const root = parseSelectors(selector);
  if (!root || root.nodes.length !== 1) return false;
  const parts = compounds(root.nodes[0]);
  const scope = compact(scoping.scope);
  if (scoping.kind === 'descendants') {
    const first = parts[0];
    if (first.nodes.length !== 1 || compact(first.nodes[0].toString()) !== scope) return false;
    return parts.length === 1 || isDescendantOrChild(first.next);
  }
  const condition = compact(`:where(${scoping.scope}, ${scoping.scope} *)`);
  const last = parts[parts.length - 1];
  return last.nodes.some((node) => node.type === 'pseudo' && compact(node.toString()) === condition);
}
