// Syntax colours of the source editor, taken from the page's syntax palette so they read in
// both themes (the editor's stock palette is made for a light ground only: its link and markup
// colours all but vanish on the dark one).

import { HighlightStyle } from '@codemirror/language';
import { tags } from '@lezer/highlight';

export const sourceHighlightStyle = HighlightStyle.define([
  { tag: tags.meta, color: 'var(--hl-comment)' },
  { tag: tags.link, textDecoration: 'underline' },
  { tag: tags.heading, textDecoration: 'underline', fontWeight: 'bold' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.keyword, color: 'var(--hl-keyword)' },
  { tag: [tags.atom, tags.bool, tags.url, tags.contentSeparator, tags.labelName], color: 'var(--hl-function)' },
  { tag: [tags.literal, tags.inserted], color: 'var(--hl-string)' },
  { tag: [tags.string, tags.deleted, tags.invalid], color: 'var(--hl-builtin)' },
  { tag: [tags.regexp, tags.escape, tags.special(tags.string)], color: 'var(--hl-number)' },
  {
    tag: [tags.definition(tags.variableName), tags.local(tags.variableName), tags.definition(tags.propertyName)],
    color: 'var(--hl-attr)',
  },
  { tag: [tags.typeName, tags.namespace, tags.className], color: 'var(--hl-type)' },
  { tag: [tags.special(tags.variableName), tags.macroName], color: 'var(--hl-symbol)' },
  { tag: tags.comment, color: 'var(--hl-comment)' },
]);
