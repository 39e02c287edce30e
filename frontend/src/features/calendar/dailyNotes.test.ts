// The calendar's data: the daily-notes folder for reading and writing, the
// daily note of a date, the date argument, heat levels and the card's texts.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { joinPath } from '../../core/host/hostServices';
import {
  buildHeat,
  type DailyNoteHost,
  dayKey,
  heatLevel,
  heatTint,
  openDailyNote,
  parseDayKey,
  previewLine,
  readingDailyFolder,
  resolveDailyFolder,
  sizeText,
  wordCount,
} from './dailyNotes';

function fakeHost(
  options: { library?: string | null; stored?: string; documents?: string | null; picked?: string | null } = {},
) {
  const settings = new Map<string, unknown>(options.stored ? [['dailyNotesFolder', options.stored]] : []);
  const files = new Map<string, string>();
  const executed: [string, unknown][] = [];
  const opened: string[] = [];
  const host: DailyNoteHost = {
    settings: {
      get: async <T>(key: string, fallback: T) => (settings.has(key) ? (settings.get(key) as T) : fallback),
      set: async (key, value) => void settings.set(key, value),
    },
    notesFolder: () => options.library ?? null,
    joinPath,
    createFile: async (path, text) => {
      if (files.has(path)) return false;
      files.set(path, text);
      return true;
    },
    openFile: async (path) => void opened.push(path),
    documentsFolder: async () => {
      if (options.documents === null) throw new Error('no documents folder');
      return options.documents ?? '/home/u/Documents';
    },
    pickFolder: vi.fn(async () => options.picked ?? null),
    execute: async (command, args) => void executed.push([command, args]),
  };
  return { host, settings, files, executed, opened };
}

afterEach(() => {
  vi.restoreAllMocks();
});

const DEC_14 = new Date(2026, 11, 14, 10, 30);

