// The search of the read-only pane: every match of the query in the text of
// the static HTML as it reads (never inside a tag) is wrapped in a numbered mark. Queries
// match as the find bar's do: literally, case folded, Chinese variants alike.

import { markHtmlText } from '../core/search/searchMarks';
import { variantSearchRegExp } from '../core/search/variantSearch';

export function markMatches(html: string, query: string): { html: string; count: number } {
  if (!query) return { html, count: 0 };
  return markHtmlText(
    html,
    variantSearchRegExp(query, false),
    (found, n) => `<mark class="ro-search-hl" data-ro-search="${n}">${found}</mark>`,
  );
}

export const nextMatchOf = (current: number, count: number) => (count === 0 ? 0 : current >= count ? 1 : current + 1);
export const previousMatchOf = (current: number, count: number) =>
  count === 0 ? 0 : current <= 1 ? count : current - 1;
