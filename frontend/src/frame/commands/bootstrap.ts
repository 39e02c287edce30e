// Fills the registries once per page: the automation channel, the core
// sections, commands, menus, key map and views, then the built-in plugins and,
// once a library folder is set, the local ones. The plugins start, and the
// command modules load, once the first screen is drawn; what they add to the
// frame shows together when they are in.

import { useAppStore } from '../../core/store/appStore';
import { afterFirstScreen, firstScreenDrawn } from '../../core/host/firstScreen';
import { installAgentChannel, lazyCommandModules, loadLocalPlugins, registerAgentCommands } from '../../core/seams';
import { BookmarksPanel, FileTreePanel, OutlinePanel } from '../sidePanels';
import { builtinPlugins } from '../../core/plugins/builtinPlugins';
import { coreCommands } from './coreCommands';
import { docEditMenu, docReadMenu, fileTreeFileMenu, fileTreeFolderMenu, sidePaneMenu, tabMenu } from './coreMenus';
import { DEFAULT_KEYMAP } from './defaultKeymap';
import { listingCommands } from './listingCommands';
import { pluginCommands, pluginHost } from '../../core/plugins/pluginHost';
import * as registries from '../../core/registries/registries';
import { sectionFromComponent } from './sectionFromComponent';

const { commandRegistry, holdContributionNotices, keymapRegistry, menuRegistry, sectionRegistry, viewRegistry } =
  registries;

/**
 * Registration order of the core commands (also the palette's order). Commands
 * a feature registered earlier (protection, the tour) are moved to their place.
 */
const COMMAND_ORDER = [
  'openFile',
  'openToSide',
  'closeSide',
  'editSide',
  'editMain',
  'editDoc',
  'sideToMain',
  'tabs',
  'newFile',
  'setDocContent',
  'replaceSection',
  'appendToDoc',
  'newDraft',
  'save',
  'saveAs',
  'print',
  'newCanvas',
  'kova.canvas.create',
  'newTab',
  'closeTab',
  'closeOtherTabs',
  'closeTabsToRight',
  'closeAllTabs',
  'copyPath',
  'revealInFileManager',
  'gotoTab',
  'nextTab',
  'prevTab',
  'toggleTheme',
  'fontSizeIncrease',
  'fontSizeDecrease',
  'fontSizeReset',
  'toggleSidebar',
  'toggleSecondarySidebar',
  'togglePanel',
  'toggleStatusBar',
  'getSetting',
  'setSetting',
  'listPlugins',
  'setPluginEnabled',
  'getDocContent',
  'gotoHeading',
  'listBookmarks',
  'removeBookmark',
  'openBookmark',
  'kova.view.toggleReadingWidth',
  'toggleEditMode',
  'toggleSourceMode',
  'find',
  'showView',
  'openSettings',
  'openAbout',
  'startTour',
  'checkForUpdates',
  'commandPalette',
  'quickOpen',
  'copySelection',
  'selectAll',
  'cut',
  'paste',
  'copyLinkTarget',
  'addBookmark',
];
const AFTER_DOC_MENUS = ['newFileIn', 'newCanvasIn'];
const AFTER_TREE_MENUS = ['protectDocument', 'unprotectDocument', 'unlockDocument', 'listCommands', 'listMenus'];

const fullId = (id: string) => (id.includes('.') ? id : `kova.core.${id}`);

/** The plugins' and the command modules' contributions show together, or after this long past the first screen. */
export const CONTRIBUTIONS_HOLD_LIMIT_MS = 1500;

/** For the tests and benches: the plugins start (the first screen is drawn). */
export const PLUGINS_STARTING_MARK = 'kova:plugins-starting';

let bootstrapped = false;
let notePluginsStarted: () => void = () => {};
const pluginsStartedOnce = new Promise<void>((resolve) => (notePluginsStarted = resolve));

let noteStartUpSettled: () => void = () => {};
const startUpSettledOnce = new Promise<void>((resolve) => (noteStartUpSettled = resolve));

/**
 * Settles once the built-in plugins (and a set library folder's own) have started after the first
 * screen, a frame has shown their panels, and the command modules loaded later are in.
 */
export function startUpSettled(): Promise<void> {
  return startUpSettledOnce;
}

function registerFileTreeSection(): void {
  const section = sectionFromComponent(
    { id: 'kova.core.filetree', title: 'Files', order: 20, view: 'explorer' },
    FileTreePanel,
  );
  let registration: registries.Disposable | null = null;
  const follow = (on: boolean) => {
    if (on && !registration) registration = sectionRegistry.register(section);
    if (!on && registration) {
      registration.dispose();
      registration = null;
    }
  };
  follow(useAppStore.getState().showFileTree);
  useAppStore.subscribe((s, prev) => {
    if (s.showFileTree !== prev.showFileTree) follow(s.showFileTree);
  });
}

