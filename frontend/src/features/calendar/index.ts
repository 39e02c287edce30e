// Daily notes by date and the writing heatmap: the built-in calendar plugin.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import type { PluginContext } from '../../core/plugins/pluginHost';
import { documentsFolder } from '../../core/documents/documents';
import type { DailyNoteHost } from './dailyNotes';

// The daily-note code loads with the first request or the first month view.
const dailyNotes = () => import('./dailyNotes');
import type { MonthViewHost } from './monthView';
import { mountHeatmapSwitch } from './settingsPanel';
import type { MountContext } from '../../core/registries/registries';
// In the main style sheet: loaded with the month view, its arrival restyled the whole window.
import './calendar.css';

const CALENDAR_ICON =
  '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M8 2v4"/><path d="M16 2v4"/><rect width="18" height="18" x="3" y="4" rx="2"/><path d="M3 10h18"/></svg>';

let monthView: typeof import('./monthView') | null = null;
const loadMonthView = () => import('./monthView').then((module) => (monthView = module));

/**
 * Mounts the month view at once when its code is in (loaded as the plugin starts, so the section
 * comes with its month in one redraw), else once it has loaded; an unmount before that cancels it.
 */
function mountLazily(element: HTMLElement, mountContext: MountContext, host: MonthViewHost): () => void {
  if (monthView) return monthView.mountCalendar(element, mountContext, host);
  let cleanup: (() => void) | null = null;
  let gone = false;
  void loadMonthView()
    .then(({ mountCalendar }) => {
      if (!gone) cleanup = mountCalendar(element, mountContext, host);
    })
    .catch((err) => console.error('Calendar: view failed to load', err));
  return () => {
    gone = true;
    cleanup?.();
  };
}

// Every open month view hears a change of the switch at once.
const heatmapListeners = new Set<(on: boolean) => void>();

function dailyNoteHost(context: PluginContext): DailyNoteHost {
  const { workspace } = context;
  return {
    settings: context.settings,
    notesFolder: () => workspace.notesFolder(),
    joinPath: (...parts) => workspace.joinPath(...parts),
    createFile: (path, text) => workspace.createFile(path, text),
    openFile: (path) => workspace.openFile(path),
    documentsFolder,
    pickFolder: (title) => workspace.pickFolder(title),
    execute: (command, args) => context.commands.execute(command, args),
  };
}

function monthViewHost(context: PluginContext, notes: DailyNoteHost): MonthViewHost {
  const { workspace } = context;
  return {
    heatFolder: async () => workspace.notesFolder() ?? (await dailyNotes()).readingDailyFolder(notes),
    listMarkdownTree: (folder) => workspace.listMarkdownTree(folder),
    readFile: (path) => workspace.readFile(path),
    openFile: (path) => workspace.openFile(path),
    newDraft: () => context.commands.execute('kova.core.newFile'),
    heatmapEnabled: async () => (await context.settings.get<unknown>('heatmapEnabled', true)) !== false,
    onHeatmapChange(listener) {
      heatmapListeners.add(listener);
      return () => heatmapListeners.delete(listener);
    },
    onActiveDocumentChange(listener) {
      const watch = workspace.onDidChangeActiveDocument(() => listener());
      return () => watch.dispose();
    },
  };
}

export function activateCalendar(context: PluginContext, notes: DailyNoteHost = dailyNoteHost(context)): void {
  const viewHost = monthViewHost(context, notes);
  context.sidebar.registerSection({
    id: 'kova.calendar.month',
    title: 'Calendar',
    order: 10,
    view: 'explorer',
    mount: (element, mountContext) => mountLazily(element, mountContext, viewHost),
  });
  context.settings.registerPanel({
    id: 'kova.calendar.settings',
    title: 'Calendar',
    order: 5,
    icon: CALENDAR_ICON,
    mount: (element) =>
      mountHeatmapSwitch(element, {
        read: viewHost.heatmapEnabled,
        write: async (on) => {
          for (const listener of [...heatmapListeners]) listener(on);
          await context.settings.set('heatmapEnabled', on);
        },
      }),
  });
  context.commands.register({
    id: 'kova.calendar.openToday',
    title: "Calendar: Open Today's Daily Note",
    access: 'write-file',
    run: async () => (await dailyNotes()).openDailyNote(notes, new Date()),
  });
  context.commands.register({
    id: 'kova.calendar.openDate',
    title: 'Calendar: Open Daily Note For Date',
    access: 'write-file',
    params: '{date}  (YYYY-MM-DD)',
    run: async (args: unknown) => {
      const { openDailyNote, parseDayKey } = await dailyNotes();
      return openDailyNote(notes, parseDayKey((args as { date?: unknown } | undefined)?.date));
    },
  });
  context.keybindings.register([{ key: 'Mod+D', command: 'kova.calendar.openToday' }]);
}

export function installCalendar(): void {
  registerBuiltinPlugin({
    id: 'kova.calendar',
    name: 'Calendar',
    description: 'Month view and writing heatmap over your notes, with day pages a click away.',
    icon: CALENDAR_ICON,
    // Started once the month view's code is in, so its section comes with its month; a failed
    // load shows when the section mounts.
    activate(context) {
      activateCalendar(context);
      return loadMonthView().then(
        () => {},
        () => {},
      );
    },
  });
}
