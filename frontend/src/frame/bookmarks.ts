// Opening a bookmark: a folder is revealed in the library, a cloud document
// opens from the cloud, a file opens in a tab (found again through the library
// when it moved), and a heading bookmark then scrolls to its heading.

import { type Bookmark, useAppStore } from '../core/store/appStore';
import { backendCommands } from '../core/channel/backendCommands';
import { hostServices, notifications } from '../core/host/hostServices';
import { openCloudDoc, zephStore } from '../core/seams';
import { revealInDocument } from '../render';

const CLOUD_PREFIX = 'kova-cloud://';

const lowerFileName = (path: string) =>
  path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).toLowerCase();

/** The one library document with the bookmark's file name; its bookmarks are re-pointed there. */
export function relocateBookmark(bookmark: Bookmark): string | null {
  const name = lowerFileName(bookmark.docPath);
  const found = zephStore.paths().filter((p) => lowerFileName(p) === name);
  if (found.length !== 1) return null;
  useAppStore.getState().rebindBookmarks(bookmark.docPath, found[0]);
  return found[0];
}

const HEADING_TRIES = 20;
const HEADING_TRY_MS = 100;

/** Scrolls the shown document to a heading by id, else by its text, once it has rendered. */
export async function scrollToHeading(anchorId: string, label: string): Promise<boolean> {
  const find = () => {
    const scroller = document.querySelector('[data-kova-doc-scroll]');
    const byId = anchorId ? scroller?.querySelector(`[id="${CSS.escape(anchorId)}"]`) : null;
    return (
      byId ??
      [...(scroller?.querySelectorAll('h1, h2, h3, h4, h5, h6') ?? [])].find((h) => h.textContent?.trim() === label)
    );
  };
  for (let i = 0; i < HEADING_TRIES; i++) {
    if (revealInDocument(find, { behavior: 'smooth', block: 'start' })) return true;
    await new Promise((resolve) => setTimeout(resolve, HEADING_TRY_MS));
  }
  return false;
}

export async function navigateToBookmark(bookmark: Bookmark): Promise<void> {
  try {
    if (bookmark.kind === 'folder') {
      if (!(await backendCommands.pathExists(bookmark.docPath))) {
        await notifications.notify({
          title: 'Bookmark',
          body: `Folder "${bookmark.docName}" no longer exists on disk.`,
        });
        return;
      }
      zephStore.revealFolder(bookmark.docPath);
      useAppStore.getState().setActivityView('kova.zeph.view');
      return;
    }
    if (bookmark.docPath.startsWith(CLOUD_PREFIX)) {
      await openCloudDoc(bookmark.docPath.slice(CLOUD_PREFIX.length), bookmark.docName);
    } else {
      let path: string | null = bookmark.docPath;
      if (!(await backendCommands.pathExists(path))) path = relocateBookmark(bookmark);
      if (!path) {
        await notifications.notify({
          title: 'Bookmark',
          body: `"${bookmark.docName}" was moved or deleted — couldn't find it in the Zeph index.`,
        });
        return;
      }
      await hostServices().openFile(path);
    }
  } catch (err) {
    console.error('Bookmark open failed', err);
    return;
  }
  if (bookmark.kind === 'heading') await scrollToHeading(bookmark.anchorId, bookmark.anchorLabel);
}

export interface BookmarkGroup {
  docPath: string;
  docName: string;
  own: Bookmark | null;
  headings: Bookmark[];
}

/** Bookmarks grouped by document in order of first appearance. */
export function groupBookmarks(bookmarks: readonly Bookmark[]): BookmarkGroup[] {
  const groups = new Map<string, BookmarkGroup>();
  for (const b of bookmarks) {
    let group = groups.get(b.docPath);
    if (!group) {
      group = { docPath: b.docPath, docName: b.docName, own: null, headings: [] };
      groups.set(b.docPath, group);
    }
    if (b.kind === 'heading') group.headings.push(b);
    else group.own = b;
  }
  return [...groups.values()];
}
