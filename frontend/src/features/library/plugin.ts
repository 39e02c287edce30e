// The built-in library plugin: what its activation registers (commands,
// the side-bar view and sections, the settings page, "[[" completions, a key
// binding, context menus, the star-map message listener), in which order,
// and the library's start-up chain. Deactivation undoes it in reverse.

import type { PluginContext } from '../../core/plugins/pluginHost';
import type { MenuItem, MountContext } from '../../core/registries/registries';
import { isMobile } from '../../core/store/appStore';
import { cloudDocMap } from '../../core/seams';
import { canonicalizeParent, pathKey, trimTrailingSeparators } from '../../core/paths/paths';
import { cloudDeviceId, syncGravityLabels } from '../../core/seams';
import { ZEPH_PLUGIN_ICON } from './iconText';
import { createZephCommands, FIRST_COMMAND_GROUP, isNonLocalPath } from './commands';
import { basename, dirname } from './docMeta';
import { GALAXY_ICON, ICONS, svgIconText } from './dom';
import { libraryFolders, listenLibraryProgress } from './libraryStatus';
import { createGalaxySwitchListener, createStarMapListener, open3dCommand, starNodeMenu } from './starMap';
import { folderLabel } from './treeStructure';
import { provideWikilinkCompletions } from './wikilinkCompletions';
import { zephStore, type ZephIndex } from './zephIndex';
import { zephPersist, type ZephPersist } from './zephPersist';

const icon = {
  search: svgIconText(ICONS.search),
  today: svgIconText(ICONS.calendarCheck),
  refresh: svgIconText(ICONS.refreshCw),
  collapse: svgIconText(ICONS.chevronsDownUp),
  share: svgIconText(ICONS.share2),
  users: svgIconText(ICONS.users),
  globe: svgIconText(ICONS.globe),
  folderInput: svgIconText(ICONS.folderInput),
  workflow: svgIconText(ICONS.workflow),
};

/** Only Markdown extensions that the library's discovery and reindex list can be charted. */
const CHARTABLE_EXTENSION = /\.(md|kovamd|markdown)$/i;

/**
 * The path of a menu context that may be charted; others answer null. ".mdx"
 * files are left out: reindex never lists them, so they would vanish from the
 * library at the next rescan.
 */
export function chartableDocPath(context: unknown): string | null {
  const path = (context as { path?: unknown } | null)?.path;
  if (typeof path !== 'string' || path === '' || isNonLocalPath(path)) return null;
  return CHARTABLE_EXTENSION.test(path) ? path : null;
}

const pathArg = (c: unknown) => String((c as { path?: unknown })?.path ?? '');

