// The commands for the application itself: its settings, the update check
// and the about dialog.

import { checkForUpdates } from '../../core/seams';
import type { Command } from '../../core/registries/registries';
import { argsOf, store, text } from './commandSupport';

export function appCommands(): Command[] {
  return [
    {
      id: 'kova.core.openSettings',
      title: 'Settings: Open',
      access: 'read',
      params: '{page?}',
      run(args) {
        const page = text(argsOf(args).page);
        if (page) store().setSettingsPage(page);
        store().setSettingsOpen(true);
      },
    },
    {
      id: 'kova.core.checkForUpdates',
      title: 'Help: Check for Updates…',
      access: 'read',
      run: () => checkForUpdates('dialog'),
    },
    {
      id: 'kova.core.openAbout',
      title: 'Help: About Kova MD',
      access: 'read',
      run: () => store().setAboutOpen(true),
    },
  ];
}
