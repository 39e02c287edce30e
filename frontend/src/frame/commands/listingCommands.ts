// The commands that list what the registries hold, for the assistant and the
// automation channel.

import { listCommands } from '../../core/plugins/pluginHost';
import { type Command, keymapRegistry, menuRegistry } from '../../core/registries/registries';

export const listingCommands: Record<string, Command> = {
  'kova.core.listCommands': {
    id: 'kova.core.listCommands',
    title: 'Developer: List Commands',
    access: 'read',
    run: listCommands,
  },
  'kova.core.listKeybindings': {
    id: 'kova.core.listKeybindings',
    title: 'Developer: List Keybindings',
    access: 'read',
    run: () =>
      keymapRegistry
        .getBindings()
        .map((b) => ({ key: b.key, command: b.command, ...(b.args !== undefined ? { args: b.args } : {}) })),
  },
  'kova.core.listMenus': {
    id: 'kova.core.listMenus',
    title: 'Developer: List Context Menus',
    access: 'read',
    run: () =>
      Object.fromEntries(
        menuRegistry.getSurfaces().map((surface) => [
          surface,
          menuRegistry.getItems(surface).map((item) => ({
            id: item.id,
            title: item.title,
            command: item.command,
            ...(item.submenu ? { submenu: true } : {}),
          })),
        ]),
      ),
  },
};
