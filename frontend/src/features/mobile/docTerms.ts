// The words the mobile chrome decides by, for the active tab: a document, a
// canvas document, a cloud document, a book being read, immersive editing and
// whether auto-hide applies.

import { readFrontMatterFields } from '../../core/frontmatter';
import type { Tab } from '../../core/store/appStore';

export function isCanvasLayoutDoc(tab: Tab | undefined): boolean {
  if (!tab || tab.kind !== 'doc') return false;
  const layout = readFrontMatterFields(tab.rawMarkdown).find((f) => f.key === 'layout')?.value;
  return layout === 'canvas' || layout === 'freeform';
}

export const isCloudDoc = (tab: Tab | undefined) => Boolean(tab?.path.startsWith('kova-cloud://'));

export function isBookDoc(tab: Tab | undefined): boolean {
  if (!tab || tab.kind !== 'doc') return false;
  if (tab.documentLayout === 'book') return true;
  return readFrontMatterFields(tab.rawMarkdown).find((f) => f.key === 'layout')?.value === 'book';
}

export const readingBook = (tab: Tab | undefined) => isBookDoc(tab) && !tab!.editMode;

export const immersiveEditing = (tab: Tab | undefined) =>
  tab?.kind === 'canvas' || (isCanvasLayoutDoc(tab) && Boolean(tab?.editMode));

export function autoHideApplies(tab: Tab | undefined, narrow: boolean, pageOpen: boolean): boolean {
  return narrow && tab?.kind === 'doc' && !isCanvasLayoutDoc(tab) && !readingBook(tab) && !tab.editMode && !pageOpen;
}
