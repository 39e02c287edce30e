// Loads the pipeline's libraries once and hands them to the steps that run synchronously
// inside a rendering (the nested-block sub-processor, math in raw HTML tables).
import { whenWindowShown } from '../../core/host/revealWindow';
import { provideKatex } from '../extensions/math';
import { loadBlockSlots } from './slots';

export type HeavySteps = typeof import('./heavySteps');

let loading: Promise<HeavySteps> | null = null;
let loaded: HeavySteps | null = null;

let pageReady: () => Promise<void> = () => Promise.resolve();

/** Has every rendering wait, before its first step, for what the page must hold first (the document styles). */
export function waitBeforeRendering(ready: () => Promise<void>): void {
  pageReady = ready;
}

export function loadPipelineSteps(): Promise<HeavySteps> {
  loading ??= Promise.all([import('./heavySteps'), loadBlockSlots()]).then(([steps]) => {
    provideKatex(steps.katex);
    loaded = steps;
    return steps;
  });
  // Block slots filled after the first load (a feature installed late) load before the next rendering.
  return Promise.all([loading, loadBlockSlots(), pageReady()]).then(([steps]) => steps);
}

/** The libraries, once loaded; every rendering loads them before its first step runs. */
export function loadedPipelineSteps(): HeavySteps {
  if (!loaded) throw new Error('the document pipeline is not loaded yet');
  return loaded;
}

/** The libraries when they have loaded, else null (for work that can wait for them). */
export function pipelineStepsIfLoaded(): HeavySteps | null {
  return loaded;
}

/**
 * Warms up what a rendering waits for (the libraries, and the page's document styles) before the
 * first rendering asks: at once when a launch document is on its way (it is drawn right behind the
 * window, and a wait there would let the window's first frame go out without it), else once the
 * window is shown, so that parsing them does not hold up the first shown window.
 */
export function preloadPipelineSteps(
  launchPath: Promise<string | null>,
  load: () => Promise<unknown> = loadPipelineSteps,
): Promise<void> {
  const warm = () => void load().catch(() => {});
  return launchPath.then(
    (path) => (path ? warm() : whenWindowShown(warm)),
    () => whenWindowShown(warm),
  );
}
