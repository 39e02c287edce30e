/** Whether the pass that started a hydrator has been replaced. */
export type Cancelled = () => boolean;

export interface HydrationContext {
  theme: 'light' | 'dark';
  cancelled: Cancelled;
  editMode: boolean;
}

export type BlockHydrator = (body: HTMLElement, context: HydrationContext) => void | Promise<void>;

/** The hydration order: asynchronous diagram and chart passes first, then the synchronous blocks. */
export const hydratorOrder = [
  'mermaid',
  'vega',
  'image',
  'table',
  'media',
  'quiz',
  'branch',
  'canvas',
  'interact',
  'graph',
  'tabs',
  'stepper',
  'modal',
] as const;

export type HydratorSlot = (typeof hydratorOrder)[number];

const asyncFailure: Partial<Record<HydratorSlot, string>> = {
  mermaid: 'Mermaid render failed',
  vega: 'Vega render failed',
};

interface Installed {
  hydrate: BlockHydrator;
  /** What the hydrator works on; without it, it runs on every pass. */
  selector?: string;
}

const hydrators = new Map<HydratorSlot, Installed>();

/**
 * Installs the hydrator of one block kind; each marks what it claimed so a second pass binds
 * nothing twice. With `selector`, naming every element it would work on, a pass leaves it out
 * while the body holds none: the gated hydrators share one walk of the body, where each of
 * them walking it took a long document's pass 30-40 ms.
 */
export function registerBlockHydrator(slot: HydratorSlot, hydrator: BlockHydrator, selector?: string): void {
  hydrators.set(slot, { hydrate: hydrator, selector });
}

export function unregisterBlockHydrator(slot: HydratorSlot): void {
  hydrators.delete(slot);
}

/** The installed hydrators of `slots` that have work in the body, in the given order. */
function withWork(body: HTMLElement, slots: readonly HydratorSlot[]): [HydratorSlot, BlockHydrator][] {
  const gated = slots.filter((slot) => hydrators.get(slot)?.selector);
  const found = new Set<HydratorSlot>();
  if (gated.length > 0) {
    const selectors = gated.map((slot) => hydrators.get(slot)!.selector!);
    for (const el of body.querySelectorAll(selectors.join(','))) {
      gated.forEach((slot, i) => {
        if (!found.has(slot) && el.matches(selectors[i])) found.add(slot);
      });
      if (found.size === gated.length) break;
    }
  }
  const out: [HydratorSlot, BlockHydrator][] = [];
  for (const slot of slots) {
    const installed = hydrators.get(slot);
    if (installed && (!installed.selector || found.has(slot))) out.push([slot, installed.hydrate]);
  }
  return out;
}

/**
 * A hydrator whose code loads with the first body that needs it: that pass waits for the load,
 * later passes run it at once. A failed load is tried again by the next pass.
 */
export function lazyBlockHydrator(load: () => Promise<BlockHydrator>): BlockHydrator {
  let loaded: BlockHydrator | null = null;
  let loading: Promise<BlockHydrator> | null = null;
  return (body, context) => {
    if (loaded) return loaded(body, context);
    loading ??= load().then(
      (hydrate) => (loaded = hydrate),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading.then((hydrate) => hydrate(body, context));
  };
}

function runFrom(list: [HydratorSlot, BlockHydrator][], start: number, body: HTMLElement, context: HydrationContext) {
  for (let i = start; i < list.length; i++) {
    const [slot, hydrator] = list[i];
    const failure = asyncFailure[slot];
    let result: void | Promise<void>;
    try {
      result = hydrator(body, context);
    } catch (error) {
      console.error(`[kova-md] ${slot} fence parse failed:`, error);
      continue;
    }
    if (!result) continue;
    if (failure) {
      result.catch((error: unknown) => {
        if (!context.cancelled()) console.error(failure, error);
      });
      continue;
    }
    // A block whose code is still loading holds the later ones, so blocks come to life in
    // the fixed order; a pass replaced meanwhile leaves the rest to its successor.
    result
      .catch((error: unknown) => {
        if (!context.cancelled()) console.error(`[kova-md] ${slot} fence parse failed:`, error);
      })
      .then(() => {
        if (!context.cancelled()) runFrom(list, i + 1, body, context);
      });
    return;
  }
}

/** Runs every installed hydrator over the body in the fixed order. */
export function runHydrators(body: HTMLElement, context: HydrationContext): void {
  runFrom(withWork(body, hydratorOrder), 0, body, context);
}

/** Runs the named hydrators in the given order; `quiet` drops their failures, sync or async. */
export function runHydratorSlots(
  body: HTMLElement,
  slots: HydratorSlot[],
  context: HydrationContext,
  quiet = false,
): void {
  for (const [slot, hydrator] of withWork(body, slots)) {
    try {
      const result = hydrator(body, context);
      if (result) result.catch(() => undefined);
    } catch (error) {
      if (!quiet) console.error(`[kova-md] ${slot} fence parse failed:`, error);
    }
  }
}
