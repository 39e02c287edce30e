// Loads the pipeline's libraries and hands them to the steps that run synchronously inside a
// rendering (the nested-block sub-processor, math in raw HTML tables). The core loads with the
// first rendering; the math typesetter and the highlighting grammars only for a text that may
// need them (or with everything, for callers that render fragments synchronously).
import { whenWindowShown } from '../../core/host/revealWindow';
import { provideKatex } from '../extensions/math';
import { loadBlockSlots } from './slots';

export type CoreSteps = typeof import('./heavySteps');
export type MathSteps = typeof import('./mathSteps');
export type HighlightSteps = typeof import('./highlightSteps');
/** Every library of the pipeline. */
export type HeavySteps = CoreSteps & MathSteps & HighlightSteps;

/** Which of the optional libraries a text may need. */
export interface StepNeeds {
  math: boolean;
  highlight: boolean;
}

// A formula needs a dollar sign (inline, display and raw HTML table math) or a "math" fence;
// a highlighted block needs a fence. Both tests may say yes for a text that needs nothing.
const fence = /`{3}|~{3}/;
const mathFence = /[`~]{3}[ \t]*math/i;

/** What a processed text may need beyond the core: never no where a run over it would need it. */
export function stepsNeededBy(text: string): StepNeeds {
  return { math: text.includes('$') || mathFence.test(text), highlight: fence.test(text) };
}

let coreLoading: Promise<CoreSteps> | null = null;
let mathLoading: Promise<MathSteps> | null = null;
let highlightLoading: Promise<HighlightSteps> | null = null;
let core: CoreSteps | null = null;
let math: MathSteps | null = null;
let highlight: HighlightSteps | null = null;

let pageReady: () => Promise<void> = () => Promise.resolve();

/** Has every rendering wait, before its first step, for what the page must hold first (the document styles). */
export function waitBeforeRendering(ready: () => Promise<void>): void {
  pageReady = ready;
}

function loadCore(): Promise<CoreSteps> {
  coreLoading ??= Promise.all([import('./heavySteps'), loadBlockSlots()]).then(([steps]) => (core = steps));
  return coreLoading;
}

function loadMath(): Promise<MathSteps> {
  mathLoading ??= import('./mathSteps').then((steps) => {
    provideKatex(steps.katex);
    return (math = steps);
  });
  return mathLoading;
}

function loadHighlight(): Promise<HighlightSteps> {
  highlightLoading ??= import('./highlightSteps').then((steps) => (highlight = steps));
  return highlightLoading;
}

/** Loads the core and the optional libraries named, all requested at once. */
function loadSteps(needs: StepNeeds): Promise<CoreSteps> {
  const optional: Promise<unknown>[] = [];
  if (needs.math) optional.push(loadMath());
  if (needs.highlight) optional.push(loadHighlight());
  // Block slots filled after the first load (a feature installed late) load before the next rendering.
  return Promise.all([loadCore(), loadBlockSlots(), pageReady(), ...optional]).then(([steps]) => steps);
}

/** The core libraries alone (a document's style sheets need only the CSS parser). */
export function loadCorePipelineSteps(): Promise<CoreSteps> {
  return loadSteps({ math: false, highlight: false });
}

/** Every library of the pipeline, for work that renders any text synchronously afterwards. */
export function loadPipelineSteps(): Promise<HeavySteps> {
  return loadSteps({ math: true, highlight: true }).then(() => loadedFullSteps());
}

/** The core and whatever a run over this text needs of the rest. */
export function loadPipelineStepsFor(text: string): Promise<CoreSteps> {
  return loadSteps(stepsNeededBy(text));
}

/** The core libraries, once loaded; every rendering loads them before its first step runs. */
export function loadedPipelineSteps(): CoreSteps {
  if (!core) throw new Error('the document pipeline is not loaded yet');
  return core;
}

/** Every library, once `loadPipelineSteps` has loaded them. */
export function loadedFullSteps(): HeavySteps {
  if (!core || !math || !highlight) throw new Error('the document pipeline is not loaded yet');
  return { ...core, ...math, ...highlight };
}

/** The core libraries when they have loaded, else null (for work that can wait for them). */
export function pipelineStepsIfLoaded(): CoreSteps | null {
  return core;
}

/** The math typesetter when it has loaded, else null. */
export function mathStepsIfLoaded(): MathSteps | null {
  return math;
}

/** The highlighter when it has loaded, else null. */
export function highlightStepsIfLoaded(): HighlightSteps | null {
  return highlight;
}

/**
 * Warms up what a rendering waits for (the core libraries, and the page's document styles) before
 * the first rendering asks: at once when a launch document is on its way (it is drawn right behind
 * the window, and a wait there would let the window's first frame go out without it), else once the
 * window is shown, so that parsing them does not hold up the first shown window.
 */
export function preloadPipelineSteps(
  launchPath: Promise<string | null>,
  load: () => Promise<unknown> = loadCorePipelineSteps,
): Promise<void> {
  const warm = () => void load().catch(() => {});
  return launchPath.then(
    (path) => (path ? warm() : whenWindowShown(warm)),
    () => whenWindowShown(warm),
  );
}
