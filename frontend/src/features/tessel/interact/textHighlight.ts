// Highlighting of text-output templates: one highlight.js instance with the
// common language set and the runel grammar.

import { escapeMarkup } from '../escapeMarkup';
import { loadedPipelineSteps, runelGrammar, type HeavySteps } from '../../../render';

let ready: HeavySteps['hljsCore'] | null = null;

// The grammars come with the pipeline's libraries; a scene's text output draws after a rendering.
function highlighter() {
  if (!ready) {
    const { hljsCore: hljs, commonGrammars } = loadedPipelineSteps();
    for (const [name, grammar] of Object.entries(commonGrammars))
      if (!hljs.getLanguage(name)) hljs.registerLanguage(name, grammar);
    if (!hljs.getLanguage('runel')) hljs.registerLanguage('runel', runelGrammar);
    ready = hljs;
  }
  return ready;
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
