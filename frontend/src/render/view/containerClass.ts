export type ReadingWidth = 'comfortable' | 'full';

export function isFullBleed(layout: string | null): boolean {
  return layout === 'canvas' || layout === 'freeform';
}

/** Class list of the view's outer container for a layout, mode and reading width. */
export function containerClass(layout: string | null, editMode: boolean, readingWidth: ReadingWidth): string {
  if (isFullBleed(layout)) return 'relative qn-fullbleed h-full w-full';
  if (layout === 'book' && !editMode)
    return 'relative qn-book h-full w-full overflow-hidden [touch-action:none] px-5 pt-14 pb-6 md:px-14 md:py-10';
  if (readingWidth === 'full') return 'relative p-8 pb-32';
  return 'relative p-8 kova-reading-column pb-32';
}
