// The bookmark commands: list, add, remove and open, one bookmark per
// document path and anchor.

import type { Command } from '../../core/registries/registries';
import type { Bookmark } from '../../core/store/appStore';
import { navigateToBookmark } from '../bookmarks';
import { argsOf, store, text } from './commandSupport';

const NO_SUCH = 'no such bookmark — see kova.core.listBookmarks';
const KINDS = new Set<Bookmark['kind']>(['heading', 'doc', 'folder']);

const find = (docPath: string, anchorId: string) =>
  store().bookmarks.find((b) => b.docPath === docPath && b.anchorId === anchorId);

/** A bookmark from command arguments, accepting the older keys headingId and headingText. */
export function bookmarkFromArgs(args: Record<string, unknown>, now = Date.now()): Bookmark {
  const docPath = text(args.docPath);
  if (!docPath) throw new Error('addBookmark requires {docPath}');
  const kind = KINDS.has(args.kind as Bookmark['kind']) ? (args.kind as Bookmark['kind']) : 'heading';
  const anchorId = kind === 'heading' ? (text(args.anchorId) ?? text(args.headingId) ?? '') : '';
  const docName = text(args.docName) ?? docPath;
  const anchorLabel = text(args.anchorLabel) ?? text(args.headingText) ?? (kind === 'heading' ? anchorId : docName);
  const level = typeof args.level === 'number' ? args.level : undefined;
  return { docPath, docName, kind, anchorId, anchorLabel, ...(level !== undefined ? { level } : {}), createdAt: now };
}

export function bookmarkCommands(): Command[] {
  return [
    {
      id: 'kova.core.listBookmarks',
      title: 'Bookmark: List',
      access: 'read',
      run() {
        const list = store().bookmarks.map(({ docPath, docName, kind, anchorId, anchorLabel }) => ({
          docPath,
          docName,
          kind,
          anchorId,
          anchorLabel,
        }));
        return JSON.stringify(list, null, 1);
      },
    },
    {
      id: 'kova.core.addBookmark',
      title: 'Bookmark: Add',
      access: 'write-meta',
      params: '{docPath, docName, kind, anchorId, anchorLabel, level}',
      run(args) {
        store().addBookmark(bookmarkFromArgs(argsOf(args)));
        return { added: true };
      },
    },
    {
      id: 'kova.core.removeBookmark',
      title: 'Bookmark: Remove',
      access: 'write-meta',
      params: '{docPath, anchorId}',
      run(args) {
        const docPath = text(argsOf(args).docPath);
        if (!docPath) throw new Error('removeBookmark requires {docPath}');
        const anchorId = text(argsOf(args).anchorId) ?? '';
        if (!find(docPath, anchorId)) throw new Error(NO_SUCH);
        store().removeBookmark(docPath, anchorId);
        return 'removed';
      },
    },
    {
      id: 'kova.core.openBookmark',
      title: 'Bookmark: Open',
      access: 'read',
      params: '{docPath, anchorId?}',
      async run(args) {
        const docPath = text(argsOf(args).docPath);
        if (!docPath) throw new Error('openBookmark requires {docPath}');
        const bookmark = find(docPath, text(argsOf(args).anchorId) ?? '');
        if (!bookmark) throw new Error(NO_SUCH);
        await navigateToBookmark(bookmark);
      },
    },
  ];
}
