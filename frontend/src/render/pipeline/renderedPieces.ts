// The chunk HTML pieces of the latest renderings, by their whole HTML, so the document view can
// rewrite only the pieces that changed.
const recent = new Map<string, string[]>();
const KEPT = 6;

export function rememberPieces(html: string, pieces: string[]): void {
  recent.delete(html);
  recent.set(html, pieces);
  while (recent.size > KEPT) recent.delete(recent.keys().next().value as string);
}

/** The pieces a rendering's HTML was joined from, while it is among the latest. */
export function piecesOf(html: string): string[] | undefined {
  return recent.get(html);
}
