// The mobile layout's chrome: its sheets, pages, drawers and full-bleed modes,
// kept apart from the application state.

import { create } from 'zustand';

const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
export const isMobile = /android|iphone|ipad/i.test(userAgent);

export interface MobileUiState {
  sheet: string | null;
  mobilePage: string | null;
  lastGalaxyPage: string;
  overlayMenu: string | null;
  rightDrawer: boolean;
  quickSwitcher: string | null;
  bookChrome: boolean;
  docChrome: boolean;
  fullBleed: boolean;
  openSheet(sheet: string | null): void;
  closeSheet(): void;
  setMobilePage(page: string | null): void;
  setOverlayMenu(menu: string | null): void;
  setRightDrawer(open: boolean): void;
  setQuickSwitcher(value: string | null): void;
  setBookChrome(on: boolean): void;
  setDocChrome(on: boolean): void;
  setFullBleed(on: boolean): void;
}

export const useMobileUiStore = create<MobileUiState>()((set) => ({
  sheet: null,
  mobilePage: null,
  lastGalaxyPage: 'zeph',
  overlayMenu: null,
  rightDrawer: false,
  quickSwitcher: null,
  bookChrome: true,
  docChrome: true,
  fullBleed: false,
  openSheet: (sheet) => set({ sheet }),
  closeSheet: () => set({ sheet: null }),
  setMobilePage: (mobilePage) =>
    set(
      mobilePage === 'zeph' || mobilePage === 'discover' ? { mobilePage, lastGalaxyPage: mobilePage } : { mobilePage },
    ),
  setOverlayMenu: (overlayMenu) => set({ overlayMenu }),
  setRightDrawer: (rightDrawer) => set({ rightDrawer }),
  setQuickSwitcher: (quickSwitcher) => set({ quickSwitcher }),
  setBookChrome: (bookChrome) => set({ bookChrome }),
  setDocChrome: (docChrome) => set({ docChrome }),
  setFullBleed: (fullBleed) => set({ fullBleed }),
}));

const MOBILE_PAGES: Record<string, string> = {
  bookmarks: 'bookmarks',
  'kova.discover': 'discover',
  'kova.zeph.view': 'zeph',
  'kova.ai.view': 'kovaai',
};

export function mobilePageForView(viewId: string): string | null {
  return MOBILE_PAGES[viewId] ?? null;
}

export function viewForMobilePage(page: string): string | null {
  return Object.entries(MOBILE_PAGES).find(([, p]) => p === page)?.[0] ?? null;
}

export function leaveMobilePage(): void {
  if (isMobile) useMobileUiStore.getState().setMobilePage(null);
}
