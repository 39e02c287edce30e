// A document's raw HTML may bring its own <style> elements and style
// attributes. They style the document and nothing else: every rule is rewritten
// to match only inside the document's root, and the root contains its layout
// and painting, so not even a fixed box can cover the frame around it. A
// picture drawn into the document later (an SVG's own <style>) gets its rules
// confined to the picture itself. A sheet's keyframes are renamed as its own,
// so they cannot replace the animations of the program's elements. Interface thread.

const SCOPE_ATTRIBUTE = 'data-doc-scope';
let lastScope = 0;

/** Each character of selector text outside quotes, brackets and parentheses (and not escaped), with its index. */
function* topLevel(text: string): Generator<[string, number]> {
  let depth = 0;
  let quote: string | null = null;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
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
    } else if (depth === 0) {
      yield [ch, i];
    }
  }
}

/** Splits a selector list at its top-level commas. */
export function splitSelectorList(list: string): string[] {
  const parts: string[] = [];
  let start = 0;
  for (const [ch, i] of topLevel(list)) {
    if (ch === ',') {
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

/** How the rules of one kind of confined sheet are rewritten and checked. */
interface Confinement {
  /** The selector list made to match only where allowed; null when no selector is left. */
  selectors(list: string): string | null;
  /** Whether one selector of a parsed rule matches only where allowed. */
  holds(selector: string): boolean;
  /** Whether nested rules are rewritten too (otherwise they stay relative to their scoped parent). */
  nested: boolean;
  /** Put before the names of the sheet's keyframes, so that they cannot replace the program's own. */
  keyframes: string;
}

/** The prefix of a scope's keyframes, from the scope's name: `[attr="name"]` gives "kova-name-". */
function keyframesPrefix(scope: string): string {
  return `kova-${/="([^"]+)"/.exec(scope)?.[1] ?? 'doc'}-`;
}

/** A keyframes name of the document, as its own: prefixed, and kept to the characters of a name. */
function ownKeyframes(name: string, prefix: string): string {
  const bare = name.trim().replace(/^(['"])(.*)\1$/, '$2');
  return `${prefix}${bare.replace(/[^A-Za-z0-9_-]/g, '_')}`;
}

/** An animation-name declaration naming the sheet's own keyframes; empty when the rule names none. */
function ownAnimationNames(style: CSSStyleDeclaration | undefined, prefix: string): string {
  const value = style?.getPropertyValue('animation-name').trim() ?? '';
  if (!style || value === '') return '';
  const names = value
    .split(',')
    .map((name) => (name.trim().toLowerCase() === 'none' ? 'none' : ownKeyframes(name, prefix)));
  const priority = style.getPropertyPriority('animation-name') ? ' !important' : '';
  return ` animation-name: ${names.join(', ')}${priority};`;
}

function rulesText(rules: CSSRuleList | undefined, confinement: Confinement): string {
  return Array.from(rules ?? [])
    .map((rule) => ruleText(rule as AnyRule, confinement))
    .filter((text) => text !== '')
    .join('\n');
}

/** The rule's text with its selectors scoped; empty for rules a document may not bring (imports, fonts, pages...). */
function ruleText(rule: AnyRule, confinement: Confinement): string {
  if (rule.type === STYLE_RULE && rule.selectorText !== undefined) {
    const selector = confinement.selectors(rule.selectorText);
    if (!selector) return '';
    const nested = confinement.nested
      ? rulesText(rule.cssRules, confinement)
      : Array.from(rule.cssRules ?? [])
          .map((inner) => inner.cssText)
          .join('\n');
    const animations = ownAnimationNames(rule.style, confinement.keyframes);
    return `${selector} { ${rule.style?.cssText ?? ''}${animations} ${nested} }`;
  }
  if (rule.type === MEDIA_RULE)
    return `@media ${rule.media?.mediaText ?? ''} { ${rulesText(rule.cssRules, confinement)} }`;
  if (rule.type === SUPPORTS_RULE)
    return `@supports ${rule.conditionText ?? ''} { ${rulesText(rule.cssRules, confinement)} }`;
  if (isLayerBlock(rule)) return `@layer ${rule.name ?? ''} { ${rulesText(rule.cssRules, confinement)} }`;
  if (rule.type === KEYFRAMES_RULE) {
    const frames = Array.from(rule.cssRules ?? [])
      .map((frame) => frame.cssText)
      .join(' ');
    return `@keyframes ${ownKeyframes(rule.name ?? '', confinement.keyframes)} { ${frames} }`;
  }
  if (isLayerStatement(rule)) return rule.cssText;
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

/** Every style rule of the sheet matches only where the confinement allows, or it goes. */
function onlyScopedRules(sheet: CSSStyleSheet | CSSGroupingRule, confinement: Confinement): void {
  for (let i = sheet.cssRules.length - 1; i >= 0; i--) {
    const rule = sheet.cssRules[i] as AnyRule;
    const grouping = rule.type === MEDIA_RULE || rule.type === SUPPORTS_RULE || isLayerBlock(rule);
    const scoped =
      rule.type === STYLE_RULE
        ? splitSelectorList(rule.selectorText ?? '').every((s) => confinement.holds(s))
        : rule.type === KEYFRAMES_RULE
          ? (rule.name ?? '').startsWith(confinement.keyframes)
          : grouping || isLayerStatement(rule);
    if (!scoped) sheet.deleteRule(i);
    else if (grouping || (confinement.nested && rule.type === STYLE_RULE && rule.cssRules?.length))
      onlyScopedRules(rule as unknown as CSSGroupingRule, confinement);
  }
}

function documentConfinement(scope: string): Confinement {
  return {
    selectors: (list) => scopeSelectorList(list, scope),
    holds: (selector) => selector.startsWith(scope),
    nested: false,
    keyframes: keyframesPrefix(scope),
  };
}

function confineStyle(style: HTMLStyleElement | SVGStyleElement, scope: string): void {
  const sheet = style.sheet;
  if (!sheet) {
    style.remove();
    return;
  }
  const confinement = documentConfinement(scope);
  style.textContent = rulesText(sheet.cssRules, confinement);
  if (style.sheet) onlyScopedRules(style.sheet, confinement);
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

// Legacy pseudo-elements written with one colon.
const legacyPseudoElement = /^:(?:before|after|first-line|first-letter)(?![\w-])/i;

/** Where the last compound of a selector begins and where its pseudo-element (or its end) is; null when it has none. */
function subjectCompound(selector: string): { start: number; pseudo: number } | null {
  let start = 0;
  let pseudo = -1;
  for (const [ch, i] of topLevel(selector)) {
    if (/[\s>+~]/.test(ch)) {
      start = i + 1;
      pseudo = -1;
    } else if (ch === ':' && pseudo < 0) {
      if (selector[i + 1] === ':' || legacyPseudoElement.test(selector.slice(i))) pseudo = i;
    }
  }
  if (start >= selector.length) return null;
  return { start, pseudo: pseudo < 0 ? selector.length : pseudo };
}

/**
 * One selector made to match only the scope element or what is inside it: the condition goes on the
 * selector's subject, so its ancestors may be anything, as the author wrote them. Null when it cannot be.
 */
export function scopeSubject(selector: string, scope: string): string | null {
  const trimmed = selector.trim();
  const subject = subjectCompound(trimmed);
  if (!subject) return null;
  return `${trimmed.slice(0, subject.pseudo)}:where(${scope}, ${scope} *)${trimmed.slice(subject.pseudo)}`;
}

function subjectConfinement(scope: string): Confinement {
  return {
    selectors(list) {
      const scoped = splitSelectorList(list)
        .map((selector) => scopeSubject(selector, scope))
        .filter((selector): selector is string => selector !== null);
      return scoped.length > 0 ? scoped.join(', ') : null;
    },
    holds(selector) {
      const subject = subjectCompound(selector.trim());
      return subject !== null && selector.trim().slice(subject.start, subject.pseudo).includes(scope);
    },
    nested: true,
    keyframes: keyframesPrefix(scope),
  };
}

/**
 * A style sheet's text rewritten so that its rules style only the elements under (and including) the
 * element the scope selector names: the rules of a picture that arrives after its document was confined.
 * Throws when the platform cannot read the sheet; the caller then drops the style.
 */
export function confineStyleTextTo(css: string, scope: string): string {
  const confinement = subjectConfinement(scope);
  const read = new CSSStyleSheet();
  read.replaceSync(css);
  // Read back as the page will read it, and checked there.
  const checked = new CSSStyleSheet();
  checked.replaceSync(rulesText(read.cssRules, confinement));
  onlyScopedRules(checked, confinement);
  return Array.from(checked.cssRules)
    .map((rule) => rule.cssText)
    .join('\n');
}