/** Each folder a document could move to, labelled relative to its root, sorted by label. */
export function moveDestinations(index: ZephIndex, folders: readonly string[]): { dest: string; label: string }[] {
  const roots = index.roots();
  const set = new Set<string>();
  for (const path of index.paths()) {
    const folder = dirname(path);
    if (folder !== '') set.add(folder);
  }
  for (const folder of folders) set.add(folder);
  for (const root of roots) set.add(root);
  const collator = new Intl.Collator();
  return [...set]
    .map((dest) => ({ dest, label: folderLabel(dest, roots) }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

type ViewMount = (element: HTMLElement, context: PluginContext, host: MountContext) => () => void;

/**
 * A mount that loads its view on first use, keeping the views out of the
 * main script; an unmount before the view arrives leaves nothing behind.
 */
function lazyMount(context: PluginContext, load: () => Promise<ViewMount>) {
  return (element: HTMLElement, host: MountContext) => {
    let unmount: (() => void) | null = null;
    let gone = false;
    load()
      .then((mount) => {
        if (!gone) unmount = mount(element, context, host);
      })
      .catch((err: unknown) => console.error('Zeph view failed to load', err));
    return () => {
      gone = true;
      unmount?.();
    };
  };
}

export interface PluginDeps {
  index?: ZephIndex;
  persist?: ZephPersist;
  mobile?: boolean;
}

/** The "Chart into Zeph…" check: cheap at once, exact from a background canonical comparison. */
export function createChartCheck(index: ZephIndex) {
  const cache = new Map<string, { v: number; charted: boolean }>();
  const running = new Set<string>();
  async function checkChartedElsewhere(p: string): Promise<void> {
    if (running.has(p)) return;
    running.add(p);
    try {
      const v = index.version();
      let charted = index.meta(p) !== undefined;
      if (!charted) {
        const name = basename(p);
        const candidates = index.paths().filter((c) => basename(c) === name);
        if (candidates.length > 0) {
          const key = pathKey(await canonicalizeParent(p));
          for (const c of candidates) {
            if (pathKey(await canonicalizeParent(c)) === key) {
              charted = true;
              break;
            }
          }
        }
      }
      cache.set(p, { v, charted });
    } finally {
      running.delete(p);
    }
  }
  function canChartDoc(context: unknown): boolean {
    const p = chartableDocPath(context);
    if (p === null || index.meta(p)) return false;
    const entry = cache.get(p);
    if (entry && entry.v === index.version()) return !entry.charted;
    void checkChartedElsewhere(p);
    const key = pathKey(p);
    const name = basename(p);
    return !index.paths().some((c) => basename(c) === name && pathKey(c) === key);
  }
  return { canChartDoc, checkChartedElsewhere };
}

function docMenu(index: ZephIndex, folders: () => readonly string[]): MenuItem[] {
  const shareSubmenu = (c: unknown): MenuItem[] => {
    const path = pathArg(c);
    if (cloudDocMap.get(path)?.status === 'published')
      return [
        {
          id: 'share-copy',
          title: 'Copy Public Link',
          icon: 'link',
          command: 'kova.cloud.copyUnlistedLink',
          args: () => ({ path }),
        },
      ];
    return [
      {
        id: 'share-unlisted',
        title: 'Copy Unlisted Link',
        icon: 'link',
        command: 'kova.cloud.copyUnlistedLink',
        args: () => ({ path }),
      },
      {
        id: 'share-access',
        title: 'Manage Access…',
        icon: icon.users,
        command: 'kova.cloud.manageAccess',
        args: () => ({ path }),
      },
      {
        id: 'share-publish',
        title: 'Publish to Kova Cloud…',
        icon: icon.globe,
        command: 'kova.cloud.publishDoc',
        args: () => ({ path }),
      },
    ];
  };
  const moveSubmenu = (c: unknown): MenuItem[] => {
    const path = pathArg(c);
    const own = dirname(path);
    return moveDestinations(index, folders())
      .filter((d) => d.dest !== own)
      .map((d) => ({
        id: `move:${d.dest}`,
        title: d.label,
        icon: 'folder',
        command: 'kova.zeph.move',
        args: () => ({ doc: path, dest: d.dest }),
      }));
  };
  return [
    {
      id: 'copy-path',
      title: 'Copy Path',
      icon: 'clipboard-copy',
      command: 'kova.core.copyPath',
      args: (c) => ({ path: pathArg(c) }),
      order: 12,
    },
    {
      id: 'reveal',
      title: 'Reveal in File Manager',
      icon: 'folder-open',
      command: 'kova.core.revealInFileManager',
      args: (c) => ({ path: pathArg(c) }),
      order: 14,
    },
    {
      id: 'open-to-side',
      title: 'Open to the Side',
      icon: 'columns-2',
      command: 'kova.core.openToSide',
      args: (c) => ({ path: pathArg(c) }),
      order: 16,
    },
    {
      id: 'bookmark',
      title: 'Add to Bookmarks',
      icon: 'bookmark',
      command: 'kova.core.addBookmark',
      args: (c) => ({
        docPath: pathArg(c),
        docName: basename(pathArg(c)),
        kind: 'doc',
        anchorLabel: basename(pathArg(c)),
      }),
      order: 18,
    },
    { id: 'share', title: 'Share', icon: icon.share, submenu: shareSubmenu, order: 19 },
    {
      id: 'rename',
      title: 'Rename…',
      icon: 'pencil',
      command: 'kova.zeph.rename',
      args: (c) => ({ doc: pathArg(c) }),
      order: 20,
    },
    { id: 'move', title: 'Move to Folder', icon: icon.folderInput, submenu: moveSubmenu, order: 30 },
    {
      id: 'archive',
      title: 'Delete',
      icon: 'trash-2',
      command: 'kova.zeph.archive',
      args: (c) => ({ doc: pathArg(c) }),
      order: 40,
      separatorBefore: true,
      danger: true,
    },
  ];
}

function folderMenu(index: ZephIndex, persist: ZephPersist): MenuItem[] {
  const isRoot = (c: unknown) =>
    index.roots().some((r) => trimTrailingSeparators(r) === trimTrailingSeparators(pathArg(c)));
  return [
    {
      id: 'new-md',
      title: 'New Markdown Here',
      icon: 'file-plus',
      command: 'kova.core.newFileIn',
      args: (c) => ({ dir: pathArg(c) }),
      order: 10,
    },
    {
      id: 'new-canvas',
      title: 'New Canvas Here',
      icon: icon.workflow,
      command: 'kova.core.newCanvasIn',
      args: (c) => ({ dir: pathArg(c) }),
      order: 11,
    },
    {
      id: 'new-folder',
      title: 'New Folder…',
      icon: 'folder-plus',
      command: 'kova.zeph.newFolder',
      args: (c) => ({ parent: pathArg(c) }),
      order: 12,
    },
    {
      id: 'rename',
      title: 'Rename…',
      icon: 'pencil',
      command: 'kova.zeph.renameFolder',
      args: (c) => ({ folder: pathArg(c) }),
      order: 16,
    },
    {
      id: 'locate',
      title: 'Locate Folder…',
      icon: 'folder-open',
      command: 'kova.zeph.locateRoot',
      args: (c) => ({ root: pathArg(c) }),
      when: (c) => index.isRootOffline(pathArg(c)),
      order: 17,
    },
    {
      id: 'chart-this',
      title: 'Chart This Folder',
      icon: 'folder-plus',
      command: 'kova.zeph.indexFolder',
      args: (c) => ({ path: pathArg(c) }),
      when: (c) => persist.coveringRoot(pathArg(c)) === null,
      order: 17,
    },
    {
      id: 'starmap',
      title: 'Show in My Galaxy',
      icon: GALAXY_ICON,
      command: 'kova.zeph.open3d',
      args: (c) => ({ focus: pathArg(c) }),
      order: 18,
    },
    {
      id: 'bookmark',
      title: 'Add to Bookmarks',
      icon: 'bookmark',
      command: 'kova.core.addBookmark',
      args: (c) => ({
        docPath: pathArg(c),
        docName: basename(pathArg(c)),
        kind: 'folder',
        anchorLabel: basename(pathArg(c)),
      }),
      order: 19,
    },
    {
      id: 'copy-path',
      title: 'Copy Path',
      icon: 'clipboard-copy',
      command: 'kova.core.copyPath',
      args: (c) => ({ path: pathArg(c) }),
      order: 20,
      separatorBefore: true,
    },
    {
      id: 'reveal',
      title: 'Reveal in File Manager',
      icon: 'folder-open',
      command: 'kova.core.revealInFileManager',
      args: (c) => ({ path: pathArg(c) }),
      order: 30,
    },
    {
      id: 'unchart',
      title: 'Unchart Folder',
      icon: 'folder-plus',
      command: 'kova.zeph.unchartFolder',
      args: (c) => ({ folder: pathArg(c) }),
      when: isRoot,
      order: 39,
      separatorBefore: true,
    },
    {
      id: 'delete',
      title: 'Delete',
      icon: 'trash-2',
      command: 'kova.zeph.deleteFolder',
      args: (c) => ({ folder: pathArg(c) }),
      when: (c) => !isRoot(c),
      order: 40,
      separatorBefore: true,
      danger: true,
    },
  ];
}

function blankMenu(): MenuItem[] {
  const withPath = (c: unknown) => pathArg(c) !== '';
  return [
    {
      id: 'new-md',
      title: 'New Markdown Here',
      icon: 'file-plus',
      command: 'kova.core.newFileIn',
      args: (c) => ({ dir: pathArg(c) }),
      when: withPath,
      order: 10,
    },
    {
      id: 'new-canvas',
      title: 'New Canvas Here',
      icon: icon.workflow,
      command: 'kova.core.newCanvasIn',
      args: (c) => ({ dir: pathArg(c) }),
      when: withPath,
      order: 11,
    },
    {
      id: 'new-folder',
      title: 'New Folder…',
      icon: 'folder-plus',
      command: 'kova.zeph.newFolder',
      args: (c) => ({ parent: pathArg(c) }),
      when: withPath,
      order: 12,
    },
    {
      id: 'chart-folder',
      title: 'Chart Folder…',
      icon: 'folder-plus',
      command: 'kova.zeph.indexFolder',
      order: 30,
      separatorBefore: true,
    },
  ];
}

/** The library's start-up: progress, the first load, the library record, the start-up rescan, live sync. */
export async function startLibrary(persist: ZephPersist = zephPersist): Promise<void> {
  listenLibraryProgress();
  await persist.hydrate();
  void persist.library(true, { id: cloudDeviceId() });
  await persist.reindexOnStartup();
  await persist.startLiveSync();
  await syncGravityLabels();
}

export function activateZephPlugin(context: PluginContext, deps: PluginDeps = {}): void {
  const index = deps.index ?? zephStore;
  const persist = deps.persist ?? zephPersist;
  const mobile = deps.mobile ?? isMobile;
  const keep = (dispose: () => void) => context.subscriptions.push({ dispose });

  // 1. Library moves re-point open tabs, recent files and bookmarks.
  persist.setPathMovedHook((from, to) => context.workspace.pathMoved(from, to));
  // 2.
  context.keybindings.register([{ key: 'Mod+Shift+F', command: 'kova.zeph.toggleSearch' }]);
  // 3. Menus.
  const check = createChartCheck(index);
  context.menus.register('zeph-doc', docMenu(index, libraryFolders));
  const chartItem = (order: number, when: (c: unknown) => boolean): MenuItem => ({
    id: 'zeph-chart-doc',
    title: 'Chart into Zeph…',
    icon: 'folder-plus',
    command: 'kova.zeph.chartDocument',
    args: (c) => ({ doc: chartableDocPath(c) }),
    when,
    order,
    separatorBefore: true,
  });
  context.menus.register('doc-read', [chartItem(42, check.canChartDoc)]);
  context.menus.register('doc-edit', [chartItem(42, check.canChartDoc)]);
  context.menus.register('tab', [
    chartItem(35, (c) => (c as { kind?: unknown })?.kind === 'doc' && check.canChartDoc(c)),
  ]);
  context.menus.register('filetree-file', [chartItem(35, check.canChartDoc)]);
  const activeSub = context.workspace.onDidChangeActiveDocument((path) => {
    const p = chartableDocPath({ path });
    if (p !== null) void check.checkChartedElsewhere(p);
  });
  context.subscriptions.push(activeSub);
  context.menus.register('zeph-folder', folderMenu(index, persist));
  context.menus.register('zeph-blank', blankMenu());
  // 4.
  const commands = createZephCommands({ context, index, persist, open3d: open3dCommand(context) });
  const first = commands.slice(0, FIRST_COMMAND_GROUP);
  for (const c of first) context.commands.register(c);
  // 5. The star map's messages and menu.
  const onMessage = createStarMapListener(context);
  const onSwitch = createGalaxySwitchListener(context);
  window.addEventListener('message', onMessage);
  window.addEventListener('message', onSwitch);
  keep(() => {
    window.removeEventListener('message', onMessage);
    window.removeEventListener('message', onSwitch);
  });
  context.menus.register(
    'zeph-star-node',
    starNodeMenu({
      file: 'file',
      copy: 'clipboard-copy',
      folderOpen: 'folder-open',
      folderInput: icon.folderInput,
      trash: 'trash-2',
    }),
  );
  // 6. Start-up, and its tear-down.
  startLibrary(persist).catch((err: unknown) => console.error('[zeph] library start-up failed', err));
  keep(() => {
    persist.setPathMovedHook(null);
    void persist.stopLiveSync();
  });
  // 7. View, sections, settings page, completions.
  const desktop = !mobile;
  context.views.registerView({
    id: 'kova.zeph.view',
    title: 'Zeph — Document Manager',
    icon: ZEPH_PLUGIN_ICON,
    order: 10,
    actions: [
      ...(desktop
        ? [{ id: 'search', title: 'Search', icon: icon.search, command: 'kova.zeph.toggleSearch', order: 0 }]
        : []),
      { id: 'today', title: "Today's Note", icon: icon.today, command: 'kova.calendar.openToday', order: 0.5 },
      ...(desktop
        ? [
            {
              id: 'index-folder',
              title: 'Chart Folder…',
              icon: 'folder-plus',
              command: 'kova.zeph.indexFolder',
              order: 1,
            },
            { id: 'reindex', title: 'Rescan My Galaxy', icon: icon.refresh, command: 'kova.zeph.reindex', order: 2 },
          ]
        : []),
      { id: 'starmap', title: 'Open My Galaxy', icon: GALAXY_ICON, command: 'kova.zeph.open3d', order: 4 },
      { id: 'collapse-all', title: 'Collapse All', icon: icon.collapse, command: 'kova.zeph.collapseAll', order: 5 },
    ],
  });
  context.sidebar.registerSection({
    id: 'kova.zeph.index',
    title: 'Zeph',
    order: 0,
    view: 'kova.zeph.view',
    mount: lazyMount(context, async () => {
      const { mountLibraryTree } = await import('./libraryTree');
      return (element, ctx, host) => mountLibraryTree(element, ctx, host, { index, persist, mobile });
    }),
  });
  context.settings.registerPanel({
    id: 'kova.zeph.settings',
    title: 'Zeph',
    icon: ZEPH_PLUGIN_ICON,
    order: 4,
    mount: lazyMount(context, async () => (await import('./zephSettings')).mountZephSettings),
  });
  context.secondary.registerSection({
    id: 'kova.zeph.properties',
    title: 'Properties',
    order: 0,
    mount: lazyMount(context, async () => (await import('./propertiesView')).mountPropertiesView),
  });
  context.secondary.registerSection({
    id: 'kova.zeph.backlinks',
    title: 'Connections',
    order: 10,
    mount: lazyMount(context, async () => (await import('./connectionsView')).mountConnectionsView),
  });
  context.editor.registerCompletions({ trigger: '[[', provide: (query) => provideWikilinkCompletions(query, index) });
  context.secondary.registerSection({
    id: 'kova.zeph.local',
    title: 'Local Graph',
    order: 20,
    mount: lazyMount(context, async () => (await import('./localGraph')).mountLocalGraph),
  });
  // 8.
  for (const c of commands.slice(FIRST_COMMAND_GROUP)) context.commands.register(c);
}
