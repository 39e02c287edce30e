// Loads the pipeline's libraries once and hands them to the steps that run synchronously
// inside a rendering (the nested-block sub-processor, math in raw HTML tables).
import { whenWindowShown } from '../../core/host/revealWindow';
import { provideKatex } from '../extensions/math';
import { loadBlockSlots } from './slots';

export type HeavySteps = typeof import('./heavySteps');

let loading: Promise<HeavySteps> | null = null;
let loaded: HeavySteps | null = null;

export function loadPipelineSteps(): Promise<HeavySteps> {
  loading ??= Promise.all([import('./heavySteps'), loadBlockSlots()]).then(([steps]) => {
    provideKatex(steps.katex);
    loaded = steps;
    return steps;
  });
  // Block slots filled after the first load (a feature installed late) load before the next rendering.
  return Promise.all([loading, loadBlockSlots()]).then(([steps]) => steps);
}

/** The libraries, once loaded; every rendering loads them before its first step runs. */
export function loadedPipelineSteps(): HeavySteps {
  if (!loaded) throw new Error('the document pipeline is not loaded yet');
  return loaded;
}

// A launch document is usually right behind the frame: fetch the libraries as soon as the window
// is shown. Parsing them while the page boots would hold up the first shown window.
if (typeof window !== 'undefined' && typeof document !== 'undefined' && !('process' in globalThis)) {
  whenWindowShown(() => void loadPipelineSteps());
}
