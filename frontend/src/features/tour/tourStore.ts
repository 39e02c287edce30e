// The guided tour's state: inactive, pending (the first run asked for it) or
// active at a step.

import { create } from 'zustand';

export interface TourState {
  active: boolean;
  step: number;
  pending: boolean;
  start(step?: number): void;
  next(): void;
  skip(): void;
  setPending(pending: boolean): void;
}

export const useTourStore = create<TourState>((set) => ({
  active: false,
  step: 0,
  pending: false,
  start: (step = 0) => set({ active: true, step, pending: false }),
  next: () => set((s) => ({ step: s.step + 1 })),
  skip: () => set({ active: false, step: 0, pending: false }),
  setPending: (pending) => set({ pending }),
}));
