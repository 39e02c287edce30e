// The context menus of tabs and of the file tree.

import { tabKindOf } from '../../core/registries/tabKinds';
import { isMobile } from '../../core/store/appStore';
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
