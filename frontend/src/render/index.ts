// The document rendering: pipeline, front matter, active-document renderer, view and styles.
import '../styles/document.css';

export type { Heading } from './types';
export * from './pipeline';
export * from '../core/frontmatter';
export { listTaskLines, toggleTaskLine, taskLinePattern } from './tasks/taskLines';
export { parseWikiLink, wikiLinks } from './extensions/wikiLinks';
export { highlightMarks } from './extensions/highlightMarks';
export { inlineMathGuard } from './extensions/math';
export { blockSlot, containerBlockSteps } from './pipeline/slots';
export { runelGrammar } from './extensions/runelGrammar';
export { useDocumentRenderer } from './renderer/useDocumentRenderer';
export {
  useDocumentThemeClass,
  useDocumentTheme,
  documentThemes,
  applyDocumentThemeClass,
} from './renderer/useDocumentTheme';
export { renderKey, wrapCodeFile } from './renderer/renderPlan';
export {
  DocumentView,
  setEditModeSetup,
  setViewSetup,
  setDocTitleLine,
  setBookReader,
  type BookReaderViewProps,
} from './view/DocumentView';
export { blockRemoteEmbeds } from './view/blockRemoteEmbeds';
export { findInDocument, revealInDocument, shownRect, showWholeDocument, skippedGroupOf } from './view/patchBody';
export { clamp01, renderedPlace, scrollOffsetOfPlace, type ReadingPlace } from './view/placeOnPage';
export { loadDocumentStylesAndFaces, preloadFontFaces } from './view/documentFonts';
export { markGenuineImage } from './view/genuineImages';
export { confineStyleTextTo } from './view/confineStyles';
export {
  registerBlockHydrator,
  unregisterBlockHydrator,
  hydratorOrder,
  type BlockHydrator,
  type HydratorSlot,
} from './view/hydrators';
export {
  renderMarkdownStatic,
  hydrateStatic,
  renderMarkdownFragment,
  hydrateRenderedBlocks,
  isActiveTabCloud,
  isImageFile,
  readImageDataUrl,
  imageMimeTypes,
} from './staticRender';
export {
  loadPipelineSteps,
  loadedPipelineSteps,
  highlightStepsIfLoaded,
  loadPipelineStepsFor,
  preloadPipelineSteps,
  waitBeforeRendering,
  type HeavySteps,
  type HighlightSteps,
} from './pipeline/loadedSteps';
