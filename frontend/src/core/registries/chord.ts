// Key chords: "Mod" stands for Control or Command, modifiers in a fixed order,
// one-character keys lower-cased, so Ctrl+Shift+P and Shift+Cmd+p are one chord.

const ORDER = ['Mod', 'Alt', 'Shift'] as const;

function build(modifiers: Set<string>, key: string): string {
  const parts: string[] = ORDER.filter((m) => modifiers.has(m));
  parts.push(key.length === 1 ? key.toLowerCase() : key);
  return parts.join('+');
}

export function normalizeChord(text: string): string {
  let key: string;
  let modifierText: string;
  if (text === '+' || text.endsWith('++')) {
    key = '+';
    modifierText = text.slice(0, -1);
  } else {
    const cut = text.lastIndexOf('+');
    key = text.slice(cut + 1);
    modifierText = cut < 0 ? '' : text.slice(0, cut);
  }
  const modifiers = new Set<string>();
  for (const raw of modifierText.split('+')) {
    const part = raw.trim();
    if (!part) continue;
    modifiers.add(part === 'Cmd' || part === 'Ctrl' ? 'Mod' : part);
  }
  return build(modifiers, key);
}

export interface ChordEvent {
  key?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

export function chordOfEvent(event: ChordEvent): string {
  const modifiers = new Set<string>();
  if (event.ctrlKey || event.metaKey) modifiers.add('Mod');
  if (event.altKey) modifiers.add('Alt');
  if (event.shiftKey) modifiers.add('Shift');
  return build(modifiers, event.key ?? '');
}
