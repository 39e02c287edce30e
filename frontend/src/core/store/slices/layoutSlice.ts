// The layout around the documents: the side bars, the panel, the status bar
// and the sizes and folding of the side-bar sections.

import type { LayoutFields } from '../types';
import type { StoreSet } from './sliceTools';

export const LAYOUT_DEFAULTS: LayoutFields = {
  sidebarVisible: true,
  sidebarWidth: 256,
  activityView: 'explorer',
  secondarySidebarVisible: false,
  secondarySidebarWidth: 256,
  sideWidth: 480,
  panelVisible: false,
  panelHeight: 192,
  activePanelSection: null,
  statusBarVisible: true,
  sectionSizes: {},
  sectionCollapsed: {},
};

export interface LayoutSlice extends LayoutFields {
  setSectionSize(id: string, px: number): void;
  setSectionCollapsed(id: string, collapsed: boolean): void;
  setSectionSizes(map: Record<string, number>): void;
  setSectionCollapsedMap(map: Record<string, boolean>): void;
  setSidebarVisible(v: boolean): void;
  setSidebarWidth(v: number): void;
  setActivityView(v: string): void;
  setSecondarySidebarVisible(v: boolean): void;
  setSecondarySidebarWidth(v: number): void;
  setSideWidth(v: number): void;
  setPanelVisible(v: boolean): void;
  setPanelHeight(v: number): void;
  setActivePanelSection(v: string | null): void;
  setStatusBarVisible(v: boolean): void;
}

export function layoutSlice(set: StoreSet): LayoutSlice {
  return {
    ...LAYOUT_DEFAULTS,

    setSectionSize: (id, px) => set((s) => ({ sectionSizes: { ...s.sectionSizes, [id]: px } })),
    setSectionCollapsed: (id, collapsed) =>
      set((s) => ({ sectionCollapsed: { ...s.sectionCollapsed, [id]: collapsed } })),
    setSectionSizes: (map) => set({ sectionSizes: map }),
    setSectionCollapsedMap: (map) => set({ sectionCollapsed: map }),

    setSidebarVisible: (sidebarVisible) => set({ sidebarVisible }),
    setSidebarWidth: (sidebarWidth) => set({ sidebarWidth }),
    setActivityView: (activityView) => set({ activityView }),
    setSecondarySidebarVisible: (secondarySidebarVisible) => set({ secondarySidebarVisible }),
    setSecondarySidebarWidth: (secondarySidebarWidth) => set({ secondarySidebarWidth }),
    setSideWidth: (sideWidth) => set({ sideWidth }),
    setPanelVisible: (panelVisible) => set({ panelVisible }),
    setPanelHeight: (panelHeight) => set({ panelHeight }),
    setActivePanelSection: (activePanelSection) => set({ activePanelSection }),
    setStatusBarVisible: (statusBarVisible) => set({ statusBarVisible }),
  };
}
