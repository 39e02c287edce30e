// Search patterns that take a query literally, except that each Chinese
// character also matches its traditional, simplified and other variant forms.
// Shared by the find bar's marks and the read-only pane's search.

import cjkVariantGroups from 'virtual:cjk-variant-groups';

export { cjkVariantGroups };

let variantMap: Map<string, string> | null = null;

/** Each character of the table to its whole group; built on first use. */
export function cjkVariantMap(): Map<string, string> {
  if (!variantMap) {
    variantMap = new Map();
    for (const group of cjkVariantGroups.split('|')) for (const ch of group) variantMap.set(ch, group);
  }
  return variantMap;
}

export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The source of a regular expression matching the query with variants folded. */
export function variantSearchPattern(query: string): string {
  const map = cjkVariantMap();
  let pattern = '';
  for (const ch of query) {
    const group = map.get(ch);
    pattern += group ? `[${group}]` : escapeRegExp(ch);
  }
  return pattern;
}

/** The expression a search runs: global, case folded unless asked otherwise. */
export function variantSearchRegExp(query: string, caseSensitive: boolean): RegExp {
  return new RegExp(variantSearchPattern(query), caseSensitive ? 'g' : 'gi');
}
