// The find bar over the active document: whether it shows, the query, case
// sensitivity and the match count and position.

import type { StoreSet } from './sliceTools';

export interface SearchSlice {
  searchVisible: boolean;
  roSearchVisible: boolean;
  searchQuery: string;
  searchCaseSensitive: boolean;
  searchMatches: number;
  currentMatch: number;

  setSearchVisible(v: boolean): void;
  setRoSearchVisible(v: boolean): void;
  setSearchQuery(v: string): void;
  setSearchCaseSensitive(v: boolean): void;
  setSearchMatches(v: number): void;
  setCurrentMatch(v: number): void;
}

export function searchSlice(set: StoreSet): SearchSlice {
  return {
    searchVisible: false,
    roSearchVisible: false,
    searchQuery: '',
    searchCaseSensitive: false,
    searchMatches: 0,
    currentMatch: 0,

    setSearchVisible: (searchVisible) => set({ searchVisible }),
    setRoSearchVisible: (roSearchVisible) => set({ roSearchVisible }),
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setSearchCaseSensitive: (searchCaseSensitive) => set({ searchCaseSensitive }),
    setSearchMatches: (searchMatches) => set({ searchMatches }),
    setCurrentMatch: (currentMatch) => set({ currentMatch }),
  };
}
