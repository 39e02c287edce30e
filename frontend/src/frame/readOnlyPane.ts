// The search of the read-only pane: every match of the query in the text of
// the static HTML (never inside a tag) is wrapped in a numbered mark. Queries
// match as the find bar's do: literally, case folded, Chinese variants alike.

import { variantSearchPattern } from '../core/search/variantSearch';

export function markMatches(
  html: string,
  query: string,
  pattern = variantSearchPattern,
): { html: string; count: number } {
  if (!query) return { html, count: 0 };
  const regex = new RegExp(pattern(query), 'gi');
  let count = 0;
  const out = html
    .split(/(<[^>]*>)/)
    .map((piece) =>
      piece.startsWith('<')
        ? piece
        : piece.replace(regex, (match) => {
            count++;
            return `<mark class="ro-search-hl" data-ro-search="${count}">${match}</mark>`;
          }),
    )
    .join('');
  return { html: out, count };
}

export const nextMatchOf = (current: number, count: number) => (count === 0 ? 0 : current >= count ? 1 : current + 1);
export const previousMatchOf = (current: number, count: number) =>
  count === 0 ? 0 : current <= 1 ? count : current - 1;
