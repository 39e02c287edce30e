// A document's line breaks as its file has them. The editors write "\n"; a file whose lines all
// end in CRLF keeps them, so that one edit does not change every line of it. Pure functions.

/** "\r\n" when `text` has line breaks and every one of them is CRLF, else "\n". */
export function lineBreakOf(text: string): '\r\n' | '\n' {
  if (!text.includes('\r\n')) return '\n';
  return /(?:^|[^\r])\n/.test(text) ? '\n' : '\r\n';
}

/** What an editor wrote, with its line breaks made `lineBreak` when that is CRLF. */
export function withLineBreak(written: string, lineBreak: '\r\n' | '\n'): string {
  return lineBreak === '\r\n' ? written.replace(/\r?\n/g, '\r\n') : written;
}

/** What an editor wrote for a place in `text`, with the line breaks `text` has. */
export function withLineBreaksOf(text: string, written: string): string {
  return withLineBreak(written, lineBreakOf(text));
}

/** `change` made on the text with "\n" line breaks; a text whose breaks are all CRLF gets them back. */
export function changedWithLineBreaks(text: string, change: (lf: string) => string): string {
  const lineBreak = lineBreakOf(text);
  if (lineBreak === '\n') return change(text);
  return withLineBreak(change(text.replace(/\r\n/g, '\n')), lineBreak);
}
