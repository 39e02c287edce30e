// The core context menus: tabs, the file tree, and the rendered document in
// reading and edit mode and in the side pane.

import { tabKindOf } from '../../core/registries/tabKinds';
import { isCloudDocPath } from '../../core/frontmatter';
import { isMobile, useAppStore } from '../../core/store/appStore';
import type { MenuItem } from '../../core/registries/registries';

interface TabContext {
  tabId: string;
  path: string;
  kind: string;
}
interface PathContext {
  path: string;
}

const tabCtx = (c: unknown) => c as TabContext;
const pathCtx = (c: unknown) => c as PathContext;
const hasPath = (c: unknown) => Boolean(tabCtx(c).path);

export function tabMenu(tabs: () => { id: string }[]): MenuItem[] {
  return [
    {
      id: 'close',
      title: 'Close Tab',
      icon: 'x',
      order: 10,
      command: 'kova.core.closeTab',
      args: (c) => ({ tabId: tabCtx(c).tabId }),
    },
    {
      id: 'close-others',
      title: 'Close Other Tabs',
      icon: 'list-x',
      order: 20,
      command: 'kova.core.closeOtherTabs',
      args: (c) => ({ tabId: tabCtx(c).tabId }),
      when: () => tabs().length > 1,
    },
    {
      id: 'close-right',
      title: 'Close Tabs to the Right',
      icon: 'arrow-right-from-line',
      order: 30,
      command: 'kova.core.closeTabsToRight',
      args: (c) => ({ tabId: tabCtx(c).tabId }),
      when: (c) => {
        const list = tabs();
        const at = list.findIndex((t) => t.id === tabCtx(c).tabId);
        return at >= 0 && at < list.length - 1;
      },
    },
    {
      id: 'open-to-side',
      title: 'Open to the Side',
      icon: 'columns-2',
      order: 35,
      separatorBefore: true,
      command: 'kova.core.openToSide',
      args: (c) => ({ path: tabCtx(c).path }),
      when: hasPath,
    },
    {
      id: 'close-all',
      title: 'Close All Tabs',
      icon: 'list-x',
      order: 40,
      command: 'kova.core.closeAllTabs',
      when: () => tabs().length > 0,
    },
    {
      id: 'copy-path',
      title: 'Copy Path',
      icon: 'clipboard-copy',
      order: 40,
      separatorBefore: true,
      command: 'kova.core.copyPath',
      args: (c) => ({ path: tabCtx(c).path }),
      when: hasPath,
    },
    {
      id: 'save-as',
      title: 'Save As…',
      icon: 'save',
      order: 45,
      command: 'kova.core.saveAs',
      args: (c) => ({ tabId: tabCtx(c).tabId }),
      when: (c) => {
        const { kind, path } = tabCtx(c);
        return !isMobile && tabKindOf({ kind }).fileBacked && !(path ?? '').startsWith('kova-cloud:');
      },
    },
    {
      id: 'reveal',
      title: 'Reveal in File Manager',
      icon: 'folder-open',
      order: 50,
      command: 'kova.core.revealInFileManager',
      args: (c) => ({ path: tabCtx(c).path }),
      when: hasPath,
    },
  ];
}

const copyAndReveal = (): MenuItem[] => [
  {
    id: 'copy-path',
    title: 'Copy Path',
    icon: 'clipboard-copy',
    order: 20,
    separatorBefore: true,
    command: 'kova.core.copyPath',
    args: (c) => ({ path: pathCtx(c).path }),
  },
  {
    id: 'reveal',
    title: 'Reveal in File Manager',
    icon: 'folder-open',
    order: 30,
    command: 'kova.core.revealInFileManager',
    args: (c) => ({ path: pathCtx(c).path }),
  },
];

export const fileTreeFileMenu = (): MenuItem[] => [
  {
    id: 'open',
    title: 'Open',
    icon: 'file',
    order: 10,
    command: 'kova.core.openFile',
    args: (c) => ({ path: pathCtx(c).path }),
  },
  ...copyAndReveal(),
];

