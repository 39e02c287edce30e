// Highlighting of text-output templates: one highlight.js instance with the
// common language set and the runel grammar.

import { escapeMarkup } from '../escapeMarkup';
import { highlightStepsIfLoaded, runelGrammar, type HighlightSteps } from '../../../render';

let ready: HighlightSteps['hljsCore'] | null = null;

// The grammars load with a rendering of a text that holds a fence, as every scene's text does.
function highlighter() {
  if (!ready) {
    const steps = highlightStepsIfLoaded();
    if (!steps) throw new Error('the code highlighter is not loaded yet');
    const { hljsCore: hljs, commonGrammars } = steps;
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
