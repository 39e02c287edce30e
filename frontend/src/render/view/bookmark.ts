import type { Heading } from '../types';

export type DocBookmark =
  | { docPath: string; docName: string; kind: 'heading'; anchorId: string; anchorLabel: string; level: number }
  | { docPath: string; docName: string; kind: 'doc'; anchorId: ''; anchorLabel: string };

/** The heading a right-click belongs to: the last one whose top edge is not below the pointer, else the first. */
export function bookmarkAt(
  docPath: string,
  docName: string,
  headings: Heading[],
  pointerY: number,
  topOf: (id: string) => number | null,
): DocBookmark {
  if (headings.length === 0) return { docPath, docName, kind: 'doc', anchorId: '', anchorLabel: docName };
  let chosen: Heading | null = null;
  let best = -Infinity;
  for (const heading of headings) {
    const top = topOf(heading.id);
    if (top === null || top > pointerY) continue;
    if (top > best) {
      best = top;
      chosen = heading;
    }
  }
  const h = chosen ?? headings[0];
  return { docPath, docName, kind: 'heading', anchorId: h.id, anchorLabel: h.text, level: h.level };
}
