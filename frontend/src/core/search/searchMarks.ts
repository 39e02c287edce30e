// The find bar's marks: every occurrence of the query in a rendered HTML text
// wrapped in a numbered `mark`, the current one coloured apart. Tags and
// character references are left whole, so markup never receives a mark.

import { variantSearchRegExp } from './variantSearch';

const MARK_STYLE = 'color:#000;border-radius:2px;padding:1px 2px';
const CURRENT_COLOUR = '#f97316';
const OTHER_COLOUR = '#fbbf24';

export interface MarkedHtml {
  html: string;
  count: number;
}

export function markSearchMatches(html: string, query: string, caseSensitive: boolean, current: number): MarkedHtml {
  if (!query || !html) return { html, count: 0 };
  const pattern = variantSearchRegExp(query, caseSensitive);
  let count = 0;
  const mark = (text: string) =>
    text.replace(pattern, (found) => {
      count += 1;
      const colour = count === current ? CURRENT_COLOUR : OTHER_COLOUR;
      return `<mark data-search="${count}" style="background-color:${colour};${MARK_STYLE}">${found}</mark>`;
    });
  const marked = html
    .split(/(<[^>]*>)/)
    .map((piece) =>
      piece.startsWith('<')
        ? piece
        : piece
            .split(/(&(?:#\d+|#x[\da-f]+|\w+);)/i)
            .map((part, i) => (i % 2 === 1 ? part : mark(part)))
            .join(''),
    )
    .join('');
  return { html: marked, count };
}