/** Loads the library folder's plugins once it is set; with a folder already set, resolves when they are in. */
function startLocalPlugins(): Promise<void> | undefined {
  const load = (folder: string) =>
    loadLocalPlugins(folder)
      .then(() => pluginHost.activateEnabled())
      .catch((err) => console.error('[plugins] local plugins failed to load', err));
  const folder = useAppStore.getState().zephFolder;
  if (folder) return load(folder);
  const unsubscribe = useAppStore.subscribe((s) => {
    if (!s.zephFolder) return;
    unsubscribe();
    void load(s.zephFolder);
  });
  return undefined;
}

function afterNextFrame(run: () => void): void {
  const hidden = typeof document !== 'undefined' && document.visibilityState === 'hidden';
  if (typeof requestAnimationFrame !== 'function' || hidden) setTimeout(run, 0);
  else requestAnimationFrame(() => setTimeout(run, 0));
}

export function bootstrapPlugins(): void {
  if (bootstrapped) return;
  bootstrapped = true;

  installAgentChannel();
  registerAgentCommands(commandRegistry);
  // Started beside the plugins: their scripts arrive while the plugins wait for their flags.
  const modulesLoaded = afterFirstScreen('the command modules', () =>
    Promise.all(
      lazyCommandModules.map((load) =>
        load()
          .then((module) => module.register())
          .catch((err) => console.error('[plugins] a command module failed to load', err)),
      ),
    ),
  );
  commandRegistry.registersLater(modulesLoaded);
  void Promise.all([modulesLoaded, pluginsStartedOnce]).then(noteStartUpSettled);

  sectionRegistry.register(
    sectionFromComponent({ id: 'kova.core.outline', title: 'Outline', order: 0, view: 'explorer' }, OutlinePanel),
  );
  registerFileTreeSection();
  sectionRegistry.register(
    sectionFromComponent(
      { id: 'kova.core.bookmarks', title: 'Bookmarks', order: 0, view: 'bookmarks' },
      BookmarksPanel,
    ),
  );

  const commands = {
    ...coreCommands(),
    ...listingCommands,
    ...Object.fromEntries(pluginCommands().map((c) => [c.id, c])),
  };
  const register = (ids: string[]) =>
    ids.map(fullId).forEach((id) => {
      if (commands[id]) commandRegistry.register(commands[id]);
      else commandRegistry.moveToEnd(id);
    });
  register(COMMAND_ORDER);
  menuRegistry.register('doc-read', docReadMenu());
  menuRegistry.register('doc-edit', docEditMenu());
  menuRegistry.register('side-pane', sidePaneMenu());
  register(AFTER_DOC_MENUS);
  menuRegistry.register('filetree-file', fileTreeFileMenu());
  menuRegistry.register('filetree-folder', fileTreeFolderMenu());
  register(AFTER_TREE_MENUS);
  menuRegistry.register(
    'tab',
    tabMenu(() => useAppStore.getState().tabs),
  );
  keymapRegistry.register(DEFAULT_KEYMAP);
  register(['listKeybindings']);

  viewRegistry.register({
    id: 'explorer',
    title: 'Explorer',
    order: 20,
    actions: [
      { id: 'new-file', title: 'New Markdown', icon: 'file-plus', command: 'kova.core.newFile', order: 0 },
      { id: 'open-file', title: 'Open File (Ctrl+O)', icon: 'folder-open', command: 'kova.core.openFile', order: 1 },
    ],
  });
  viewRegistry.register({ id: 'bookmarks', title: 'Bookmarks', order: 30 });

  for (const plugin of builtinPlugins()) pluginHost.register(plugin);
  pluginHost.readFlagsAhead();
  const pluginsActivated = afterFirstScreen('the plugins', async () => {
    performance.mark(PLUGINS_STARTING_MARK);
    await pluginHost.activateEnabled().catch((err) => console.error('[plugins] activation failed', err));
    await startLocalPlugins();
  });
  // The plugins whose activation loads code of its own are in once it has settled.
  const pluginsIn = pluginsActivated.then(() => pluginHost.whenActivationsSettled());
  commandRegistry.registersLater(pluginsActivated.then(() => afterNextFrame(notePluginsStarted)));
  // What the plugins and the command modules add to the frame shows in one redraw once they are
  // all in, or once one of them is late.
  holdContributionNotices(
    Promise.race([
      Promise.all([modulesLoaded, pluginsIn]),
      firstScreenDrawn().then(() => new Promise((resolve) => setTimeout(resolve, CONTRIBUTIONS_HOLD_LIMIT_MS))),
    ]),
  );
}

/** The registries and the start-up under their names, for code loaded later. */
export const pluginSystem = Object.freeze({ ...registries, bootstrapPlugins });
