// Footnotes of a document rendered in chunks. A chunk numbers its calls from 1 and lists the
// footnotes it defines at its own end; one run numbers calls in document order and lists every
// called footnote once, at the document's end, with a way back to each call. The joiner takes
// each chunk's list apart here and numbers the calls as one run would.
//
// The HTML is the converter's own, before or after the sanitizer (which writes empty attributes
// out); what this cannot read makes the renderer fall back to one run.

/** A footnote's list item around its links back to the calls, which the joiner writes. */
interface FootnoteItem {
  head: string;
  tail: string;
  /** The item ends in a block other than a paragraph: each link back stands on its own line. */
  loose: boolean;
}

/** A chunk's footnotes by safe id. */
type FootnoteItems = Map<string, FootnoteItem>;

/** A chunk's footnote list taken apart: its items, and its start as the converter wrote it. */
export interface FootnoteList {
  items: FootnoteItems;
  listHead: string;
}

const call =
  /(<a href="#user-content-fn-([^"]*)" id="user-content-fnref-)[^"]*(" data-footnote-ref(?:="")? aria-describedby="footnote-label">)\d+<\/a>/g;
const backLink =
  '<a href="#user-content-fnref-[^"]*" data-footnote-backref="" aria-label="Back to reference [^"]*" class="data-footnote-backref">↩(?:<sup>\\d+</sup>)?</a>';
const backLinksInParagraph = new RegExp(`^${backLink}(?: ${backLink})*</p>\\n$`);
const backLinksAlone = new RegExp(`^${backLink}(?:\\n \\n${backLink})*\\n$`);
const listStart =
  /^<section data-footnotes(?:="")? class="footnotes"><h2 class="sr-only" id="footnote-label">Footnotes<\/h2>\n<ol>\n/;
const listEnd = '\n</ol>\n</section>';
const itemStart = '\n<li id="user-content-fn-';

/** The safe ids of the footnotes a chunk's HTML calls, in order. */
export function footnoteCallsIn(html: string): string[] {
  if (!html.includes('data-footnote-ref')) return [];
  return Array.from(html.matchAll(call), (m) => m[2]);
}

/**
 * A chunk's HTML without its footnote list, and the list's items; null where the list is not
 * the one the converter writes for `identifiers`, or a footnote calls another (one run numbers
 * those calls after all the others).
 */
export function splitFootnotes(html: string, identifiers: string[]): { body: string; list: FootnoteList } | null {
  const at = html.lastIndexOf('<section data-footnotes');
  if (at < 0 || !html.endsWith(listEnd)) return null;
  const list = html.slice(at);
  const head = listStart.exec(list);
  if (!head) return null;
  const parts = `\n${list.slice(head[0].length, list.length - listEnd.length)}`.split(itemStart);
  // A label the chunk defines twice has one item, of its first definition.
  if (parts[0] !== '' || parts.length - 1 !== new Set(identifiers).size) return null;
  const items: FootnoteItems = new Map();
  for (const part of parts.slice(1)) {
    const idEnd = part.indexOf('">');
    if (idEnd < 0 || !part.endsWith('</li>')) return null;
    const id = part.slice(0, idEnd);
    const content = part.slice(idEnd + 2, part.length - '</li>'.length);
    const first = content.lastIndexOf(`<a href="#user-content-fnref-${id}" data-footnote-backref`);
    if (first < 0 || content.lastIndexOf('data-footnote-ref', first) >= 0) return null;
    const links = content.slice(first);
    const loose = !backLinksInParagraph.test(links);
    if (loose && !backLinksAlone.test(links)) return null;
    items.set(id, { head: content.slice(0, first), tail: loose ? '\n' : '</p>\n', loose });
  }
  const body = html.slice(0, at);
  return { body: body.endsWith('\n') ? body.slice(0, -1) : body, list: { items, listHead: head[0] } };
}

/** A chunk's calls numbered in the document: `signature` tells the numbers, `fill` writes them. */
export interface NumberedCalls {
  signature: string;
  fill(html: string): string;
}

export const noCalls: NumberedCalls = { signature: '', fill: (html) => html };

/** The document's footnote calls and lists, joined chunk by chunk in document order. */
export class FootnoteNumbering {
  /** Safe id to its number, in the order of the first calls. */
  private readonly order = new Map<string, number>();
  private readonly counts = new Map<string, number>();
  private readonly items: FootnoteItems = new Map();
  private listHead = '';
  /** A chunk's footnote list could not be read. */
  unreadable = false;

  number(calls: string[]): NumberedCalls {
    if (calls.length === 0) return noCalls;
    const numbers = calls.map((id) => {
      let n = this.order.get(id);
      if (n === undefined) this.order.set(id, (n = this.order.size + 1));
      const k = (this.counts.get(id) ?? 0) + 1;
      this.counts.set(id, k);
      return { n, k };
    });
    return {
      signature: numbers.map(({ n, k }) => `${n}.${k}`).join(','),
      fill: (html) => {
        let i = 0;
        return html.replace(call, (whole, start: string, id: string, middle: string) => {
          const { n, k } = numbers[i++] ?? { n: 0, k: 0 };
          return n === 0 ? whole : `${start}${id}${k > 1 ? `-${k}` : ''}${middle}${n}</a>`;
        });
      },
    };
  }

  /** Takes a chunk's list items; of a footnote defined again, the first chunk's item holds. */
  define(split: FootnoteList): void {
    for (const [id, item] of split.items) if (!this.items.has(id)) this.items.set(id, item);
    this.listHead ||= split.listHead;
  }

  /** The list of the called footnotes, as one run ends a document with it; empty if there are none. */
  list(): string {
    const items: string[] = [];
    for (const [id, n] of this.order) {
      const item = this.items.get(id);
      if (!item) continue;
      const links: string[] = [];
      for (let k = 1; k <= (this.counts.get(id) ?? 1); k++) {
        const again = k > 1 ? `-${k}` : '';
        links.push(
          `<a href="#user-content-fnref-${id}${again}" data-footnote-backref="" aria-label="Back to reference ${n}${again}" class="data-footnote-backref">↩${k > 1 ? `<sup>${k}</sup>` : ''}</a>`,
        );
      }
      items.push(
        `<li id="user-content-fn-${id}">${item.head}${links.join(item.loose ? '\n \n' : ' ')}${item.tail}</li>`,
      );
    }
    return items.length > 0 ? `${this.listHead}${items.join('\n')}${listEnd}` : '';
  }
}
