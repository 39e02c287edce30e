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

const hydrators = new Map<HydratorSlot, BlockHydrator>();

/** Installs the hydrator of one block kind; each marks what it claimed so a second pass binds nothing twice. */
export function registerBlockHydrator(slot: HydratorSlot, hydrator: BlockHydrator): void {
  hydrators.set(slot, hydrator);
}

export function unregisterBlockHydrator(slot: HydratorSlot): void {
  hydrators.delete(slot);
}

/** Runs every installed hydrator over the body in the fixed order. */
export function runHydrators(body: HTMLElement, context: HydrationContext): void {
  for (const slot of hydratorOrder) {
    const hydrator = hydrators.get(slot);
    if (!hydrator) continue;
    const failure = asyncFailure[slot];
    try {
      const result = hydrator(body, context);
      if (failure && result) {
        result.catch((error: unknown) => {
          if (!context.cancelled()) console.error(failure, error);
        });
      }
    } catch (error) {
      console.error(`[kova-md] ${slot} fence parse failed:`, error);
    }
  }
}

/** Runs the named hydrators in the given order; `quiet` drops their failures, sync or async. */
export function runHydratorSlots(
  body: HTMLElement,
  slots: HydratorSlot[],
  context: HydrationContext,
  quiet = false,
): void {
  for (const slot of slots) {
    const hydrator = hydrators.get(slot);
    if (!hydrator) continue;
    try {
      const result = hydrator(body, context);
      if (result) result.catch(() => undefined);
    } catch (error) {
      if (!quiet) console.error(`[kova-md] ${slot} fence parse failed:`, error);
    }
  }
}
