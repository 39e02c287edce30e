// Where the reader left each cloud document: two localStorage objects keyed by slug (the
// offset, and the title with the time of the last titled save), each holding at most 200
// slugs in the order they were first added. The cloud home offers them as "continue reading".

const POSITIONS = 'kova-cloud-readpos';
const META = 'kova-cloud-readmeta';
const LIMIT = 200;
const FORGET_AT_OR_BELOW = 50;

export interface ReadMeta {
  title: string;
  at: number;
}

function readObject<T>(key: string): Record<string, T> {
  try {
    const value = JSON.parse(localStorage.getItem(key) ?? '{}') as unknown;
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, T>) : {};
  } catch {
    return {};
  }
}

function writeObject(key: string, value: Record<string, unknown>): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or unavailable: the position is simply not kept
  }
}

// Object keys keep the order of first addition (a later save of a slug keeps its place);
// trimming drops the earliest-added ones.
function trimmed<T>(obj: Record<string, T>): Record<string, T> {
  const entries = Object.entries(obj);
  return Object.fromEntries(entries.slice(Math.max(0, entries.length - LIMIT)));
}

export function saveReadPosition(slug: string, offset: number, title?: string): void {
  const positions = readObject<number>(POSITIONS);
  const meta = readObject<ReadMeta>(META);
  if (offset > FORGET_AT_OR_BELOW) {
    positions[slug] = Math.round(offset);
    if (title) meta[slug] = { title, at: Date.now() };
  } else {
    delete positions[slug];
    delete meta[slug];
  }
  writeObject(POSITIONS, trimmed(positions));
  writeObject(META, trimmed(meta));
}

export const readPositions = (): Record<string, number> => readObject<number>(POSITIONS);

export function continueReadingList(limit = 4): { slug: string; title: string; at: number }[] {
  const meta = readObject<ReadMeta>(META);
  return Object.entries(readPositions())
    .filter(([slug]) => typeof meta[slug]?.title === 'string' && meta[slug].title !== '')
    .map(([slug]) => ({ slug, title: meta[slug].title, at: Number(meta[slug].at) || 0 }))
    .sort((a, b) => b.at - a.at)
    .slice(0, limit);
}
