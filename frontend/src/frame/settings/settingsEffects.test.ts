import { beforeEach, describe, expect, it } from 'vitest';
import { SETTINGS_DEFAULTS, useAppStore } from '../../core/store/appStore';
import {
  forgetOpeningPage,
  nearestInkLevel,
  openingPage,
  resolvePage,
  selfKeptUpdateNote,
  writeSwitch,
} from './settingsEffects';
import { chipsFor, formatKeyChip, shortcutRows } from './keyChips';

beforeEach(() => useAppStore.setState({ ...SETTINGS_DEFAULTS, settingsPage: null }));

describe('writeSwitch', () => {
  it('writes the field at once', () => {
    writeSwitch('showTokenCount', true);
    expect(useAppStore.getState().showTokenCount).toBe(true);
    writeSwitch('strictLineBreaks', true);
    expect(useAppStore.getState().strictLineBreaks).toBe(true);
  });

  it.each(['showAllFiles', 'showOpenableDocs'] as const)('%s on turns the file tree on; off leaves it on', (key) => {
    expect(useAppStore.getState().showFileTree).toBe(false);
    writeSwitch(key, true);
    expect(useAppStore.getState().showFileTree).toBe(true);
    writeSwitch(key, false);
    expect(useAppStore.getState()[key]).toBe(false);
    expect(useAppStore.getState().showFileTree).toBe(true);
  });

  it('switching the tree itself off is not undone', () => {
    writeSwitch('showFileTree', true);
    writeSwitch('showFileTree', false);
    expect(useAppStore.getState().showFileTree).toBe(false);
  });
});

describe('nearestInkLevel', () => {
  it.each([
    [50, 33],
    [80, 90],
    [0, 0],
    [100, 90],
    [67, 67],
    [16, 0],
    [17, 33],
  ])('%d checks %d', (value, level) => expect(nearestInkLevel(value)).toBe(level));
});

describe('the opening page', () => {
  it('opens on a requested page however often it is read, and on General once it is forgotten', () => {
    useAppStore.getState().setSettingsPage('about');
    // a render thrown away and run again reads it twice
    expect(openingPage()).toBe('about');
    expect(openingPage()).toBe('about');
    forgetOpeningPage();
    expect(useAppStore.getState().settingsPage).toBeNull();
    expect(openingPage()).toBe('general');
  });

  it('falls back to the plugin list for an unknown page', () => {
    expect(resolvePage('editor', new Set())).toBe('editor');
    expect(resolvePage('kova.calendar', new Set(['kova.calendar']))).toBe('kova.calendar');
    expect(resolvePage('kova.gone', new Set())).toBe('plugins-manage');
  });
});

describe('key chips', () => {
  it('names Mod by platform and upper-cases one-letter parts', () => {
    expect(formatKeyChip('Mod+Shift+p', false)).toBe('Ctrl+Shift+P');
    expect(formatKeyChip('Mod+p', true)).toBe('Cmd+P');
    expect(formatKeyChip('F1', false)).toBe('F1');
  });

  it('folds a gapless run of three or more digits', () => {
    const nine = Array.from({ length: 9 }, (_, i) => `Mod+${i + 1}`);
    expect(chipsFor(nine, false)).toEqual(['Ctrl+1…9']);
    expect(chipsFor(nine, true)).toEqual(['Cmd+1…9']);
    expect(chipsFor(['Mod+1', 'Mod+2'], false)).toEqual(['Ctrl+1', 'Ctrl+2']);
    expect(chipsFor(['Mod+1', 'Mod+2', 'Mod+4'], false)).toEqual(['Ctrl+1', 'Ctrl+2', 'Ctrl+4']);
  });

  it('lists commands by title, unknown ones by id', () => {
    const rows = shortcutRows(
      [
        { key: 'Mod+S', command: 'kova.core.save' },
        { key: 'Mod+Q', command: 'kova.x.unknown' },
      ],
      [{ id: 'kova.core.save', title: 'File: Save', run: () => {} }],
      false,
    );
    expect(rows.map((r) => r.title)).toEqual(['File: Save', 'kova.x.unknown']);
  });
});

describe('the Updates line of a copy kept up to date without the program', () => {
  it.each([
    ['snap', 'Snap Store', 'Snap Store keeps this copy up to date, so Kova MD doesn’t check on its own here.'],
    [
      'deb',
      'Debian package (.deb)',
      'The system’s package manager keeps this copy up to date, so Kova MD doesn’t check on its own here.',
    ],
    [
      'unknown',
      'Development build',
      'A development build is updated by building it again, so Kova MD doesn’t check on its own here.',
    ],
    [
      'ios',
      'iOS app',
      'Updates arrive through the store you installed Kova MD from, so Kova MD doesn’t check on its own here.',
    ],
  ])('%s', (id, label, text) => expect(selfKeptUpdateNote(id, label)).toBe(text));
});
