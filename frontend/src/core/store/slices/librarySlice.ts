// What the reader keeps across documents: the recently opened files and the
// bookmarks on documents, headings and folders.

import type { Bookmark } from '../types';
import { normalizeAppDataPath, type StoreGet, type StoreSet } from './sliceTools';

export const RECENT_FILES_LIMIT = 10;

export interface LibrarySlice {
  recentFiles: string[];
  bookmarks: Bookmark[];

  addRecentFile(path: string): void;
  setRecentFiles(list: string[]): void;
  addBookmark(bookmark: Bookmark): void;
  removeBookmark(docPath: string, anchorId: string): void;
  rebindBookmarks(from: string, to: string): void;
  setBookmarks(list: Bookmark[]): void;
}

export function librarySlice(set: StoreSet, get: StoreGet): LibrarySlice {
  return {
    recentFiles: [],
    bookmarks: [],

    addRecentFile(rawPath) {
      const path = normalizeAppDataPath(rawPath);
      set((s) => ({
        recentFiles: [path, ...s.recentFiles.filter((p) => normalizeAppDataPath(p) !== path)].slice(
          0,
          RECENT_FILES_LIMIT,
        ),
      }));
    },

    setRecentFiles(list) {
      const seen = new Set<string>();
      const recentFiles: string[] = [];
      for (const entry of list) {
        const path = normalizeAppDataPath(entry);
        if (seen.has(path)) continue;
        seen.add(path);
        recentFiles.push(path);
      }
      set({ recentFiles });
    },

    addBookmark(bookmark) {
      const { bookmarks } = get();
      if (bookmarks.some((b) => b.docPath === bookmark.docPath && b.anchorId === bookmark.anchorId)) return;
      set({ bookmarks: [...bookmarks, bookmark] });
    },

    removeBookmark: (docPath, anchorId) =>
      set((s) => ({ bookmarks: s.bookmarks.filter((b) => !(b.docPath === docPath && b.anchorId === anchorId)) })),

    rebindBookmarks: (from, to) =>
      set((s) => ({ bookmarks: s.bookmarks.map((b) => (b.docPath === from ? { ...b, docPath: to } : b)) })),

    setBookmarks: (list) => set({ bookmarks: list }),
  };
}
