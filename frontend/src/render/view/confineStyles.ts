// A document's raw HTML may bring its own <style> elements and style
// attributes. They style the document and nothing else: every rule is rewritten
// to match only inside the document's root, and the root contains its layout
// and painting, so not even a fixed box can cover the frame around it.

const SCOPE_ATTRIBUTE = 'data-doc-scope';
let lastScope = 0;

/** Splits a selector list at its top-level commas. */
export function splitSelectorList(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const ch = list[i];
    if (ch === '\\') {
      i++;
    } else if (quote) {
      if (ch === quote) quote = null;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
    } else if (ch === '(' || ch === '[') {
      depth++;
    } else if (ch === ')' || ch === ']') {
      depth--;
    } else if (ch === ',' && depth === 0) {
      parts.push(list.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(list.slice(start));
  return parts.map((part) => part.trim()).filter((part) => part !== '');
}

// What a document means by the page itself is its own root here.
const pageRoots = /^(?:(?:html|body|:root)(?=$|[\s>])\s*(?:>\s*)?)+/i;

/** One selector made to match only the scope element or inside it; null when it cannot be. */
export function scopeSelector(selector: string, scope: string): string | null {
  const trimmed = selector.trim();
  const rest = trimmed.replace(pageRoots, '').trim();
  if (rest === '') return trimmed === '' ? null : scope;
  // A leading sibling combinator would reach out of the scope.
  if (/^[+~]/.test(rest)) return null;
  return `${scope} ${rest}`;
}

/** A selector list made to match only inside the scope; null when no selector is left. */
export function scopeSelectorList(list: string, scope: string): string | null {
  const scoped = splitSelectorList(list)
    .map((selector) => scopeSelector(selector, scope))
    .filter((selector): selector is string => selector !== null);
  return scoped.length > 0 ? scoped.join(', ') : null;
}

const STYLE_RULE = 1;
const MEDIA_RULE = 4;
const KEYFRAMES_RULE = 7;
const SUPPORTS_RULE = 12;

interface AnyRule extends CSSRule {
  selectorText?: string;
  style?: CSSStyleDeclaration;
  cssRules?: CSSRuleList;
  media?: MediaList;
  conditionText?: string;
  name?: string;
}

function isLayerBlock(rule: CSSRule): boolean {
  return typeof CSSLayerBlockRule !== 'undefined' && rule instanceof CSSLayerBlockRule;
}

function isLayerStatement(rule: CSSRule): boolean {
  return typeof CSSLayerStatementRule !== 'undefined' && rule instanceof CSSLayerStatementRule;
}

function rulesText(rules: CSSRuleList | undefined, scope: string): string {
  return Array.from(rules ?? [])
    .map((rule) => ruleText(rule as AnyRule, scope))
    .filter((text) => text !== '')
    .join('\n');
}

/** The rule's text with its selectors scoped; empty for rules a document may not bring (imports, fonts, pages...). */
function ruleText(rule: AnyRule, scope: string): string {
  if (rule.type === STYLE_RULE && rule.selectorText !== undefined) {
    const selector = scopeSelectorList(rule.selectorText, scope);
    if (!selector) return '';
    // Nested rules are relative to this one, so they stay as written.
    const nested = Array.from(rule.cssRules ?? [])
      .map((inner) => inner.cssText)
      .join('\n');
    return `${selector} { ${rule.style?.cssText ?? ''} ${nested} }`;
  }
  if (rule.type === MEDIA_RULE) return `@media ${rule.media?.mediaText ?? ''} { ${rulesText(rule.cssRules, scope)} }`;
  if (rule.type === SUPPORTS_RULE)
    return `@supports ${rule.conditionText ?? ''} { ${rulesText(rule.cssRules, scope)} }`;
  if (isLayerBlock(rule)) return `@layer ${rule.name ?? ''} { ${rulesText(rule.cssRules, scope)} }`;
  if (rule.type === KEYFRAMES_RULE || isLayerStatement(rule)) return rule.cssText;
  return '';
}

function scopeOf(root: HTMLElement): string {
  let name = root.getAttribute(SCOPE_ATTRIBUTE);
  if (!name) {
    lastScope += 1;
    name = `d${lastScope}`;
    root.setAttribute(SCOPE_ATTRIBUTE, name);
  }
  // Without weight of its own, so the document's rules rank against the view's as they were written.
  return `:where([${SCOPE_ATTRIBUTE}="${name}"])`;
}

/** Every style rule of the sheet matches only inside the scope, or it goes. */
function onlyScopedRules(sheet: CSSStyleSheet | CSSGroupingRule, scope: string): void {
  for (let i = sheet.cssRules.length - 1; i >= 0; i--) {
    const rule = sheet.cssRules[i] as AnyRule;
    const grouping = rule.type === MEDIA_RULE || rule.type === SUPPORTS_RULE || isLayerBlock(rule);
    const scoped =
      rule.type === STYLE_RULE
        ? splitSelectorList(rule.selectorText ?? '').every((s) => s.startsWith(scope))
        : grouping || rule.type === KEYFRAMES_RULE || isLayerStatement(rule);
    if (!scoped) sheet.deleteRule(i);
    else if (grouping) onlyScopedRules(rule as unknown as CSSGroupingRule, scope);
  }
}

function confineStyle(style: HTMLStyleElement | SVGStyleElement, scope: string): void {
  const sheet = style.sheet;
  if (!sheet) {
    style.remove();
    return;
  }
  style.textContent = rulesText(sheet.cssRules, scope);
  if (style.sheet) onlyScopedRules(style.sheet, scope);
}

function confineStyles(styles: Iterable<HTMLStyleElement | SVGStyleElement>, scope: string): void {
  for (const style of styles) {
    try {
      confineStyle(style, scope);
    } catch {
      style.remove(); // a sheet that cannot be scoped does not apply at all
    }
  }
}

/** Keeps the document's styles and boxes inside its root: scoped rules, contained layout and painting. */
export function confineDocument(root: HTMLElement): void {
  const scope = scopeOf(root);
  // Inline and important, so no rule of the document can lift them.
  root.style.setProperty('contain', 'layout paint', 'important');
  root.style.setProperty('position', 'relative', 'important');
  root.style.setProperty('z-index', '0', 'important');
  confineStyles(root.querySelectorAll('style'), scope);
}

/** Scopes the styles of nodes just added to a confined root (its earlier styles are scoped already). */
export function confineAddedNodes(root: HTMLElement, added: Node[]): void {
  const scope = scopeOf(root);
  const styles: (HTMLStyleElement | SVGStyleElement)[] = [];
  for (const node of added) {
    if (node.nodeType !== 1) continue;
    const element = node as Element;
    if (element.localName === 'style') styles.push(element as HTMLStyleElement);
    styles.push(...Array.from(element.querySelectorAll('style')));
  }
  confineStyles(styles, scope);
}
