// The core commands on files, tabs, the two panes and the view. Each acts on
// the store, the host services and the back-end facade; bad arguments throw
// errors that name what was expected. The commands live in one module per
// area; the palette's order is set where they are registered.

import type { Command } from '../../core/registries/registries';
import { appCommands } from './appCommands';
import { bookmarkCommands } from './bookmarkCommands';
import { canvasCommands } from './canvasCommands';
import { contentCommands } from './contentCommands';
import { documentCommands } from './documentCommands';
import { fileCommands } from './fileCommands';
import { paneCommands } from './paneCommands';
import { paletteCommands } from './paletteCommands';
import { settingsCommands } from './settingsCommands';
import { tabCommands } from './tabCommands';
import { viewCommands } from './viewCommands';

export function coreCommands(): Record<string, Command> {
  const list: Command[] = [
    ...fileCommands(),
    ...paneCommands(),
    ...canvasCommands(),
    ...tabCommands(),
    ...documentCommands(),
    ...contentCommands(),
    ...bookmarkCommands(),
    ...settingsCommands(),
    ...viewCommands(),
    ...appCommands(),
    ...paletteCommands(),
  ];
  return Object.fromEntries(list.map((c) => [c.id, c]));
}
