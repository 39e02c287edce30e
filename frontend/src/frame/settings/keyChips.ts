// The key chips of the keyboard page: one row per bound command, runs of
// Mod+1, Mod+2 … folded into one chip.

import type { Command, Keybinding } from '../../core/registries/registries';

const isMac = () => typeof navigator !== 'undefined' && /Mac/.test(navigator.platform);

export function formatKeyChip(key: string, mac = isMac()): string {
  return key
    .replace('Mod', mac ? 'Cmd' : 'Ctrl')
    .split('+')
    .map((part) => (part.length === 1 ? part.toUpperCase() : part))
    .join('+');
}

/** The chips of one command's bindings, in binding order. */
export function chipsFor(keys: readonly string[], mac = isMac()): string[] {
  if (keys.length >= 3) {
    const parts = keys.map((k) => /^(.*)\+(\d)$/.exec(k));
    const prefix = parts[0]?.[1];
    if (parts.every((p) => p && p[1] === prefix)) {
      const digits = parts.map((p) => Number(p![2])).sort((a, b) => a - b);
      if (digits[digits.length - 1] - digits[0] === digits.length - 1) {
        return [`${formatKeyChip(prefix!, mac)}+${digits[0]}…${digits[digits.length - 1]}`];
      }
    }
  }
  return keys.map((k) => formatKeyChip(k, mac));
}

export interface ShortcutRow {
  command: string;
  title: string;
  chips: string[];
}

/** Rows sorted by title; a command without a registered title shows its id. */
export function shortcutRows(
  bindings: readonly Keybinding[],
  commands: readonly Command[],
  mac = isMac(),
): ShortcutRow[] {
  const keysByCommand = new Map<string, string[]>();
  for (const b of bindings) keysByCommand.set(b.command, [...(keysByCommand.get(b.command) ?? []), b.key]);
  const titles = new Map(commands.map((c) => [c.id, c.title]));
  return [...keysByCommand]
    .map(([command, keys]) => ({ command, title: titles.get(command) ?? command, chips: chipsFor(keys, mac) }))
    .sort((a, b) => a.title.localeCompare(b.title));
}
