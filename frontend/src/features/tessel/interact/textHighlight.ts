// Highlighting of text-output templates: one highlight.js instance with the
// common language set and the runel grammar.

import { escapeMarkup } from '../escapeMarkup';
import hljs from 'highlight.js/lib/core';
import { common } from 'lowlight';
import { runelGrammar } from '../../../render';

let ready = false;

function highlighter() {
  if (!ready) {
    for (const [name, grammar] of Object.entries(common))
      if (!hljs.getLanguage(name)) hljs.registerLanguage(name, grammar);
    if (!hljs.getLanguage('runel')) hljs.registerLanguage('runel', runelGrammar);
    ready = true;
  }
  return hljs;
}

/** Highlighted HTML of the text in the named language, or the escaped text when the language is unknown. */
export function highlightText(text: string, language: string): string {
  const h = highlighter();
  if (!h.getLanguage(language)) return escapeMarkup(text);
  try {
    return h.highlight(text, { language, ignoreIllegals: true }).value;
  } catch {
    return escapeMarkup(text);
  }
}
