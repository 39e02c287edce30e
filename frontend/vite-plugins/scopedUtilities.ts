// Keeps the utility rules off a rendered document's own markup. The utility scan takes any word
// in the code that names a utility ("hidden", "table", "container"...), and a document's
// elements may carry such a class. Each selector of the utilities layer is narrowed to elements
// outside a document body, or inside what the program draws there (a root marked data-kova-ui).
// The narrowing is tried only on elements that carry a utility's class; reverting every element
// of a document instead (all: revert-layer) cost a long document's first style about a fifth.

import type { Plugin } from 'vite';

/** Outside a document body, or in the program's own drawing inside one; no specificity of its own. */
export const UTILITY_NARROWING = ':where(:not(.markdown-body *),[data-kova-ui],[data-kova-ui] *)';

const LAYER_OPENING = /@layer\s+utilities\s*\{/g;
// Group rules whose contents are rules again; any other at-rule's block is left as it is.
const GROUP_RULE = /^@(media|supports|container|layer|scope)\b/i;

/** The index just past the quoted string that opens at `i`. */
function skipString(text: string, i: number): number {
  const quote = text[i];
  for (i++; i < text.length; i++) {
    if (text[i] === '\\') i++;
    else if (text[i] === quote) return i + 1;
  }
  return i;
}

/** The index of the first of `stops` at the top level from `i` (not in a string, parentheses or brackets, not escaped). */
function findTopLevel(text: string, i: number, stops: string, end = text.length): number {
  let depth = 0;
  while (i < end) {
    const c = text[i];
    if (c === '\\') i += 2;
    else if (c === '"' || c === "'") i = skipString(text, i);
    else {
      if (c === '(' || c === '[') depth++;
      else if (c === ')' || c === ']') depth--;
      else if (depth === 0 && stops.includes(c)) return i;
      i++;
    }
  }
  return end;
}

/** The index of the brace that closes the block opened at `open`. */
function closingBrace(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length;) {
    const c = text[i];
    if (c === '\\') i += 2;
    else if (c === '"' || c === "'") i = skipString(text, i);
    else {
      if (c === '{') depth++;
      else if (c === '}' && --depth === 0) return i;
      i++;
    }
  }
  return text.length;
}

/** One selector narrowed: the condition goes on its last compound, before a pseudo-element. */
function narrowSelector(selector: string, narrowing: string): string {
  const trimmed = selector.trim();
  let compound = 0;
  for (let i = findTopLevel(trimmed, 0, ' \t\n>+~'); i < trimmed.length; i = findTopLevel(trimmed, i + 1, ' \t\n>+~'))
    compound = i + 1;
  let at = findTopLevel(trimmed, compound, ':');
  while (at < trimmed.length && trimmed[at + 1] !== ':') at = findTopLevel(trimmed, at + 1, ':');
  return trimmed.slice(0, at) + narrowing + trimmed.slice(at);
}

function narrowSelectorList(list: string, narrowing: string): string {
  const selectors: string[] = [];
  for (let i = 0; i <= list.length;) {
    const comma = findTopLevel(list, i, ',');
    selectors.push(narrowSelector(list.slice(i, comma), narrowing));
    i = comma + 1;
  }
  return selectors.join(',');
}

/** The rules between `start` and `end`, their selectors narrowed (group rules' contents too). */
function narrowRules(css: string, start: number, end: number, narrowing: string): string {
  let out = '';
  let i = start;
  while (i < end) {
    const stop = findTopLevel(css, i, '{;}', end);
    if (stop >= end || css[stop] !== '{') {
      out += css.slice(i, Math.min(stop + 1, end));
      i = stop + 1;
      continue;
    }
    const prelude = css.slice(i, stop);
    const close = closingBrace(css, stop);
    const head = prelude.trim();
    if (head.startsWith('@')) {
      out += GROUP_RULE.test(head)
        ? `${prelude}{${narrowRules(css, stop + 1, close, narrowing)}}`
        : css.slice(i, close + 1);
    } else {
      // Rules nested in a style rule take its selector through "&", so they are narrowed already.
      out += `${narrowSelectorList(prelude, narrowing)}${css.slice(stop, close + 1)}`;
    }
    i = close + 1;
  }
  return out;
}

/** The style sheet with every rule of its utilities layers narrowed to the program's own elements. */
export function scopeUtilityRules(css: string, narrowing = UTILITY_NARROWING): string {
  let out = '';
  let copied = 0;
  for (const match of css.matchAll(LAYER_OPENING)) {
    const open = match.index + match[0].length - 1;
    if (open < copied) continue;
    const close = closingBrace(css, open);
    out += css.slice(copied, open + 1) + narrowRules(css, open + 1, close, narrowing);
    copied = close;
  }
  return out + css.slice(copied);
}

/** Narrows the utilities of the built style sheets. */
export function scopedUtilities(): Plugin {
  return {
    name: 'kova-scoped-utilities',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'asset' && file.fileName.endsWith('.css'))
          file.source = scopeUtilityRules(
            typeof file.source === 'string' ? file.source : new TextDecoder().decode(file.source),
          );
      }
    },
  };
}
