export {
  createDocProcessor,
  localDocProcessor,
  cloudDocProcessor,
  plainTextLanguages,
  type DocProcessor,
  type DocProcessorOptions,
} from './createDocProcessor';
export { headingList, setSoftLineBreaks } from './runState';
export { headingSlug } from './headingSlug';
export { registerNestedPlugin, parseNestedMarkdown } from './nested';
export { fillBlockSlot, compileChartFences, setChartCompiler, type BlockSlot } from './slots';
export { editableBlockKinds, opaqueFenceLanguages, rawSourceKinds, isEditableBlock } from './editableBlocks';
export { sanitizeDocumentHtml } from './sanitizeHtml';
export { runDocPipeline, withoutByteOrderMark, type PipelineResult } from './runDocPipeline';
export {
  renderChunked,
  forgetChunks,
  RenderSuperseded,
  boundNotice,
  type ChunkedResult,
  type RenderControl,
} from './chunkedRender';
export { CONTAINER_NESTING_LIMIT, HTML_NESTING_LIMIT } from './chunks';
export { FORMULAS_PER_RUN } from '../extensions/mathCache';
