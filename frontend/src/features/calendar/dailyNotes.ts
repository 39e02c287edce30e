// The calendar's data: day keys, the daily-notes folder for reading and for
// writing, the daily note of a date, the heat of each day and the texts the
// hover card shows.

export const DAILY_FOLDER_NAME = 'Daily Notes';
export const BOOTSTRAP_FOLDER_NAME = 'Kova Notes';

/** A local date as YYYY-MM-DD. */
export function dayKey(date: Date): string {
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${date.getFullYear()}-${month}-${day}`;
}

/** The local date a YYYY-MM-DD argument names; the errors are the command's own. */
export function parseDayKey(value: unknown): Date {
  const text = typeof value === 'string' ? value.trim() : '';
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) throw new Error('openDate requires {date} as YYYY-MM-DD');
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) {
    throw new Error(`invalid date: ${text}`);
  }
  return date;
}

export interface CalendarSettings {
  get<T>(key: string, fallback: T): Promise<T>;
  set(key: string, value: unknown): Promise<void>;
}

export interface DailyNoteHost {
  settings: CalendarSettings;
  notesFolder(): string | null;
  joinPath(...parts: string[]): string;
  createFile(path: string, text: string): Promise<unknown>;
  openFile(path: string): Promise<void>;
  documentsFolder(): Promise<string>;
  pickFolder(title: string): Promise<string | null>;
  execute(command: string, args?: unknown): Promise<unknown>;
}

async function storedDailyFolder(settings: CalendarSettings): Promise<string> {
  const stored = await settings.get<unknown>('dailyNotesFolder', '');
  return typeof stored === 'string' ? stored : '';
}

/** Where the heat and the notes are read from: the stored folder, else the library's Daily Notes, else none. */
export async function readingDailyFolder(host: Pick<DailyNoteHost, 'settings' | 'notesFolder' | 'joinPath'>) {
  const stored = await storedDailyFolder(host.settings);
  if (stored) return stored;
  const library = host.notesFolder();
  return library ? host.joinPath(library, DAILY_FOLDER_NAME) : null;
}

export interface ResolvedDailyFolder {
  folder: string;
  bootstrap: string | null;
}

/** Where daily notes are written; the first answer is stored so a later library move leaves them be. */
export async function resolveDailyFolder(host: DailyNoteHost): Promise<ResolvedDailyFolder | null> {
  const stored = await storedDailyFolder(host.settings);
  if (stored) return { folder: stored, bootstrap: null };
  let folder: string | null;
  let bootstrap: string | null = null;
  const library = host.notesFolder();
  if (library) folder = host.joinPath(library, DAILY_FOLDER_NAME);
  else {
    try {
      bootstrap = host.joinPath(await host.documentsFolder(), BOOTSTRAP_FOLDER_NAME);
      folder = host.joinPath(bootstrap, DAILY_FOLDER_NAME);
    } catch {
      bootstrap = null;
      folder = await host.pickFolder('Choose your daily notes folder');
      if (!folder) return null;
    }
  }
  await host.settings.set('dailyNotesFolder', folder);
  return { folder, bootstrap };
}

/** Creates the date's note when it is missing, opens it and enters edit mode. */
export async function openDailyNote(host: DailyNoteHost, date: Date): Promise<string | null> {
  const resolved = await resolveDailyFolder(host);
  if (!resolved) return null;
  const path = host.joinPath(resolved.folder, `${dayKey(date)}.md`);
  await host.createFile(path, '');
  if (resolved.bootstrap) {
    try {
      await host.execute('kova.zeph.indexFolder', { path: resolved.bootstrap });
    } catch (err) {
      console.warn('daily: charting bootstrap folder failed (non-fatal)', err);
    }
  }
  await host.openFile(path);
  try {
    await host.execute('kova.core.toggleEditMode', { on: true });
  } catch (err) {
    console.error('daily: enter edit mode failed', err);
  }
  return path;
}

// ----- heat -----

export interface DayDocument {
  name: string;
  path: string;
  size: number;
}

export interface DayRecord {
  bytes: number;
  docs: DayDocument[];
}

export interface TreeEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  created: number;
}

/** The day records of a Markdown tree, by the local day each document was created. */
export function buildHeat(entries: readonly TreeEntry[]): Map<string, DayRecord> {
  const heat = new Map<string, DayRecord>();
  for (const entry of entries) {
    if (entry.isDir || !entry.created) continue;
    const key = dayKey(new Date(entry.created));
    const record = heat.get(key) ?? { bytes: 0, docs: [] };
    record.bytes += entry.size;
    record.docs.push({ name: entry.name, path: entry.path, size: entry.size });
    heat.set(key, record);
  }
  for (const record of heat.values()) record.docs.sort((a, b) => b.size - a.size);
  return heat;
}

export function heatLevel(bytes: number): 1 | 2 | 3 | 4 {
  if (bytes >= 8192) return 4;
  if (bytes >= 2048) return 3;
  if (bytes >= 512) return 2;
  return 1;
}

const TINT_PERCENT = [0, 22, 40, 60, 80];

/** The tint of a level: the link colour mixed with transparent; level 0 has none. */
export function heatTint(level: number): string | null {
  const percent = TINT_PERCENT[level] ?? 0;
  return percent === 0 ? null : `color-mix(in srgb, var(--link-color) ${percent}%, transparent)`;
}

// ----- hover-card texts -----

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const kb = bytes / 1024;
  return `${kb >= 10 ? Math.round(kb) : Math.round(kb * 10) / 10} KB`;
}

const CJK = /[\u4E00-\u9FFF\u3400-\u4DBF\u3040-\u30FF\uAC00-\uD7AF]/g;

export function wordCount(text: string): number {
  const cjk = text.match(CJK)?.length ?? 0;
  const rest = text.replace(CJK, ' ').match(/\S+/g)?.length ?? 0;
  return cjk + rest;
}

const FRONT_MATTER = /^---\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/;
const PREVIEW_LIMIT = 90;

/** The first line of prose, without its Markdown marks; null when there is none. */
export function previewLine(text: string): string | null {
  const body = text.replace(FRONT_MATTER, '');
  for (const raw of body.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith('```') || line.startsWith('~~~') || /^-{3,}$/.test(line)) continue;
    const stripped = line
      .replace(/^#{1,6}\s*/, '')
      .replace(/^>\s?/, '')
      .replace(/^(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s*)?/, '')
      .replace(/\*\*|__|\*|_|`/g, '')
      .trim();
    if (!stripped) return null;
    return stripped.length > PREVIEW_LIMIT ? `${stripped.slice(0, PREVIEW_LIMIT - 1)}…` : stripped;
  }
  return null;
}
