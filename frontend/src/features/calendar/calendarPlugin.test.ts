// The calendar plugin's registrations: the section, the settings page, both
// commands with their argument errors, and the key binding.

import { describe, expect, it } from 'vitest';
import { createPluginContext } from '../../core/plugins/pluginHost';
import {
  commandRegistry,
  keymapRegistry,
  sectionRegistry,
  settingsPanelRegistry,
} from '../../core/registries/registries';
import { joinPath } from '../../core/host/hostServices';
import { activateCalendar } from './index';
import type { DailyNoteHost } from './dailyNotes';

describe('calendar plugin', () => {
  it('registers its pieces, opens a date through the command and refuses a bad date', async () => {
    const context = createPluginContext('kova.calendar');
    const opened: string[] = [];
    const notes: DailyNoteHost = {
      settings: { get: async (_key, fallback) => fallback, set: async () => {} },
      notesFolder: () => '/lib',
      joinPath,
      createFile: async () => true,
      openFile: async (path) => void opened.push(path),
      documentsFolder: async () => '/docs',
      pickFolder: async () => null,
      execute: async () => {},
    };
    activateCalendar(context, notes);
    expect(sectionRegistry.getItems().find((s) => s.id === 'kova.calendar.month')).toMatchObject({
      title: 'Calendar',
      order: 10,
      view: 'explorer',
    });
    expect(settingsPanelRegistry.getItems().find((p) => p.id === 'kova.calendar.settings')).toMatchObject({
      title: 'Calendar',
      order: 5,
      pluginId: 'kova.calendar',
    });
    expect(keymapRegistry.lookup({ key: 'd', ctrlKey: true })?.command).toBe('kova.calendar.openToday');
    await commandRegistry.execute('kova.calendar.openDate', { date: '2026-03-01' });
    expect(opened).toEqual(['/lib/Daily Notes/2026-03-01.md']);
    await expect(commandRegistry.execute('kova.calendar.openDate', { date: '2026-02-30' })).rejects.toThrow(
      'invalid date: 2026-02-30',
    );
    await expect(commandRegistry.execute('kova.calendar.openDate')).rejects.toThrow(
      'openDate requires {date} as YYYY-MM-DD',
    );
    for (const s of context.subscriptions.slice().reverse()) s.dispose();
    expect(commandRegistry.has('kova.calendar.openToday')).toBe(false);
    expect(keymapRegistry.lookup({ key: 'd', ctrlKey: true })).toBeUndefined();
  });
});