describe('daily notes folder', () => {
  it('writes the first note under the library and keeps that folder', async () => {
    const { host, settings, files, executed, opened } = fakeHost({ library: '/notes/D' });
    expect(await openDailyNote(host, DEC_14)).toBe('/notes/D/Daily Notes/2026-12-14.md');
    expect(files.get('/notes/D/Daily Notes/2026-12-14.md')).toBe('');
    expect(settings.get('dailyNotesFolder')).toBe('/notes/D/Daily Notes');
    expect(opened).toEqual(['/notes/D/Daily Notes/2026-12-14.md']);
    expect(executed).toEqual([['kova.core.toggleEditMode', { on: true }]]);
  });

  it('opens an existing note unchanged on the same day', async () => {
    const { host, files } = fakeHost({ library: '/notes/D' });
    await openDailyNote(host, DEC_14);
    files.set('/notes/D/Daily Notes/2026-12-14.md', 'my day');
    await openDailyNote(host, DEC_14);
    expect(files.get('/notes/D/Daily Notes/2026-12-14.md')).toBe('my day');
  });

  it('keeps the stored folder when the library moves', async () => {
    const { host } = fakeHost({ library: '/elsewhere', stored: '/notes/D/Daily Notes' });
    expect(await resolveDailyFolder(host)).toEqual({ folder: '/notes/D/Daily Notes', bootstrap: null });
  });

  it('without any folder bootstraps Kova Notes in the documents folder and charts it once', async () => {
    const { host, settings, executed } = fakeHost();
    expect(await openDailyNote(host, DEC_14)).toBe('/home/u/Documents/Kova Notes/Daily Notes/2026-12-14.md');
    expect(settings.get('dailyNotesFolder')).toBe('/home/u/Documents/Kova Notes/Daily Notes');
    expect(executed[0]).toEqual(['kova.zeph.indexFolder', { path: '/home/u/Documents/Kova Notes' }]);
    await openDailyNote(host, new Date(2026, 11, 15));
    expect(executed.filter(([c]) => c === 'kova.zeph.indexFolder')).toHaveLength(1);
  });

  it('goes on when charting the bootstrap folder or entering edit mode fails', async () => {
    const { host, opened } = fakeHost();
    host.execute = async (command) => {
      throw new Error(`${command} failed`);
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openDailyNote(host, DEC_14);
    expect(opened).toHaveLength(1);
    expect(warn).toHaveBeenCalledWith('daily: charting bootstrap folder failed (non-fatal)', expect.any(Error));
    expect(error).toHaveBeenCalledWith('daily: enter edit mode failed', expect.any(Error));
  });

  it('asks for a folder when there is no documents or home folder; a cancel does nothing', async () => {
    const cancelled = fakeHost({ documents: null });
    expect(await openDailyNote(cancelled.host, DEC_14)).toBeNull();
    expect(cancelled.host.pickFolder).toHaveBeenCalledWith('Choose your daily notes folder');
    expect(cancelled.files.size).toBe(0);
    expect(cancelled.settings.has('dailyNotesFolder')).toBe(false);
    const chosen = fakeHost({ documents: null, picked: '/picked' });
    expect(await openDailyNote(chosen.host, DEC_14)).toBe('/picked/2026-12-14.md');
    expect(chosen.settings.get('dailyNotesFolder')).toBe('/picked');
    expect(chosen.executed.map(([c]) => c)).toEqual(['kova.core.toggleEditMode']);
  });

  it('reads the heat folder from the setting, else the library, else none', async () => {
    expect(await readingDailyFolder(fakeHost({ stored: '/s', library: '/L' }).host)).toBe('/s');
    expect(await readingDailyFolder(fakeHost({ library: '/L/' }).host)).toBe('/L/Daily Notes');
    expect(await readingDailyFolder(fakeHost().host)).toBeNull();
  });
});

describe('date argument', () => {
  it.each([
    ['2026-02-30', 'invalid date: 2026-02-30'],
    ['2026-13-01', 'invalid date: 2026-13-01'],
    ['2026-2-3', 'openDate requires {date} as YYYY-MM-DD'],
    ['', 'openDate requires {date} as YYYY-MM-DD'],
    [undefined, 'openDate requires {date} as YYYY-MM-DD'],
    [20261214, 'openDate requires {date} as YYYY-MM-DD'],
  ])('refuses %s', (value, message) => {
    expect(() => parseDayKey(value)).toThrow(message);
  });

  it('reads a trimmed date as that local day', () => {
    expect(dayKey(parseDayKey(' 2024-02-29 '))).toBe('2024-02-29');
  });
});

describe('heat', () => {
  it.each([
    [100, 1],
    [511, 1],
    [550, 2],
    [2048, 3],
    [8191, 3],
    [9000, 4],
  ])('gives %i bytes level %i', (bytes, level) => {
    expect(heatLevel(bytes)).toBe(level);
  });

  it('tints by level and leaves level 0 untinted', () => {
    expect(heatTint(0)).toBeNull();
    expect(heatTint(2)).toBe('color-mix(in srgb, var(--link-color) 40%, transparent)');
    expect(heatTint(4)).toContain('80%');
  });

  it('sums the documents of each local day, largest first, skipping folders and unknown times', () => {
    const at = (h: number) => new Date(2026, 11, 14, h).getTime();
    const heat = buildHeat([
      { name: 'a.md', path: '/a.md', isDir: false, size: 300, created: at(9) },
      { name: 'b.md', path: '/b.md', isDir: false, size: 250, created: at(23) },
      { name: 'sub', path: '/sub', isDir: true, size: 4096, created: at(10) },
      { name: 'c.md', path: '/c.md', isDir: false, size: 9000, created: 0 },
      { name: 'd.md', path: '/d.md', isDir: false, size: 90, created: new Date(2026, 11, 15, 0, 1).getTime() },
    ]);
    expect(heat.get('2026-12-14')).toEqual({
      bytes: 550,
      docs: [
        { name: 'a.md', path: '/a.md', size: 300 },
        { name: 'b.md', path: '/b.md', size: 250 },
      ],
    });
    expect(heatLevel(heat.get('2026-12-14')!.bytes)).toBe(2);
    expect(heat.get('2026-12-15')?.bytes).toBe(90);
    expect(heat.size).toBe(2);
  });
});

describe('card texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [10 * 1024 + 600, '11 KB'],
  ])('writes %i bytes as %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('counts each CJK character as a word', () => {
    expect(wordCount('Hello world')).toBe(2);
    expect(wordCount('中文字 and more')).toBe(5);
    expect(wordCount('  ')).toBe(0);
  });

  it.each([
    ['---\ntitle: x\n---\n\n## Plan for **today**\n', 'Plan for today'],
    ['```\ncode\n```\n', 'code'],
    ['\n---\n> quoted `line`\n', 'quoted line'],
    ['- [x] done item\n', 'done item'],
    ['12) _twelve_\n', 'twelve'],
    ['#\n', null],
    ['', null],
  ])('previews %j as %j', (text, preview) => {
    expect(previewLine(text)).toBe(preview);
  });

  it('cuts a long preview to 89 characters and an ellipsis', () => {
    const preview = previewLine('x'.repeat(95))!;
    expect(preview).toHaveLength(90);
    expect(preview.endsWith('…')).toBe(true);
    expect(previewLine('y'.repeat(90))).toBe('y'.repeat(90));
  });
});
