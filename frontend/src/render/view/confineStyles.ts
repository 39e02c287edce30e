// A document's raw HTML may bring its own <style> elements (SVG ones too) and
// style attributes. They style the document and nothing else: each sheet is
// read with a CSS parser and written anew with every rule, at every nesting
// depth and in every grouping rule, scoped inside the document's root
// (scopeCss.ts); what the page then parses of that text is checked again, and a
// sheet the page reads otherwise does not apply at all. The root contains its
// layout and painting, so not even a fixed box can cover the frame around it.
// A picture drawn into the document later gets its rules confined to the
// picture itself. The CSS parser comes with the pipeline's libraries; a sheet
// that arrives before they have loaded is held, empty, until it can be scoped.
// Interface thread.

import { loadCorePipelineSteps, pipelineStepsIfLoaded, type CoreSteps } from '../pipeline/loadedSteps';
import type { Scoping } from './scopeCss';

const SCOPE_ATTRIBUTE = 'data-doc-scope';
let lastScope = 0;

const STYLE_RULE = 1;
const MEDIA_RULE = 4;
const KEYFRAMES_RULE = 7;
const SUPPORTS_RULE = 12;

/** Whether a rule is an instance of a CSSOM class the platform may not have. */
function isA(rule: CSSRule, name: string): boolean {
  const type = (globalThis as Record<string, unknown>)[name];
  return typeof type === 'function' && rule instanceof (type as new () => CSSRule);
}

function isGrouping(rule: CSSRule): boolean {
  return (
    rule.type === MEDIA_RULE ||
    rule.type === SUPPORTS_RULE ||
    isA(rule, 'CSSLayerBlockRule') ||
    isA(rule, 'CSSContainerRule') ||
    isA(rule, 'CSSStartingStyleRule')
  );
}

/** Whether every rule the page parsed, at every depth, is one the scoping allows. */
function rulesHold(rules: CSSRuleList, scoping: Scoping, steps: CoreSteps): boolean {
  const { holdsScope, selectorsOf } = steps;
  for (const rule of Array.from(rules)) {
    if (rule.type === STYLE_RULE) {
      const style = rule as CSSStyleRule;
      // The text is written flat: a nested rule here is one the parser did not see.
      if ((style as unknown as { cssRules?: CSSRuleList }).cssRules?.length) return false;
      const selectors = selectorsOf(style.selectorText);
      if (!selectors || !selectors.every((selector) => holdsScope(selector, scoping))) return false;
    } else if (rule.type === KEYFRAMES_RULE) {
      if (!(rule as CSSKeyframesRule).name.startsWith(scoping.keyframes)) return false;
    } else if (isGrouping(rule)) {
      if (!rulesHold((rule as CSSGroupingRule).cssRules, scoping, steps)) return false;
    } else if (!isA(rule, 'CSSLayerStatementRule')) return false;
  }
  return true;
}

/** The rules the page's own parser reads from a text: a sheet of its own, or else the style element's. */
function pageRules(text: string, style?: HTMLStyleElement | SVGStyleElement): CSSRuleList | null {
  if (typeof CSSStyleSheet === 'function' && typeof CSSStyleSheet.prototype.replaceSync === 'function') {
    const read = new CSSStyleSheet();
    read.replaceSync(text);
    return read.cssRules;
  }
  if (!style) return null;
  style.textContent = text;
  return style.sheet?.cssRules ?? null;
}

/**
 * The sheet's text confined as `scoping` says, once the page's own parser has read it back and found
 * every rule scoped. Throws when that cannot be shown; the caller then drops the style.
 */
function confinedText(
  css: string,
  scoping: Scoping,
  steps: CoreSteps | null,
  style?: HTMLStyleElement | SVGStyleElement,
): string {
  if (!steps) throw new Error('the CSS parser is not loaded yet');
  const text = steps.scopeCssText(css, scoping);
  const rules = pageRules(text, style);
  if (!rules || !rulesHold(rules, scoping, steps)) throw new Error('style sheet read otherwise by the page');
  return text;
}

/** The prefix of a scope's keyframes, from the scope's name: `[attr="name"]` gives "kova-name-". */
function keyframesPrefix(scope: string): string {
  return `kova-${/="([^"]+)"/.exec(scope)?.[1] ?? 'doc'}-`;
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

function documentScoping(scope: string): Scoping {
  return { kind: 'descendants', scope, keyframes: keyframesPrefix(scope) };
}

// A sheet waiting for the CSS parser keeps its text here, and none in the element.
const HELD_ATTRIBUTE = 'data-kova-held-style';

function confineStyles(styles: Iterable<HTMLStyleElement | SVGStyleElement>, scope: string): void {
  const scoping = documentScoping(scope);
  const steps = pipelineStepsIfLoaded();
  const held: (HTMLStyleElement | SVGStyleElement)[] = [];
  for (const style of styles) {
    const text = style.getAttribute(HELD_ATTRIBUTE) ?? style.textContent ?? '';
    if (!steps) {
      style.setAttribute(HELD_ATTRIBUTE, text);
      style.textContent = '';
      held.push(style);
      continue;
    }
    style.removeAttribute(HELD_ATTRIBUTE);
    try {
      style.textContent = confinedText(text, scoping, steps, style);
    } catch {
      style.remove(); // a sheet that cannot be scoped does not apply at all
    }
  }
  if (held.length > 0)
    void loadCorePipelineSteps().then(
      () =>
        confineStyles(
          held.filter((style) => style.hasAttribute(HELD_ATTRIBUTE)),
          scope,
        ),
      () => held.forEach((style) => style.remove()),
    );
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

// An animated picture is drawn again many times a second with the same style text.
const confinedPictures = new Map<string, string>();
const MAX_CONFINED_PICTURES = 32;

/**
 * A style sheet's text rewritten so that its rules style only the elements under (and including) the
 * element the scope selector names: the rules of a picture that arrives after its document was confined.
 * Throws when the sheet cannot be confined; the caller then drops the style.
 */
export function confineStyleTextTo(css: string, scope: string): string {
  const key = `${scope}\u0000${css}`;
  const known = confinedPictures.get(key);
  if (known !== undefined) return known;
  const text = confinedText(
    css,
    { kind: 'subject', scope, keyframes: keyframesPrefix(scope) },
    pipelineStepsIfLoaded(),
  );
  if (confinedPictures.size >= MAX_CONFINED_PICTURES) confinedPictures.delete(confinedPictures.keys().next().value!);
  confinedPictures.set(key, text);
  return text;
}
