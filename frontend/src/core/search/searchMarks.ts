// Marks in a rendered HTML text: every occurrence of a query in the text a
// reader sees wrapped in a numbered `mark`. Tags never receive a mark; the
// text between them is matched as it reads, so "R&D" finds "R&amp;D", while
// the references themselves stay whole in the output. Shared by the find bar
// and the read-only pane's search.

import { variantSearchRegExp } from './variantSearch';

const MARK_STYLE = 'color:#000;border-radius:2px;padding:1px 2px';
const CURRENT_COLOUR = '#f97316';
const OTHER_COLOUR = '#fbbf24';

export interface MarkedHtml {
  html: string;
  count: number;
}

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
// A reference the marker cannot read stands as one character that no query holds.
const UNREADABLE = '\uffff';
const reference = /&(?:#(\d+)|#x([\da-f]+)|(\w+));/gi;

function decodeReference(numeric: string | undefined, hex: string | undefined, name: string | undefined): string {
  const code = numeric !== undefined ? Number(numeric) : hex !== undefined ? parseInt(hex, 16) : NaN;
  if (!Number.isNaN(code)) return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : UNREADABLE;
  return NAMED[name!.toLowerCase()] ?? UNREADABLE;
}

/** One text piece read as characters, with where each character's source starts and ends in the piece. */
function readText(piece: string): { text: string; starts: number[]; ends: number[] } {
  let text = '';
  const starts: number[] = [];
  const ends: number[] = [];
  const push = (chars: string, start: number, end: number) => {
    for (let i = 0; i < chars.length; i++) {
      starts.push(start);
      ends.push(end);
    }
    text += chars;
  };
  let at = 0;
  for (const m of piece.matchAll(reference)) {
    for (let i = at; i < m.index; i++) push(piece[i], i, i + 1);
    push(decodeReference(m[1], m[2], m[3]), m.index, m.index + m[0].length);
    at = m.index + m[0].length;
  }
  for (let i = at; i < piece.length; i++) push(piece[i], i, i + 1);
  return { text, starts, ends };
}

/** Wraps each match of `pattern` (global) in the text between tags; `wrap` gets the matched source and its number. */
export function markHtmlText(
  html: string,
  pattern: RegExp,
  wrap: (source: string, number: number) => string,
): MarkedHtml {
  let count = 0;
  // A tag ends at the first ">" outside its quoted attribute values: the printer leaves a ">" in a
  // value as it is (the source an editable block keeps, such as `<svg/>`).
  const marked = html
    .split(/(<(?:[^>"']|"[^"]*"|'[^']*')*>)/)
    .map((piece) => {
      if (piece.startsWith('<') || piece === '') return piece;
      if (!piece.includes('&')) return piece.replace(pattern, (found) => wrap(found, ++count));
      const { text, starts, ends } = readText(piece);
      let out = '';
      let at = 0;
      for (const m of text.matchAll(pattern)) {
        if (m[0].length === 0) continue;
        const from = starts[m.index];
        const to = ends[m.index + m[0].length - 1];
        out += piece.slice(at, from) + wrap(piece.slice(from, to), ++count);
        at = to;
      }
      return out + piece.slice(at);
    })
    .join('');
  return { html: marked, count };
}

// A tag as the marker reads one, found from where the last one ended.
const TAG = /<(?:[^>"']|"[^"]*"|'[^']*')*>/g;

function piecesMatches(piece: string, pattern: RegExp): number {
  if (piece === '') return 0;
  const text = piece.includes('&') ? readText(piece).text : piece;
  let count = 0;
  for (const m of text.matchAll(pattern)) if (m[0].length > 0) count++;
  return count;
}

export interface MatchCounter {
  /** Counts on until `stop()` says so or the text ends; true once the whole text is counted. */
  step(stop: () => boolean): boolean;
  readonly count: number;
}

/** The marker's count of matches of `pattern` (global) in `html`, taken a part at a time. */
export function htmlMatchCounter(html: string, pattern: RegExp): MatchCounter {
  const tag = new RegExp(TAG.source, 'g');
  let at = 0;
  let count = 0;
  return {
    get count() {
      return count;
    },
    step(stop) {
      while (at < html.length) {
        tag.lastIndex = at;
        const m = tag.exec(html);
        const end = m ? m.index : html.length;
        count += piecesMatches(html.slice(at, end), pattern);
        at = m ? m.index + m[0].length : html.length;
        if (stop()) break;
      }
      return at >= html.length;
    },
  };
}

export function markSearchMatches(html: string, query: string, caseSensitive: boolean, current: number): MarkedHtml {
  if (!query || !html) return { html, count: 0 };
  return markHtmlText(html, variantSearchRegExp(query, caseSensitive), (found, n) => {
    const colour = n === current ? CURRENT_COLOUR : OTHER_COLOUR;
    return `<mark data-search="${n}" style="background-color:${colour};${MARK_STYLE}">${found}</mark>`;
  });
}
