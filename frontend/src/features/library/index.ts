// The knowledge library: its views, commands and the built-in plugin that carries them.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';

export function installLibrary(): void {
  registerBuiltinPlugin({
    id: 'kova.zeph',
    name: 'Zeph',
    description: 'Your local document library: index, links, star map and search over the Zeph folder.',
    activate() {},
  });
}
