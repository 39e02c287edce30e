// The chunk HTML pieces of the latest renderings, by their whole HTML, so the document view can
// rewrite only the pieces that changed.
//
// A short list compared with `===` rather than a map: a map hashes every character of a key the
// first time it sees it (4 MB of HTML for a long document, on every rendering), while the same
// string compares at once and HTML of another length at once.
const recent: { html: string; pieces: string[]; from?: object }[] = [];
const KEPT = 6;

/**
 * What a piece is made of apart from its block indexes and task lines: the chunk's HTML with
 * its placeholders (the same string while the chunk's result is kept) and the rest of what
 * was filled in. Two pieces of one shape differ only in those numbers.
 */
export interface PieceShape {
  template: string;
  rest: string;
  /** The piece's block indexes and task lines, each in document order, told without reading its HTML. */
  numbers?: () => PieceNumbers;
}

export type PieceNumbers = Record<'block-index' | 'task-line', string[]>;

const shapes = new WeakMap<string[], PieceShape[]>();

/**
 * Keeps the pieces of a rendering's HTML. `from`, the rendering that made them: a later part of
 * the same rendering takes the place of its earlier ones, which the view has written by then (a
 * long document's 70 parts pushed the other tabs' renderings out, and a tab shown again was
 * written whole at once).
 */
export function rememberPieces(html: string, pieces: string[], pieceShapes?: PieceShape[], from?: object): void {
  const known = recent.findIndex((entry) => entry.html === html || (from !== undefined && entry.from === from));
  if (known >= 0) recent.splice(known, 1);
  recent.push({ html, pieces, from });
  if (recent.length > KEPT) recent.shift();
  if (pieceShapes && pieceShapes.length === pieces.length) shapes.set(pieces, pieceShapes);
}

/** The shapes of the pieces of a rendering, when its renderer told them. */
export function shapesOf(pieces: string[]): PieceShape[] | undefined {
  return shapes.get(pieces);
}

/** The pieces a rendering's HTML was joined from, while it is among the latest. */
export function piecesOf(html: string): string[] | undefined {
  for (let i = recent.length - 1; i >= 0; i--) if (recent[i].html === html) return recent[i].pieces;
  return undefined;
}
