// The two commands that toggle the palette overlay, in command or file mode.

import type { Command } from '../../core/registries/registries';
import { togglePalette } from '../palette/paletteItems';
import { store } from './commandSupport';

function toggle(seed: string): void {
  const s = store();
  const next = togglePalette(s.commandPaletteOpen, s.commandPaletteSeed, seed);
  s.setCommandPaletteOpen(next.open, next.open ? next.seed : undefined);
}

export function paletteCommands(): Command[] {
  return [
    { id: 'kova.core.commandPalette', title: 'Command Palette', access: 'read', run: () => toggle('>') },
    { id: 'kova.core.quickOpen', title: 'Quick Open File…', access: 'read', run: () => toggle('') },
  ];
}