export const fileTreeFolderMenu = (): MenuItem[] => [
  {
    id: 'new-md',
    title: 'New Markdown Here',
    icon: 'file-plus',
    order: 10,
    command: 'kova.core.newFileIn',
    args: (c) => ({ dir: pathCtx(c).path }),
  },
  ...copyAndReveal(),
];

interface DocumentContext {
  path: string;
  tabId: string;
  selection: string;
  linkHref?: string;
  bookmark?: unknown;
}

const docCtx = (c: unknown) => (c ?? {}) as DocumentContext;
const hasSelection = (c: unknown) => Boolean(docCtx(c).selection);
const activeIsCloud = () => {
  const s = useAppStore.getState();
  return isCloudDocPath(s.tabs.find((t) => t.id === s.activeTabId)?.path ?? '');
};

const selectAll = (order: number): MenuItem => ({
  id: 'select-all',
  title: 'Select All',
  icon: 'text-select',
  order,
  command: 'kova.core.selectAll',
  args: (c) => ({ paneTab: docCtx(c).tabId }),
});

/** What reading menus share: bookmark, copy, select all and the link's target. */
const readingBasics = (): MenuItem[] => [
  {
    id: 'add-bookmark',
    title: 'Add Bookmark',
    icon: 'bookmark',
    order: 5,
    command: 'kova.core.addBookmark',
    args: (c) => docCtx(c).bookmark,
    when: (c) => Boolean(docCtx(c).bookmark),
  },
  { id: 'copy', title: 'Copy', icon: 'copy', order: 10, command: 'kova.core.copySelection', when: hasSelection },
  selectAll(20),
  {
    id: 'copy-link',
    title: 'Copy Link Target',
    icon: 'link',
    order: 30,
    separatorBefore: true,
    command: 'kova.core.copyLinkTarget',
    args: (c) => ({ href: docCtx(c).linkHref }),
    when: (c) => Boolean(docCtx(c).linkHref),
  },
];

const print = (): MenuItem => ({
  id: 'print',
  title: 'Print / Export PDF',
  icon: 'printer',
  order: 50,
  command: 'kova.core.print',
  args: (c) => ({ tabId: docCtx(c).tabId }),
});

/** The rendered main document in reading mode; protection items come from their own part. */
export const docReadMenu = (): MenuItem[] => [
  ...readingBasics(),
  {
    id: 'edit',
    title: 'Edit This Document',
    icon: 'square-pen',
    order: 40,
    separatorBefore: true,
    command: 'kova.core.toggleEditMode',
    when: () => !activeIsCloud(),
  },
  {
    id: 'save-to-zeph',
    title: 'Save to Zeph',
    icon: 'download',
    order: 40,
    separatorBefore: true,
    command: 'kova.discover.saveToZeph',
    when: activeIsCloud,
  },
  {
    id: 'copy-cloud-link',
    title: 'Copy Kova Cloud Link',
    icon: 'link',
    order: 45,
    command: 'kova.discover.copyLink',
    when: activeIsCloud,
  },
  print(),
];

export const docEditMenu = (): MenuItem[] => [
  { id: 'cut', title: 'Cut', icon: 'scissors', order: 10, command: 'kova.core.cut', when: hasSelection },
  { id: 'copy', title: 'Copy', icon: 'copy', order: 20, command: 'kova.core.copySelection', when: hasSelection },
  { id: 'paste', title: 'Paste', icon: 'clipboard', order: 30, command: 'kova.core.paste' },
  selectAll(40),
  {
    id: 'source',
    title: 'Toggle Raw Source',
    icon: 'code-xml',
    order: 50,
    separatorBefore: true,
    command: 'kova.core.toggleSourceMode',
  },
  { id: 'read', title: 'Back to Reading', icon: 'book-open', order: 60, command: 'kova.core.toggleEditMode' },
];

/** The read-only side pane; it acts on its own tab, not the active one. */
export const sidePaneMenu = (): MenuItem[] => [
  ...readingBasics(),
  {
    id: 'edit',
    title: 'Edit This Document',
    icon: 'square-pen',
    order: 40,
    separatorBefore: true,
    command: 'kova.core.editDoc',
    args: (c) => ({ tabId: docCtx(c).tabId }),
  },
  print(),
];
